#include "note/uNoteAppearance.h"

#include "base/uDesktop.h"
#include "data/uNoteRepository.h"
#include "note/uFmNote.h"
#include "note/uFmNoteSupport.h"
#include "note/uNoteEditing.h"
#include "note/uNoteMenu.h"
#include "note/uNoteText.h"
#include "note/uNoteTextView.h"
#include "note/uTransRichEdit.h"

#include <QWindow>

using namespace NoteSupport;

TNoteAppearance::TNoteAppearance(TFmNote& note, NoteRecord& record) : FNote(note), FRecord(record) {
    FFont = QFont(QStringLiteral("Tahoma"));
    FFont.setPointSize(9);
}

void TNoteAppearance::SetAlpha(int alpha) {
    FAlpha = alpha & 0xFF;
    if (FLayered)
        FNote.setWindowOpacity(FAlpha / 255.0);
    FNote.DrawNoteFrame();
}

void TNoteAppearance::SetLayered(bool on) {
    FLayered = on;
    FNote.setWindowOpacity(on ? FAlpha / 255.0 : 1.0);
    FNote.DrawNoteFrame();
}

void TNoteAppearance::SetFont(const QString& name, int pointSize, bool bold) {
    FFont = QFont(name);
    if (pointSize > 0)
        FFont.setPointSize(pointSize);
    FFont.setBold(bold);
    FNote.Text().ApplyFont();
    if (TTransRichEdit* editor = FNote.Editing().Editor())
        editor->setFont(FFont);
    FNote.update();
}

void TNoteAppearance::SetFontColor(qint32 color) {
    FFontColor = color & 0xFFFFFF;
    if (TTransRichEdit* editor = FNote.Editing().Editor()) {
        QPalette p = editor->palette();
        p.setColor(QPalette::Text, colorOf(FFontColor));
        editor->setPalette(p);
    }
    FNote.update();
}

int TNoteAppearance::TextHeight() const {
    return NoteText::TextHeightOf(FFont);
}

void TNoteAppearance::RememberStored() {
    FRecord.Note.FmTrans = FAlpha;
    FRecord.Note.FontColor = FFontColor;
}

void TNoteAppearance::SetHovered(bool on) {
    FHovered = on;
    FNote.DrawNoteFrame();
}

TNoteFrame::TLook TNoteAppearance::FrameLook() const {
    TNoteFrame::TLook look;
    look.ColorIndex = FRecord.Note.BGColorIdx;
    look.Docked = FRecord.Dock.Docked;
    look.Edge = FRecord.Dock.Edge;
    look.Outlined = FHovered || FNote.Editing().IsEditing() || FNote.IsPreviewMode();
    look.Layered = FLayered;
    look.Alpha = FAlpha;
    return look;
}

void TNoteAppearance::ApplyTopMost() {
    const bool on = FRecord.Note.IsTopMost == 1;
    if (QWindow* w = FNote.windowHandle())
        w->setFlag(Qt::WindowStaysOnTopHint, on);
    else
        FNote.setWindowFlag(Qt::WindowStaysOnTopHint, on);
    FNote.Menu().ShowChecks();
}

void TNoteAppearance::FollowDesktop() {
    if (FRecord.Note.IsTopMost == 1 || !FNote.isVisible())
        return;
    const bool desktop = DesktopInFront();
    if (desktop && !FIsShowDesktop) {
        if (QWindow* w = FNote.windowHandle())
            w->setFlag(Qt::WindowStaysOnTopHint, true);
        FIsShowDesktop = true;
    } else if (!desktop && FIsShowDesktop) {
        if (QWindow* w = FNote.windowHandle()) {
            w->setFlag(Qt::WindowStaysOnTopHint, false);
            w->lower();
            w->raise();
        }
        FIsShowDesktop = false;
    }
}

void TNoteAppearance::SetTransparency(TLookStep step, int alpha) {
    if (FNote.IsPreviewMode())
        return;
    // Only the low byte is an alpha: the rest must not reach the store or the server.
    alpha &= 0xFF;
    switch (step) {
    case TLookStep::Preview:
        SetAlpha(alpha);
        break;
    case TLookStep::Revert:
        SetAlpha(FRecord.Note.FmTrans);
        break;
    case TLookStep::Commit:
        // A failed write leaves the note as stored.
        if (Stored(FNote.Context(),
                   [&](NoteRepository& r) { return r.SetTransparency(FNote.NoteId(), alpha); }))
            FRecord.Note.FmTrans = alpha;
        SetAlpha(FRecord.Note.FmTrans);
        break;
    default:
        // A step no dialog sends changes nothing.
        break;
    }
}

void TNoteAppearance::SetTextColor(TLookStep step, qint32 color) {
    if (FNote.IsPreviewMode())
        return;
    switch (step) {
    case TLookStep::Preview:
        SetFontColor(color);
        break;
    case TLookStep::Revert:
        SetFontColor(FRecord.Note.FontColor);
        break;
    case TLookStep::Commit:
        if (Stored(FNote.Context(), [&](NoteRepository& r) { return r.SetFontColor(FNote.NoteId(), color); }))
            FRecord.Note.FontColor = color;
        SetFontColor(FRecord.Note.FontColor);
        break;
    default:
        break;
    }
}

void TNoteAppearance::SetNoteFont(const TFontInfo& font) {
    if (FNote.IsPreviewMode())
        return;
    const int size = font.FontSize > 0 ? font.FontSize : FFont.pointSize();
    if (!Stored(FNote.Context(), [&](NoteRepository& r) {
            return r.SetFont(FNote.NoteId(), font.FontName, size, font.FontBold);
        }))
        return;
    SetFont(font.FontName, size, font.FontBold);
    FNote.Text().ApplyLineSpacing();
    FRecord.Note.FontName = font.FontName;
    FRecord.Note.FontSize = FFont.pointSize();
    FRecord.Note.FontBold = font.FontBold ? 1 : 0;
}

void TNoteAppearance::ToggleTopMost() {
    if (FNote.IsPreviewMode())
        return;
    const int on = FRecord.Note.IsTopMost == 1 ? 0 : 1;
    // A failed write leaves the note, and its menu's check mark, as stored.
    if (Stored(FNote.Context(), [&](NoteRepository& r) { return r.SetTopMost(FNote.NoteId(), on == 1); }))
        FRecord.Note.IsTopMost = on;
    ApplyTopMost();
}

void TNoteAppearance::SetBgColor(int index) {
    if (FNote.IsPreviewMode())
        return;
    if (Stored(FNote.Context(), [&](NoteRepository& r) { return r.SetBgColorIndex(FNote.NoteId(), index); }))
        FRecord.Note.BGColorIdx = index;
    FNote.DrawNoteFrame();
}
