#pragma once
// What the windows of one run share beyond the settings: whether a note is
// being edited and which notes have an alarm window open. The shell owns it;
// the UI thread alone reads and changes it.

#include <QString>
#include <QStringList>

class TSessionState {
public:
    // A note's text is open for editing.
    [[nodiscard]] bool NoteEditing() const { return FNoteEditing; }
    void SetNoteEditing(bool editing) { FNoteEditing = editing; }

    // Records the note's alarm window as open; false when one is open already.
    [[nodiscard]] bool AlarmOpening(const QString& noteId) {
        if (FOpenAlarms.contains(noteId))
            return false;
        FOpenAlarms.append(noteId);
        return true;
    }
    void AlarmClosed(const QString& noteId) { FOpenAlarms.removeAll(noteId); }
    // Ids of the notes whose alarm window is open, oldest first.
    [[nodiscard]] const QStringList& OpenAlarms() const { return FOpenAlarms; }

private:
    bool FNoteEditing = false;
    QStringList FOpenAlarms;
};
