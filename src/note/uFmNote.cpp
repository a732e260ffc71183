#include "note/uFmNote.h"

#include "base/uAppIcon.h"
#include "base/uDesktop.h"
#include "base/uIdleBackingStore.h"
#include "base/uSharedAudio.h"
#include "base/uWindows.h"
#include "data/uNoteRepository.h"
#include "note/uAudioPlayPanel.h"
#include "note/uFmNoteSupport.h"
#include "note/uNoteAdLine.h"
#include "note/uNoteAppearance.h"
#include "note/uNoteDocking.h"
#include "note/uNoteEditing.h"
#include "note/uNoteManager.h"
#include "note/uNoteMenu.h"
#include "note/uNoteMover.h"
#include "note/uNoteTextView.h"
#include "note/uNoteUpdating.h"
#include "note/uNoteWidgets.h"
#include "note/uTransRichEdit.h"
#include "platform/uSharedTicker.h"

#include <QLabel>
#include <QPainter>
#include <QTextDocument>
#include <QWindow>

using namespace NoteSupport;

namespace {
// The audio control sits in the lower right corner.
void PlaceAudioPanel(TAudioPlayPanel* panel, QSize window) {
    if (panel)
        panel->move(window.width() - 66 - 10, window.height() - 28 - 10);
}
} // namespace

TFmNote::TFmNote(TNoteContextPtr context, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), FContext(OrEmpty(std::move(context))),
      FMenu(std::make_unique<TNoteMenu>(*this)), FDocking(std::make_unique<TNoteDocking>(*this)),
      FLook(std::make_unique<TNoteAppearance>(*this, FRecord)),
      FText(std::make_unique<TNoteTextView>(*this, FRecord)),
      FUpdating(std::make_unique<TNoteUpdating>(*this)), FAd(std::make_unique<TNoteAdLine>(*this)),
      FEditing(std::make_unique<TNoteEditing>(*this, FRecord)), FMover(std::make_unique<TNoteMover>(*this)) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    // paintEvent covers every pixel: no background fill before it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setMinimumSize(1, 1);
    resize(220, 100);

    FText->ApplyFont();
    connect(FText->Document(), &QTextDocument::contentsChanged, this, [this] {
        if (FRecord.Note.AutoHeight == 1 && !FEditing->Editor())
            FText->FitHeight();
        FText->UpdateTitle();
    });

    FLook->ApplyTopMost();
    FText->ApplyAutoHeight();
    FText->ApplyListStyle();
    FText->Layout();
    // Window lists and screen readers tell notes apart by their first lines; the
    // role tells window managers (and the program's own checks) what they are.
    setWindowTitle(QString::fromLatin1(kNoteWindowTitle));
    setWindowRole(QString::fromLatin1(kNoteWindowRole));
    setFocusPolicy(Qt::StrongFocus);
    // A few dozen kilobytes of icon per note instead of the full set, twice: once
    // as the native window is made (from its window handle, which exists this
    // early only for a native widget; a note is native from then on anyway) and
    // once from the widget.
    setAttribute(Qt::WA_NativeWindow);
    setWindowIcon(SmallAppIcon());
    if (QWindow* w = windowHandle())
        w->setIcon(SmallAppIcon());
    // Most notes sit on the desktop unchanged for days: they keep no copy of their
    // pixels between paints unless someone works in them.
    new TIdleBackingStore(
        this, [this] { return isActiveWindow() || FEditing->Editor() || FLook->Hovered(); },
        [this] { return FUpdating->Active() && isVisible(); });
    if (TNoteManager* windows = NoteWindows(Context()))
        windows->Register(this);
    UpdateLanguage();
    // The one-second work (show-desktop watch, reminder) rides the shared ticker.
    FTicket = TSharedTicker::Instance().Subscribe([this] {
        // A preview fires no reminders.
        if (Context().Tick && !FIsPreviewMode)
            Context().Tick(this);
        FLook->FollowDesktop();
    });
}

TFmNote::~TFmNote() {
    TSharedTicker::Instance().Unsubscribe(FTicket);
}

// ---- the record ---------------------------------------------------------------

