#pragma once
// What a note window shows of its syncing: the spinner, turning while this note
// or all notes are refreshed, the panel that asks the user to wait when they try
// to edit it meanwhile, and the hint of a note the server refused to store.

#include <QRect>
#include <QtGlobal>

class QColor;
class QLabel;
class QPainter;
class TFmNote;

class TNoteUpdating {
public:
    explicit TNoteUpdating(TFmNote& note);
    ~TNoteUpdating();
    TNoteUpdating(const TNoteUpdating&) = delete;
    TNoteUpdating& operator=(const TNoteUpdating&) = delete;

    // A download or a refresh of this note is under way.
    [[nodiscard]] bool Active() const { return FActive; }
    void Set(bool on);
    // The refresh is over: the spinner stops and the wait panel goes.
    void Stop();
    // A download of all notes starts and ends; a preview shows neither.
    void Begin(); // was WM_USER + 110
    void End();   // was WM_USER + 111

    // The spinner over the body colour, where it turns.
    [[nodiscard]] QRect SpinnerRect() const;
    void Paint(QPainter& p, const QColor& body) const;

    // Made on first need: only a note the user tries to edit while it is refreshed shows it.
    void ShowWaitPanel();
    // The window's size changed, or its language.
    void Place();
    void UpdateLanguage();

    // The server refused to store this note (it is too long): its hint says so
    // until the note goes up again.
    void ShowRefused();
    void ClearRefused();
    [[nodiscard]] bool Refused() const { return FRefused; }

private:
    void EnsureWaitPanel();

    TFmNote& FNote;
    bool FActive = false;
    bool FRefused = false;
    quint64 FSpinTicket = 0;
    QLabel* pnlIsUpdating = nullptr;
};
