#pragma once
// A note window's look: its alpha and layered transparency, the text's font and
// colour, staying on top and the background colour. The look dialogs reach the
// window through it; what they keep goes to the store first, and the window
// follows only once the store has it.

#include "note/uNoteFrame.h"
#include "ui/uNoteLook.h"

#include <QFont>

struct NoteRecord;
class TFmNote;

class TNoteAppearance : public TNoteLook {
public:
    // The record is the window's: what the store has taken of the look is written there.
    TNoteAppearance(TFmNote& note, NoteRecord& record);

    // Per-window alpha (0..255); layered transparency on or off.
    [[nodiscard]] int Alpha() const { return FAlpha; }
    void SetAlpha(int alpha);
    [[nodiscard]] bool Layered() const { return FLayered; }
    void SetLayered(bool on);

    // The text's font and colour (0x00BBGGRR).
    [[nodiscard]] QFont Font() const { return FFont; }
    void SetFont(const QString& name, int pointSize, bool bold);
    [[nodiscard]] qint32 FontColor() const { return FFontColor; }
    void SetFontColor(qint32 color);
    [[nodiscard]] int TextHeight() const;

    // The look shown becomes the look as stored: what a cancelled dialog returns to.
    void RememberStored();

    // The mouse is over the window: the outlines show.
    [[nodiscard]] bool Hovered() const { return FHovered; }
    void SetHovered(bool on);
    // What the painted frame depends on now.
    [[nodiscard]] TNoteFrame::TLook FrameLook() const;

    void ApplyTopMost();
    // A note not kept on top still shows over the desktop while the desktop is in front.
    void FollowDesktop();

    // The look dialogs' changes; a preview ignores them.
    void SetTransparency(TLookStep step, int alpha) override; // was WM_USER + 10
    void SetTextColor(TLookStep step, qint32 color) override; // was WM_USER + 50
    void SetNoteFont(const TFontInfo& font) override;         // was WM_USER + 60

    // The menu's commands: the store first, then the window.
    void ToggleTopMost();
    void SetBgColor(int index);

private:
    TFmNote& FNote;
    NoteRecord& FRecord;
    QFont FFont;
    qint32 FFontColor = 0;
    int FAlpha = 255;
    bool FLayered = false;
    bool FHovered = false;
    bool FIsShowDesktop = false;
};
