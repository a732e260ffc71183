#pragma once
// The program's commands, from the tray's menu or a note's: one row each in a
// table, from the command to what runs it. Dialogs are owned by the note that
// asked, or else by the shell.

#include "account/uServiceEnv.h"
#include "base/uNoteContext.h"
#include "note/uAppCommand.h"

#include <functional>

class QWidget;
class TFmNote;
class TNoteManager;
class TTray;

class TCommands {
public:
    // shell owns the dialogs no note asked for; closing it is the exit.
    // serviceEnv is asked afresh for each command.
    TCommands(QWidget& shell, TNoteManager& windows, TTray& tray, TNoteContextPtr context,
              std::function<TServiceEnv()> serviceEnv);

    // Runs the command; one that needs the asking note does nothing without it.
    void Run(TAppCommand command, TFmNote* note = nullptr);

private:
    using THandler = void (TCommands::*)(QWidget* owner, TFmNote* note);
    struct TRow {
        TAppCommand Command;
        THandler Handler;
        bool NeedsNote;
    };
    static const TRow kRows[];

    void MakeNote(QWidget* owner, TFmNote* note);
    void ImportFromFolder(QWidget* owner, TFmNote* note);
    void OpenLogin(QWidget* owner, TFmNote* note);
    void OpenRegister(QWidget* owner, TFmNote* note);
    void OpenLogout(QWidget* owner, TFmNote* note);
    void OpenMyAccount(QWidget* owner, TFmNote* note);
    void ToggleNotesOnDesk(QWidget* owner, TFmNote* note);
    void OpenOptions(QWidget* owner, TFmNote* note);
    void OpenAbout(QWidget* owner, TFmNote* note);
    void OpenFeedback(QWidget* owner, TFmNote* note);
    void ExitProgram(QWidget* owner, TFmNote* note);
    void OpenAlertSetup(QWidget* owner, TFmNote* note);
    void OpenUpdateHistory(QWidget* owner, TFmNote* note);

    QWidget& FShell;
    TNoteManager* FWindows;
    TTray& FTray;
    TNoteContextPtr FNoteContext;
    std::function<TServiceEnv()> FServiceEnv;
};
