#pragma once
// The sync's side of the note repository: the pending selections an upload
// sends, the marks it sets once the server stored them, and the rows a download
// brings or takes away. Part of the repository (NoteRepository::Sync()): its
// writes are announced through the repository's changed() like any other.

#include "data/uDataTypes.h"
#include "shared/uRowSet.h"

#include <QList>
#include <QString>
#include <optional>

class TNoteWriter;

// Rows of one of the catalogue's pending selects, with the revision and the
// unsent fields each row had when it was read. Rows carries exactly the
// catalogue's columns, in its order (it is the exchange document's element
// order); the revision never travels.
struct NotePendingRows {
    TRowSet Rows;
    QList<qint64> Revs;
    // The fields each row changed here and the server has not confirmed; empty
    // for a row whose changes are not known (it goes up whole).
    QList<TUploadFields> Unsent;
    [[nodiscard]] QString id(int row) const { return Rows.asText(row, QStringLiteral("id")); }
};

class NoteSyncRows {
public:
    explicit NoteSyncRows(TNoteWriter& writer);

    // Only the signed-in account's own rows go up, not those of nobody (the
    // last upload of an account that is signing out).
    void SetOwnRowsOnly(bool own) { FOwnRowsOnly = own; }

    [[nodiscard]] std::optional<NotePendingRows> PendingAll();
    [[nodiscard]] std::optional<NotePendingRows> PendingOne(const QString& id);
    // The shutdown upload's selection (no notetype column).
    [[nodiscard]] std::optional<NotePendingRows> PendingForShutdown();
    // Marks the row committed only if it still holds revision rev; false when a
    // later local write changed it (it stays pending) or the store failed.
    bool MarkCommittedIfUnchanged(const QString& id, qint64 rev);
    // The server stored these rows: each that still holds the revision it was read
    // with is marked committed, all in one transaction when the store allows.
    void MarkSent(const NotePendingRows& sent);
    // After the shutdown upload: every row of the table.
    bool MarkAllCommitted();
    // A note the server has and the store has not.
    bool InsertFromServer(const TNoteItem& item);
    // Applies a server item to an existing row; false when the row does not exist
    // (or the store failed).
    bool UpdateFromServer(const TNoteItem& item);
    // A note the server no longer shows.
    bool RemoveFromServer(const QString& id);
    // Records a deletion for the server before anything is sent, so it survives
    // a failed request or an exit; the delete worker clears it once confirmed.
    // It is sent only with the credentials of the desk's account.
    // False (quietly) when the store could not record it.
    bool QueueServerDeletion(const QString& id);

private:
    std::optional<NotePendingRows> pending(const char* sql, const QString& id);

    TNoteWriter& FWriter;
    bool FOwnRowsOnly = false;
};
