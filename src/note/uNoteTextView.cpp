#include "note/uNoteTextView.h"

#include "base/uDesktop.h"
#include "base/uWindows.h"
#include "data/uNoteRepository.h"
#include "note/uFmNote.h"
#include "note/uFmNoteSupport.h"
#include "note/uNoteAppearance.h"
#include "note/uNoteEditing.h"
#include "note/uNoteMenu.h"
#include "note/uNoteText.h"
#include "note/uTransRichEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

using namespace NoteSupport;

namespace {
constexpr int kMinHeight = 40;
} // namespace

TNoteTextView::TNoteTextView(TFmNote& note, NoteRecord& record)
    : FNote(note), FRecord(record), FDocument(new QTextDocument(&note)) {
    FDocument->setDocumentMargin(1);
    FDocument->setIndentWidth(18);
    FDocument->setUndoRedoEnabled(false);
}

void TNoteTextView::SetPlainText(const QString& text) {
    FShowingHint = !text.isEmpty() && text == blankHint(FNote.Context());
    NoteText::SetPlainText(FDocument, text, FNote.Look().TextHeight() + NoteText::kLineSpace,
                           FRecord.Note.ShowAsList);
    FScrollY = 0;
    FNote.update();
}

void TNoteTextView::UpdateTitle() {
    QString title = FShowingHint ? QString() : FDocument->firstBlock().text().simplified();
    if (title.size() > kMaxTitleLength)
        title = title.left(kMaxTitleLength - 1) + QChar(0x2026);
    if (title.isEmpty())
        title = QString::fromLatin1(kNoteWindowTitle);
    if (title != FNote.windowTitle())
        FNote.setWindowTitle(title);
}

void TNoteTextView::ShowBlankHint() {
    SetPlainText(blankHint(FNote.Context()));
}

void TNoteTextView::SetStored() {
    FRecord.Note.NNote = PlainText();
}

QString TNoteTextView::PlainText() const {
    // The blank-note hint is a display, never the note's text.
    return FShowingHint ? QString() : NoteText::PlainText(FDocument);
}

void TNoteTextView::ApplyFont() {
    FDocument->setDefaultFont(FNote.Look().Font());
    ApplyLineSpacing();
}

void TNoteTextView::ApplyLineSpacing() {
    NoteText::ApplyLineSpacing(FDocument, FNote.Look().TextHeight() + NoteText::kLineSpace);
}

void TNoteTextView::ApplyListStyle() {
    NoteText::ApplyListStyle(FDocument, FRecord.Note.ShowAsList);
    FNote.update();
}

void TNoteTextView::ApplyAutoHeight() {
    const bool on = FRecord.Note.AutoHeight == 1;
    if (TTransRichEdit* editor = FNote.Editing().Editor())
        editor->SetAutoHeight(on);
    else if (on)
        FitHeight();
    FNote.Menu().ShowChecks();
}

void TNoteTextView::FitHeight() {
    FDocument->setTextWidth(qMax(1, FNote.width() - 20));
    int h = NoteText::DisplayLineCount(FDocument) * (FNote.Look().TextHeight() + NoteText::kLineSpace);
    if (h == FNote.height() - 25)
        return;
    HeightChange(h);
}

void TNoteTextView::HeightChange(int& newH) {
    if (FRecord.Dock.Docked || FRecord.Note.AutoHeight != 1)
        return;
    const int workHeight = PrimaryWorkArea().height();
    if (newH + 25 <= workHeight) {
        FNote.resize(FNote.width(), qMax(kMinHeight, newH + 25));
    } else {
        newH = workHeight - 25;
        FNote.setGeometry(FNote.x(), 0, FNote.width(), workHeight);
    }
}

void TNoteTextView::ToggleAutoHeight() {
    if (FNote.IsPreviewMode())
        return;
    const int on = FRecord.Note.AutoHeight == 1 ? 0 : 1;
    if (Stored(FNote.Context(), [&](NoteRepository& r) { return r.SetAutoHeight(FNote.NoteId(), on == 1); }))
        FRecord.Note.AutoHeight = on;
    ApplyAutoHeight();
}

void TNoteTextView::SetListStyle(int tag) {
    if (FNote.IsPreviewMode())
        return;
    const bool stored =
        Stored(FNote.Context(), [&](NoteRepository& r) { return r.SetShowAsList(FNote.NoteId(), tag); });
    if (stored) {
        FRecord.Note.ShowAsList = tag;
        ApplyListStyle();
    }
    if (!stored)
        return;
    const TNoteOptions& o = SettingsOf(FNote.Context()).Options();
    if (PlainText().trimmed().isEmpty() && o.FconfigInsertDateAuto && tag > 0)
        SetPlainText(NoteText::FormatDateText(o.FconfigInsertDateFormat, QDateTime::currentDateTime()));
    ApplyListStyle();
    if (TTransRichEdit* editor = FNote.Editing().Editor()) {
        QTextCursor c = editor->textCursor();
        c.setPosition(0);
        editor->setTextCursor(c);
    }
}

QRect TNoteTextView::Rect() const {
    return QRect(10, 15, FNote.width() - 20, FNote.height() - 25);
}

void TNoteTextView::Layout() {
    FDocument->setTextWidth(qMax(1, FNote.width() - 20));
    if (TTransRichEdit* editor = FNote.Editing().Editor())
        editor->setGeometry(Rect());
}

void TNoteTextView::Scroll(int steps) {
    const int pitch = FNote.Look().TextHeight() + NoteText::kLineSpace;
    const int maxScroll = qMax(0, int(FDocument->size().height()) - Rect().height());
    FScrollY = qBound(0, FScrollY - steps * pitch, maxScroll);
    FNote.update();
}

void TNoteTextView::Paint(QPainter& p) const {
    // Nobody edits: the window draws its text itself, clipped to the editor's place.
    const QColor color = colorOf(FNote.Look().FontColor());
    p.save();
    const QRect r = Rect();
    p.setClipRect(r);
    p.translate(r.topLeft() - QPoint(0, FScrollY));
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, color);
    ctx.clip = QRectF(0, FScrollY, r.width(), r.height());
    ctx.selections = NoteText::LinkMarks(FDocument, ctx.clip);
    FDocument->documentLayout()->draw(&p, ctx);
    NoteText::DrawListMarkers(&p, FDocument, ctx.clip, color);
    p.restore();
}
