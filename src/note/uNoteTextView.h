#pragma once
// A note window's text as the window shows it while nobody edits it: the document
// (which the editor shares while it is open), the blank-note hint, the title from
// the first line, line spacing and list style, the height that follows the text,
// and the scrolled, clipped drawing of it.

#include <QRect>
#include <QString>

class QPainter;
class QTextDocument;
class TFmNote;
struct NoteRecord;

class TNoteTextView {
public:
    // The record is the window's: the text and the list and height options it keeps.
    TNoteTextView(TFmNote& note, NoteRecord& record);

    [[nodiscard]] QTextDocument* Document() const { return FDocument; }

    // The note's text; never the blank-note hint.
    [[nodiscard]] QString PlainText() const;
    void SetPlainText(const QString& text);
    // The store has taken the text shown.
    void SetStored();
    [[nodiscard]] bool ShowsBlankHint() const { return FShowingHint; }
    void ShowBlankHint();

    // The window's title: the note's first line (the program's name while it has none).
    void UpdateTitle();
    static constexpr int kMaxTitleLength = 60;

    // The font, line spacing and list style of the look, to the document.
    void ApplyFont();
    void ApplyLineSpacing();
    void ApplyListStyle();

    // Auto height: the window's height follows the text (never past the work area).
    void ApplyAutoHeight();
    void FitHeight();
    // The editor's wish for a new height; what it can have comes back in newH.
    void HeightChange(int& newH);

    // The menu's commands: the store first, then the window.
    void ToggleAutoHeight();
    void SetListStyle(int tag);

    // Where the text sits in the window, editor or not.
    [[nodiscard]] QRect Rect() const;
    void Layout();
    // How far down the text is scrolled while nobody edits it.
    [[nodiscard]] int ScrollY() const { return FScrollY; }
    void SetScrollY(int y) { FScrollY = y; }
    // The wheel turned by steps notches.
    void Scroll(int steps);
    void Paint(QPainter& p) const;

private:
    TFmNote& FNote;
    NoteRecord& FRecord;
    QTextDocument* FDocument;
    bool FShowingHint = false;
    int FScrollY = 0;
};