void TFmNote::ShowRecord(const NoteRecord& record) {
    FRecord = record;
    const TNoteItem& i = record.Note;
    FLook->SetFont(i.FontName, i.FontSize, i.FontBold == 1);
    FLook->SetFontColor(i.FontColor);
    DrawNoteFrame();
    if (i.NoteType != 1) {
        if (FAudioPanel)
            FAudioPanel->hide();
    } else {
        if (!FAudioPanel) {
            FAudioPanel = new TAudioPlayPanel(this, FContext);
            FAudioPanel->imgAudioCtrl->setPixmap(AudioPlayPicture());
            FAudioPanel->UpdateLanguage();
        }
        FAudioPanel->NoteId = NoteId();
        PlaceAudioPanel(FAudioPanel, size());
        FUpdating->Place();
        FAudioPanel->show();
    }
    FLook->SetAlpha(i.FmTrans & 0xFF);
    // The strip as stored; showing the window holds it to its edge.
    const NoteDock& d = FRecord.Dock;
    if (d.Docked) {
        switch (d.Edge) {
        case NoteDocking::kEdgeTop:
            setGeometry(d.StripX, 0, NoteDocking::kStripLength, NoteDocking::kStripThickness);
            break;
        case NoteDocking::kEdgeLeft:
            setGeometry(0, d.StripY, NoteDocking::kStripThickness, NoteDocking::kStripLength);
            break;
        case NoteDocking::kEdgeRight:
            setGeometry(d.StripX, d.StripY, NoteDocking::kStripThickness, NoteDocking::kStripLength);
            break;
        default:
            break;
        }
    }
    FLook->ApplyTopMost();
    FText->ApplyAutoHeight();
    FText->SetPlainText(i.NNote);
    FText->SetStored();
    FLook->RememberStored();
}

void TFmNote::SetIsPreviewMode(bool v) {
    FIsPreviewMode = v;
    DrawNoteFrame();
}

NoteRecord TFmNote::ShownRecord() const {
    NoteRecord r;
    TNoteItem& i = r.Note;
    i.NoteID = NoteId();
    i.NNote = FText->PlainText();
    i.NoteType = FRecord.Note.NoteType;
    i.FmTrans = FLook->Alpha();
    const QPoint place = FMover->HomePlace().value_or(pos());
    i.FmX = place.x();
    i.FmY = place.y();
    i.FmW = width();
    i.FmH = height();
    i.FontColor = FLook->FontColor();
    const QFont font = FLook->Font();
    i.FontSize = font.pointSize();
    i.FontName = font.family();
    i.FontBold = font.bold() ? 1 : 0;
    i.BGColorIdx = FRecord.Note.BGColorIdx;
    i.ShowNote = 1;
    i.IsTopMost = FRecord.Note.IsTopMost;
    i.AutoHeight = FRecord.Note.AutoHeight;
    i.ShowAsList = FRecord.Note.ShowAsList;
    r.Dock = FRecord.Dock;
    return r;
}

void TFmNote::TookPlace() {
    // A strip's place is its own; the row keeps the place the note opens out to.
    if (IsDocked())
        return;
    const QPoint place = FMover->HomePlace().value_or(pos());
    FRecord.Note.FmX = place.x();
    FRecord.Note.FmY = place.y();
    FRecord.Note.FmW = width();
    FRecord.Note.FmH = height();
}

void TFmNote::SaveOnEndSession() {
    if (FIsPreviewMode || NoteId().isEmpty())
        return;
    const NoteRecord shown = ShownRecord();
    // An edit that was never saved must still go up: it is pending like any other.
    const bool textChanged = shown.Note.NNote != FRecord.Note.NNote;
    if (Stored(Context(), [&](NoteRepository& r) { return r.SaveAtSessionEnd(shown, textChanged); })) {
        FRecord.Note.NNote = shown.Note.NNote;
        TookPlace();
    }
}

void TFmNote::SaveAttributes() {
    if (FIsPreviewMode || NoteId().isEmpty())
        return;
    const NoteRecord shown = ShownRecord();
    if (Stored(Context(), [&](NoteRepository& r) { return r.SaveLook(shown); }))
        TookPlace();
}

// ---- painting and the window's own events ---------------------------------------

void TFmNote::DrawNoteFrame() {
    // The picture is worked out once per change, at the next paint; paints in between
    // only replay it.
    FFrame.Invalidate();
    FFrame.UpdateShape(*this, FLook->FrameLook());
    update();
}

void TFmNote::paintEvent(QPaintEvent*) {
    QPainter p(this);
    FFrame.Paint(p, Context(), FLook->FrameLook(), size());
    if (!FEditing->Editor() && !IsDocked())
        FText->Paint(p);
    FUpdating->Paint(p, FFrame.Body());
}

void TFmNote::resizeEvent(QResizeEvent*) {
    DrawNoteFrame();
    FText->Layout();
    PlaceAudioPanel(FAudioPanel, size());
    FUpdating->Place();
}

