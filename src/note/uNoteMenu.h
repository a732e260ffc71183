#pragma once
// A note window's context menu and the commands behind it. The menu is built on
// first use; commands run as well before it exists (as the Exit of another
// note's menu, or tests, run them).

#include <QAction>
#include <QMenu>
#include <QObject>
#include <array>

class TFmNote;

// The menu's commands, in menu order.
enum class TNoteCommand : int {
    AddNewNote,
    DelNote,
    UpdateNotes,
    SetTransValue,
    SetFont,
    SetColor,
    BgColor,
    SetupAlert,
    Topmost,
    AutoHide,
    AutoHeight,
    ListStyle,
    Copy,
    Paste,
    HideOnThisComputer,
    NoteManager,
    UpdateHistory,
    Login,
    Register,
    MyAccount,
    FeedBack,
    Options,
    ImportNotes,
    About,
    Logout,
    Close,
};
inline constexpr int kNoteCommandCount = int(TNoteCommand::Close) + 1;

class TNoteMenu : public QObject {
    Q_OBJECT
public:
    // The note owns it, and it hears the note's keys and menu requests.
    explicit TNoteMenu(TFmNote& note);

    // The menu, built on first use, its items shown and checked for the note as it is now.
    QMenu* Popup();
    // The command's item, or null until the menu is built. The background colour
    // and list style items are submenus; their choices are below.
    [[nodiscard]] QAction* Action(TNoteCommand command) const;
    // The colour (0..6) and list style (0..6) choices, or null until built.
    [[nodiscard]] QAction* BgColorAction(int index) const;
    [[nodiscard]] QAction* ListStyleAction(int tag) const;
    // Runs a command as its item would (submenus open nothing).
    void Trigger(TNoteCommand command);
    void ChooseBgColor(int index);
    void ChooseListStyle(int tag);

    // The texts of the current language, and the check marks of the note's state.
    void UpdateLanguage();
    void ShowChecks();
    // A note counting down to its removal has no context menu.
    [[nodiscard]] bool Removed() const;

protected:
    // The menu from the mouse, the Menu key and Shift+F10.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Build();
    void UpdateState();
    void AddNewNote();
    void SetTransValue();
    void SetFont();
    void SetColor();
    void Copy();
    void UpdateNotes();
    void Close();

    TFmNote& FNote;
    QMenu* FMenu = nullptr;
    std::array<QAction*, kNoteCommandCount> FActions{};
    std::array<QAction*, 7> FBgColors{};
    std::array<QAction*, 7> FListStyles{};
    // The tray's commands, shown only while no tray host shows the tray.
    QAction* FSepTrayCommands = nullptr;
    QAction* FSepBeforeCopy = nullptr;
};
