#include "app/uCommands.h"

#include "account/gui/uFmLogin.h"
#include "account/gui/uFmLogout.h"
#include "account/gui/uFmRegister.h"
#include "account/gui/uFmUserInfo.h"
#include "app/uImportNotes.h"
#include "app/uTray.h"
#include "data/uAppState.h"
#include "extras/gui/uFmFeedback.h"
#include "note/uFmNote.h"
#include "note/uNoteManager.h"
#include "note/uNoteReminder.h"
#include "ui/uFmAbout.h"
#include "ui/uFmOptions.h"
#include "ui/uFmUpdateHistory.h"

#include <QWidget>

const TCommands::TRow TCommands::kRows[] = {
    {TAppCommand::NewNote, &TCommands::NewNote, false},
    {TAppCommand::ImportNotes, &TCommands::ImportNotes, false},
    {TAppCommand::Login, &TCommands::Login, false},
    {TAppCommand::Register, &TCommands::Register, false},
    {TAppCommand::Logout, &TCommands::Logout, false},
    {TAppCommand::MyAccount, &TCommands::MyAccount, false},
    {TAppCommand::ShowNotesOnDesk, &TCommands::ShowNotesOnDesk, false},
    {TAppCommand::Options, &TCommands::Options, false},
    {TAppCommand::About, &TCommands::About, false},
    {TAppCommand::FeedBack, &TCommands::FeedBack, false},
    {TAppCommand::Close, &TCommands::Close, false},
    {TAppCommand::SetupAlert, &TCommands::SetupAlert, true},
    {TAppCommand::UpdateHistory, &TCommands::UpdateHistory, true},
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

void TCommands::NewNote(QWidget*, TFmNote*) {
    if (TFmNote* n = FWindows->CreateNew(QString()))
        n->TakeTyping();
}

void TCommands::ImportNotes(QWidget*, TFmNote*) {
    actImportNotesExecute(*FWindows, *FNoteContext);
}

void TCommands::Login(QWidget* owner, TFmNote*) {
    TFmLogin::Execute(FServiceEnv(), owner);
}

void TCommands::Register(QWidget* owner, TFmNote*) {
    TFmRegister::Execute(FServiceEnv(), owner);
}

void TCommands::Logout(QWidget* owner, TFmNote*) {
    TFmLogout::Execute(FServiceEnv(), owner);
}

void TCommands::MyAccount(QWidget* owner, TFmNote*) {
    (new TFmUserInfo(FServiceEnv(), owner))->show();
}

void TCommands::ShowNotesOnDesk(QWidget*, TFmNote*) {
    // The tray's action has already toggled its own check mark; the setting follows it.
    TNoteOptions& o = AppState().NoteOptions;
    const bool show = !o.FGeneralShowNotesOnDesk;
    o.FGeneralShowNotesOnDesk = show;
    FTray.SetNotesShown(show);
    FWindows->ShowAll(show);
    (void)o.SaveToFile(FServiceEnv().ConfigFile);
}

void TCommands::Options(QWidget*, TFmNote*) {
    TFmOptions::Execute(&FShell, FNoteContext);
}

void TCommands::About(QWidget* owner, TFmNote*) {
    TFmAbout::Execute(FServiceEnv(), owner);
}

void TCommands::FeedBack(QWidget* owner, TFmNote*) {
    TFmFeedback::Execute(FServiceEnv(), owner);
}

void TCommands::Close(QWidget*, TFmNote*) {
    FShell.close();
}

void TCommands::SetupAlert(QWidget*, TFmNote* note) {
    SetupNoteReminder(note);
}

void TCommands::UpdateHistory(QWidget*, TFmNote* note) {
    auto* history = new TFmUpdateHistory(FServiceEnv(), note);
    history->NoteID = note->NoteId();
    history->show();
}