void TFmNote::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    FAd->WindowShown();
    if (!FTaskbarSkipped) {
        // The native window exists now and is not mapped yet: the moment to keep it out of task bars.
        FTaskbarSkipped = true;
        SetSkipTaskbar(this);
    }
    // Written each time: a native window made again would have lost it.
    SetWindowRole(this, kNoteWindowRole);
    FLook->RememberStored();
    const QRect wa = PrimaryWorkArea();
    const NoteDock& dock = FRecord.Dock;
    if (!SettingsOf(Context()).Options().FconfigAutoHideNote) {
        QPoint pos = this->pos();
        if (pos.x() < 0)
            pos.setX(10);
        if (pos.y() < 0)
            pos.setY(10);
        if (pos.x() + width() > wa.width())
            pos.setX(wa.width() - width() - 10);
        if (pos.y() + height() > wa.height())
            pos.setY(wa.height() - height() - 10);
        // A strip stays on its edge, also where the work area stops short of it.
        if (dock.Docked)
            pos = NoteDocking::StripGeometry(dock.Edge, pos).topLeft();
        if (pos != this->pos())
            move(pos);
    } else if (dock.Docked) {
        setGeometry(NoteDocking::StripGeometry(dock.Edge, QPoint(dock.StripX, dock.StripY)));
    }
    if (FRecord.Note.IsTopMost == 1 && windowHandle())
        windowHandle()->setFlag(Qt::WindowStaysOnTopHint, true);
    DrawNoteFrame();
}

void TFmNote::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    FDocking->MouseEntered();
    FLook->SetHovered(true);
}

void TFmNote::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    FDocking->ReleasePreview();
    FLook->SetHovered(false);
}

// ---- what the program asks -------------------------------------------------------

void TFmNote::HideNote() {
    hide();
}

void TFmNote::ShowNote() {
    if (!FClosedForExit)
        show();
}

void TFmNote::CloseNote() {
    // Hidden, not destroyed: the shutdown still asks this window to save.
    FClosedForExit = true;
    hide();
}

void TFmNote::CheckNoteExists() {
    if (Context().CheckExists && !FIsPreviewMode)
        Context().CheckExists(this);
}

void TFmNote::ResetAudioControls() {
    if (FAudioPanel)
        FAudioPanel->ResetAudioCtrl();
}

void TFmNote::UpdateLanguage() {
    FUpdating->UpdateLanguage();
    if (FAudioPanel)
        FAudioPanel->UpdateLanguage();
    FMenu->UpdateLanguage();
}

void TFmNote::ReloadNote() {
    NoteRepository* repo = notes(Context());
    const std::optional<NoteRecord> row = repo ? repo->Find(NoteId()) : std::nullopt;
    if (!row)
        return;
    const TNoteItem& r = row->Note;
    if (FEditing->Editor() && FText->PlainText() != FRecord.Note.NNote) {
        // The user is typing: the typing stays and wins when the editor closes,
        // where it goes up as any edit does; only the stored copy follows the row.
        FRecord.Note.NNote = r.NNote;
    } else {
        FText->SetPlainText(r.NNote);
        FRecord.Note.NNote = FText->PlainText();
        if (FEditing->Editor()) {
            // Nothing typed yet: the editor shows the new text, with no way to undo into the old one.
            FText->Document()->setUndoRedoEnabled(false);
            FText->Document()->setUndoRedoEnabled(true);
        }
    }
    // The face follows the row; auto height, the kind of note and the docking are this window's.
    TNoteItem& own = FRecord.Note;
    own.FontName = r.FontName;
    own.FontSize = r.FontSize;
    own.BGColorIdx = r.BGColorIdx;
    own.IsTopMost = r.IsTopMost;
    own.ShowAsList = r.ShowAsList;
    own.AlertType = r.AlertType;
    own.AlertValue1 = r.AlertValue1;
    own.AlertValue2 = r.AlertValue2;
    own.AlertValue3 = r.AlertValue3;
    FRecord.Pending = row->Pending;
    FRecord.Rev = row->Rev;
    FLook->SetFont(r.FontName, r.FontSize, FLook->Font().bold());
    FLook->SetFontColor(r.FontColor);
    DrawNoteFrame();
    FLook->ApplyTopMost();
    FText->ApplyListStyle();
    FLook->SetAlpha(r.FmTrans & 0xFF);
    FLook->RememberStored();
    if (Context().ApplyReminder)
        Context().ApplyReminder(this, r.AlertType, r.AlertValue1, r.AlertValue2, r.AlertValue3);
    // An open editor never shows the hint: what is typed into it would be taken for the hint.
    if (!FEditing->Editor() && (FText->ShowsBlankHint() || FText->PlainText().isEmpty()))
        FText->ShowBlankHint();
    update();
}

void TFmNote::FullScreenAppChanged(bool opened) {
    if (FRecord.Note.IsTopMost != 1)
        return;
    if (opened)
        hide();
    else if (!FClosedForExit)
        show();
}
