#pragma once
// Whose notes the desktop shows: the signed-in account's (those made while
// nobody was signed in join it), or, signed out, the last one's.

class NoteRepository;
struct TNoteOptions;
class TDbConnection;
class TNoteManager;

// Tells the repository which account is signed in (as options say) and whose
// notes the desk shows; true when the desk's account changed.
bool ApplyDeskAccount(const TNoteOptions& options, TDbConnection& db, NoteRepository& notes);
// After the desk's account changed: another account's notes leave the desktop
// (kept in the store, pending changes and all), and this account's come,
// shown when options show the notes on the desktop.
void ShowDeskAccountNotes(const TNoteOptions& options, NoteRepository& notes, TNoteManager& windows);
