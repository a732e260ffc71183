#pragma once
// The advertisement line of the note that carries it (the first one at start-up):
// made, with its hourly timer, only for that note.

class TFmNote;
class TNoteAd;

class TNoteAdLine {
public:
    explicit TNoteAdLine(TFmNote& note);

    [[nodiscard]] bool Shows() const { return FShows; }
    void SetShows(bool on) { FShows = on; }
    // A new random advertisement line, for the window that shows them.
    void Update(); // was WM_USER + 80
    // The window shows: the hourly timer runs from the first showing on.
    void WindowShown();

private:
    TNoteAd* Ensure();

    TFmNote& FNote;
    bool FShows = false;
    // Kept hidden by the window's layout; the window owns it.
    TNoteAd* FAd = nullptr;
};
