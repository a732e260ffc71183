#pragma once
// A note window as the look dialogs (transparency, text colour, font) change it.

#include "data/uDataTypes.h"

#include <functional>

// What a note does with a value from these dialogs: shows it for now, goes back
// to the one it keeps, or keeps it. The numbers are the ones the note's messages carried.
enum class TLookStep : int { Preview = 0, Revert = 1, Commit = 2 };

// A note window as these dialogs change it.
class TNoteLook {
public:
    virtual ~TNoteLook() = default;
    virtual void SetTransparency(TLookStep step, int alpha) = 0; // was WM_USER + 10
    virtual void SetTextColor(TLookStep step, qint32 color) = 0; // was WM_USER + 50
    // Kept at once: the font dialog previews in itself.
    virtual void SetNoteFont(const TFontInfo& font) = 0; // was WM_USER + 60
};

using TLookChange = std::function<void(TNoteLook&)>;
// SetTransparency or SetTextColor: the two values a dialog previews.
using TLookValue = void (TNoteLook::*)(TLookStep step, int value);
