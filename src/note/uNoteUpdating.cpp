#include "note/uNoteUpdating.h"

#include "lang/uLanguageObject.h"
#include "note/uFmNote.h"
#include "note/uFmNoteSupport.h"
#include "note/uNoteDocking.h"
#include "note/uNoteWidgets.h"

#include <QLabel>
#include <QPainter>

using namespace NoteSupport;

TNoteUpdating::TNoteUpdating(TFmNote& note) : FNote(note) {}

TNoteUpdating::~TNoteUpdating() {
    if (FSpinTicket)
        TSpinnerClock::Instance().Unsubscribe(FSpinTicket);
}

void TNoteUpdating::Set(bool on) {
    FActive = on;
    TSpinnerClock& clock = TSpinnerClock::Instance();
    if (on && !FSpinTicket) {
        FSpinTicket = clock.Subscribe([this] {
            if (FNote.isVisible())
                FNote.update(SpinnerRect());
        });
    } else if (!on && FSpinTicket) {
        clock.Unsubscribe(std::exchange(FSpinTicket, 0));
    }
    FNote.update(SpinnerRect());
}

void TNoteUpdating::Stop() {
    Set(false);
    if (pnlIsUpdating)
        pnlIsUpdating->hide();
}

void TNoteUpdating::Begin() {
    if (FNote.IsPreviewMode())
        return;
    Set(true);
}

void TNoteUpdating::End() {
    if (FNote.IsPreviewMode())
        return;
    Stop();
}

QRect TNoteUpdating::SpinnerRect() const {
    constexpr int s = UpdatingSpinner::kSize;
    const int w = FNote.width();
    const int h = FNote.height();
    if (!FNote.IsDocked())
        return QRect(w - s - 6, 8, s, s);
    if (FNote.Record().Dock.Edge == NoteDocking::kEdgeTop)
        return QRect(w - s - 5, (h - s) / 2, s, s);
    return QRect((w - s) / 2, h - s - 6, s, s);
}

void TNoteUpdating::Paint(QPainter& p, const QColor& body) const {
    if (FActive)
        p.drawImage(SpinnerRect().topLeft(), UpdatingSpinner::Frame(body, TSpinnerClock::Instance().Step()));
}

void TNoteUpdating::EnsureWaitPanel() {
    if (pnlIsUpdating)
        return;
    pnlIsUpdating = new QLabel(lang(FNote.Context())->FmNotepnlIsUpdating_Caption(), &FNote);
    pnlIsUpdating->setAlignment(Qt::AlignCenter);
    pnlIsUpdating->setAutoFillBackground(true);
    pnlIsUpdating->setFrameShape(QFrame::Panel);
    Place();
    pnlIsUpdating->hide();
}

void TNoteUpdating::ShowWaitPanel() {
    EnsureWaitPanel();
    Place();
    pnlIsUpdating->show();
    pnlIsUpdating->raise();
}

void TNoteUpdating::Place() {
    if (pnlIsUpdating)
        pnlIsUpdating->setGeometry(10, (FNote.height() - 35) / 2, FNote.width() - 20, 35);
}

void TNoteUpdating::UpdateLanguage() {
    if (pnlIsUpdating)
        pnlIsUpdating->setText(lang(FNote.Context())->FmNotepnlIsUpdating_Caption());
}

void TNoteUpdating::ShowRefused() {
    FRefused = true;
    FNote.setToolTip(lang(FNote.Context())->FmNotesyncTooLarge_Hint());
}

void TNoteUpdating::ClearRefused() {
    if (!std::exchange(FRefused, false))
        return;
    FNote.setToolTip(QString());
}
