#include "app/uCommands.h"

#include "account/gui/uFmLogin.h"
#include "account/gui/uFmLogout.h"
#include "account/gui/uFmRegister.h"
#include "account/gui/uFmUserInfo.h"
#include "app/uImportNotes.h"
#include "app/uTray.h"
#include "extras/gui/uFmFeedback.h"
#include "note/uFmNote.h"
#include "note/uNoteEditing.h"
#include "note/uNoteManager.h"
#include "note/uNoteReminder.h"
#include "ui/uFmAbout.h"
#include "ui/uFmOptions.h"
#include "ui/uFmUpdateHistory.h"

#include <QWidget>

const TCommands::TRow TCommands::kRows[] = {
    {TAppCommand::NewNote, &TCommands::MakeNote, false},
    {TAppCommand::ImportNotes, &TCommands::ImportFromFolder, false},
    {TAppCommand::Login, &TCommands::OpenLogin, false},
    {TAppCommand::Register, &TCommands::OpenRegister, false},
    {TAppCommand::Logout, &TCommands::OpenLogout, false},
    {TAppCommand::MyAccount, &TCommands::OpenMyAccount, false},
    {TAppCommand::ShowNotesOnDesk, &TCommands::ToggleNotesOnDesk, false},
    {TAppCommand::Options, &TCommands::OpenOptions, false},
    {TAppCommand::About, &TCommands::OpenAbout, false},
    {TAppCommand::FeedBack, &TCommands::OpenFeedback, false},
    {TAppCommand::Close, &TCommands::ExitProgram, false},
    {TAppCommand::SetupAlert, &TCommands::OpenAlertSetup, true},
    {TAppCommand::UpdateHistory, &TCommands::OpenUpdateHistory, true},
};

TCommands::TCommands(QWidget& shell, TNoteManager& windows, TTray& tray, TNoteContextPtr context,
                     std::function<TServiceEnv()> serviceEnv)
    : FShell(shell), FWindows(&windows), FTray(tray), FNoteContext(std::move(context)),
      FServiceEnv(std::move(serviceEnv)) {}

void TCommands::Run(TAppCommand command, TFmNote* note) {
    QWidget* owner = note ? static_cast<QWidget*>(note) : &FShell;
    for (const TRow& row : kRows)
        if (row.Command == command) {
            if (row.NeedsNote && !note)
                return;
            (this->*row.Handler)(owner, note);
            return;
        }
}

void TCommands::MakeNote(QWidget*, TFmNote*) {
    if (TFmNote* n = FWindows->CreateNew(QString()))
        n->Editing().TakeTyping();
}

void TCommands::ImportFromFolder(QWidget*, TFmNote*) {
    actImportNotesExecute(*FWindows, *FNoteContext);
}

void TCommands::OpenLogin(QWidget* owner, TFmNote*) {
    TFmLogin::Execute(FServiceEnv(), owner);
}

void TCommands::OpenRegister(QWidget* owner, TFmNote*) {
    TFmRegister::Execute(FServiceEnv(), owner);
}

void TCommands::OpenLogout(QWidget* owner, TFmNote*) {
    TFmLogout::Execute(FServiceEnv(), owner);
}

void TCommands::OpenMyAccount(QWidget* owner, TFmNote*) {
    (new TFmUserInfo(FServiceEnv(), owner))->show();
}

void TCommands::ToggleNotesOnDesk(QWidget*, TFmNote*) {
    // The tray's action has already toggled its own check mark; the setting follows it.
    TNoteOptions& o = SettingsOf(*FNoteContext).Options();
    const bool show = !o.FGeneralShowNotesOnDesk;
    o.FGeneralShowNotesOnDesk = show;
    FTray.SetNotesShown(show);
    FWindows->ShowAll(show);
    (void)o.SaveToFile(FServiceEnv().ConfigFile);
}

void TCommands::OpenOptions(QWidget*, TFmNote*) {
    TFmOptions::Execute(&FShell, FNoteContext);
}

void TCommands::OpenAbout(QWidget* owner, TFmNote*) {
    TFmAbout::Execute(FServiceEnv(), owner);
}

void TCommands::OpenFeedback(QWidget* owner, TFmNote*) {
    TFmFeedback::Execute(FServiceEnv(), owner);
}

void TCommands::ExitProgram(QWidget*, TFmNote*) {
    FShell.close();
}

void TCommands::OpenAlertSetup(QWidget*, TFmNote* note) {
    SetupNoteReminder(note);
}

void TCommands::OpenUpdateHistory(QWidget*, TFmNote* note) {
    auto* history = new TFmUpdateHistory(FServiceEnv(), note);
    history->NoteID = note->NoteId();
    history->show();
}
