#pragma once
// The one path to table "notes" for the code that runs on one connection: the
// windows on the user-interface thread's connection, a sync worker on its own.
// Every write reports itself once through changed(); a write that fails reports
// failed() and returns false, and a read that fails returns nothing, so no store
// error travels as an exception.

#include "data/uNoteRecord.h"
#include "data/uNoteStore.h"
#include "data/uNoteSyncRows.h"
#include "data/uNoteWriter.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>

enum class NoteDeleteOutcome { Removed, Emptied };

class NoteRepository : public QObject {
    Q_OBJECT
public:
    explicit NoteRepository(TDbConnection& db, QObject* parent = nullptr);
    ~NoteRepository() override;

    [[nodiscard]] TDbConnection& connection() const { return FWriter.Db(); }
    // Why the last read that returned nothing failed.
    [[nodiscard]] const QString& LastReadError() const { return FWriter.LastReadError(); }

    // Whose notes this is about: signedIn is the account signed in now (new
    // rows belong to it, and only its rows go up); desk is the account whose
    // notes are shown (the signed-in one, or the last one while nobody is).
    // Rows of no account are shown with any.
    void SetAccount(const QString& signedIn, const QString& desk);
    [[nodiscard]] const QString& Account() const { return FWriter.Account(); }
    [[nodiscard]] const QString& DeskAccount() const { return FWriter.Desk(); }
    // Rows made while nobody was signed in join this account.
    bool JoinAccount(const QString& account);

    // A write transaction around several operations (one disk flush for all);
    // null when the store is busy, and then each operation commits on its own.
    [[nodiscard]] std::unique_ptr<TTransaction> BeginBatch();

    // ---- reading ----
    [[nodiscard]] std::optional<NoteRecord> Find(const QString& id);
    // The rows shown on this computer, in the order the store returns them.
    [[nodiscard]] std::optional<QList<NoteRecord>> LoadShown();
    // The rows hidden on this computer.
    [[nodiscard]] std::optional<QList<NoteRecord>> LoadHidden();
    // Whether the row exists; nullopt when the store could not say.
    [[nodiscard]] std::optional<bool> Exists(const QString& id);
    // True when the table holds exactly one row and its text is blank: that note
    // cannot be deleted.
    [[nodiscard]] bool OnlyNoteIsBlank();

    // ---- the note window's writes ----
    // Text and look after editing; the place too unless the note is docked.
    // Marks the row pending.
    bool SaveEdit(const NoteRecord& note);
    // The same columns when the session ends; pending only when the text is new.
    bool SaveAtSessionEnd(const NoteRecord& note, bool textChanged);
    // Look and place when the program ends; leaves the pending state alone.
    bool SaveLook(const NoteRecord& note);
    bool SetTransparency(const QString& id, qint32 alpha);
    bool SetFontColor(const QString& id, qint32 color);
    bool SetFont(const QString& id, const QString& name, qint32 size, bool bold);
    bool SetBgColorIndex(const QString& id, qint32 index);
    bool SetShowAsList(const QString& id, qint32 style);
    bool SetTopMost(const QString& id, bool topMost);
    bool SetAutoHeight(const QString& id, bool autoHeight);
    bool SetReminder(const QString& id, qint32 kind, const QString& v1, const QString& v2, const QString& v3);
    // Place and size of an undocked note after a drag.
    bool SetPlace(const QString& id, const QRect& geometry);

    // ---- docking ----
    bool Dock(const QString& id, qint32 edge, QPoint strip);
    bool MoveStrip(const QString& id, QPoint strip);
    // Undocks the row and returns it as it was read just before (its form_* place
    // is where the note goes back to); nullopt on failure, the row then unchanged.
    [[nodiscard]] std::optional<NoteRecord> Undock(const QString& id, QPoint strip);

    // ---- deletion and visibility on this computer ----
    // Removes the row, or empties its text when it is the last one.
    [[nodiscard]] std::optional<NoteDeleteOutcome> Delete(const QString& id);
    bool Hide(const QString& id);
    // Shows a hidden row again, undocked, and gives it in shown (left empty when
    // the row is gone meanwhile). False when the store failed.
    bool ShowAgain(const QString& id, std::optional<NoteRecord>& shown);

    // ---- inserters ----
    // A note from the tray: default look, the free place found for it.
    bool InsertFromShell(const QString& id, QPoint place);
    // A note created from another: takes that note's look; its text is the date
    // text when one is inserted, else empty.
    bool InsertFromNote(const TNoteItem& look, QPoint place);
    // The sync's side: what goes up, what the server confirmed, what comes down.
    [[nodiscard]] NoteSyncRows& Sync() { return FSync; }

signals:
    // Once per successful write. fields names what the server keeps and the write
    // changed; empty for writes of local state only (place, docking, visibility,
    // the saves at the end of a session or program, downloads).
    void changed(const QString& id, TUploadFields fields);
    void failed(const QString& id, const QString& message);

private:
    // An update of the named columns that marks the row pending with these fields.
    bool writePending(const QString& id, TUploadFields fields, const char* assignments,
                      const TSqlParams& params);
    std::optional<QList<NoteRecord>> loadWhere(const QString& sql);

    TNoteWriter FWriter;
    NoteSyncRows FSync;
};
