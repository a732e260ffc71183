#include "note/uNoteAdLine.h"

#include "note/uFmNote.h"
#include "note/uNoteAd.h"

TNoteAdLine::TNoteAdLine(TFmNote& note) : FNote(note) {}

void TNoteAdLine::Update() {
    if (FShows)
        Ensure()->UpdateAd(true);
}

void TNoteAdLine::WindowShown() {
    if (FShows)
        Ensure();
}

TNoteAd* TNoteAdLine::Ensure() {
    // Only the note that shows the advertisement line needs it; the others' would
    // stay hidden and empty.
    if (!FAd)
        FAd = new TNoteAd(&FNote, [this] {
            // A preview never asks for a new entry itself.
            if (!FNote.IsPreviewMode())
                Update();
        });
    return FAd;
}
