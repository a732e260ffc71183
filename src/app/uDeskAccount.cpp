#include "app/uDeskAccount.h"

#include "data/uNoteRepository.h"
#include "data/uSyncStore.h"
#include "note/uFmNote.h"
#include "note/uNoteManager.h"
#include "settings/uNoteOptions.h"

bool ApplyDeskAccount(const TNoteOptions& options, TDbConnection& db, NoteRepository& notes) {
    const QString signedIn = options.FconfigUserID;
    QString desk;
    bool changed = false;
    try {
        const QString before = SyncStore::DeskAccount(db);
        desk = signedIn.isEmpty() ? before : signedIn;
        changed = desk != before;
        if (!signedIn.isEmpty()) {
            (void)notes.JoinAccount(signedIn);
            if (changed)
                SyncStore::SetDeskAccount(db, signedIn);
        }
    } catch (const TSqlError&) {
        // A store that cannot say shows what it showed before.
        desk = notes.DeskAccount();
    }
    notes.SetAccount(signedIn, desk);
    return changed;
}

void ShowDeskAccountNotes(const TNoteOptions& options, NoteRepository& notes, TNoteManager& windows) {
    const QString desk = notes.DeskAccount();
    for (TFmNote* n : windows.Windows()) {
        const std::optional<NoteRecord> row = notes.Find(n->NoteId());
        if (windows.Find(n->NoteId()) == n && row && !row->Account.isEmpty() && row->Account != desk)
            windows.Dismiss(n);
    }
    for (const NoteRecord& row : notes.LoadShown().value_or(QList<NoteRecord>{}))
        if (!windows.Find(row.id()))
            if (TFmNote* n = windows.Create(row))
                if (options.FGeneralShowNotesOnDesk)
                    n->show();
}
