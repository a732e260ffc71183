#pragma once
// The program's commands whose windows live outside the one that asks: the
// tray's menu and a note's menu ask for them, the shell runs them.

enum class TAppCommand {
    NewNote,
    ImportNotes,
    Login,
    Register,
    Logout,
    MyAccount,
    ShowNotesOnDesk,
    Options,
    About,
    FeedBack,
    Close,
    // These two need the note that asks.
    SetupAlert,
    UpdateHistory,
};
