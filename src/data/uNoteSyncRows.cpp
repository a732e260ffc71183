#include "data/uNoteSyncRows.h"

#include "data/uNoteStore.h"
#include "data/uNoteWriter.h"
#include "data/uSyncStore.h"

#include <memory>

NoteSyncRows::NoteSyncRows(TNoteWriter& writer) : FWriter(writer) {}

bool NoteSyncRows::InsertFromServer(const TNoteItem& item) {
    if (!FWriter.Guarded(item.NoteID,
                         [&] { NoteStore::InsertFromServer(FWriter.Db(), item, FWriter.Account()); }))
        return false;
    FWriter.Changed(item.NoteID, {});
    return true;
}

std::optional<NotePendingRows> NoteSyncRows::pending(const char* catalogueSql, const QString& id) {
    // The revision and the unsent fields ride along as two more columns and are
    // taken off again, so the rows keep the catalogue's columns.
    QString sql = QString::fromLatin1(catalogueSql);
    sql.insert(sql.indexOf(QLatin1String(" from notes")), QLatin1String(", rev, unsent"));
    TRowSet r;
    // Only the signed-in account's rows go up with its credentials, with those
    // of nobody (which join it), unless it is leaving.
    sql += FOwnRowsOnly ? QStringLiteral(" and coalesce(account,'')=?")
                        : QStringLiteral(" and coalesce(account,'') in (?, '')");
    if (!FWriter.Quietly([&] {
            r = id.isEmpty() ? FWriter.Db().Select(sql, {FWriter.Account()})
                             : FWriter.Db().Select(sql, {id, FWriter.Account()});
        }))
        return std::nullopt;
    NotePendingRows out;
    const int revColumn = int(r.Columns.size()) - 2;
    out.Revs.reserve(r.rowCount());
    out.Unsent.reserve(r.rowCount());
    for (int i = 0; i < r.rowCount(); ++i) {
        out.Revs.append(r.asInt(i, QStringLiteral("rev")));
        out.Unsent.append(TUploadFields::fromBits(
            quint16(r.asInt(i, QStringLiteral("unsent")) & NoteStore::kUnsentAllFields)));
        r.Rows[i].resize(revColumn);
    }
    r.Columns.resize(revColumn);
    out.Rows = std::move(r);
    return out;
}

std::optional<NotePendingRows> NoteSyncRows::PendingAll() {
    return pending(NoteStore::kSelectPendingAll, {});
}

std::optional<NotePendingRows> NoteSyncRows::PendingOne(const QString& id) {
    return pending(NoteStore::kSelectPendingOne, id);
}

std::optional<NotePendingRows> NoteSyncRows::PendingForShutdown() {
    return pending(NoteStore::kSelectPendingForShutdown, {});
}

bool NoteSyncRows::MarkCommittedIfUnchanged(const QString& id, qint64 rev) {
    int rows = 0;
    if (!FWriter.Guarded(id, [&] {
            rows = FWriter.Db().Exec(
                QStringLiteral("update notes set commited=1,unsent=0 where id=? and rev=?"), {id, rev});
        }))
        return false;
    if (rows == 0)
        return false;
    FWriter.Changed(id, {});
    return true;
}

void NoteSyncRows::MarkSent(const NotePendingRows& sent) {
    // A save made while the server was storing a row bumped its revision and
    // keeps it pending.
    const std::unique_ptr<TTransaction> batch = FWriter.BeginBatch();
    for (int i = 0; i < sent.Rows.rowCount(); ++i)
        (void)MarkCommittedIfUnchanged(sent.id(i), sent.Revs.value(i));
    if (batch)
        batch->Commit();
}

bool NoteSyncRows::QueueServerDeletion(const QString& id) {
    return FWriter.Quietly([&] { SyncStore::QueueDelete(FWriter.Db(), id, FWriter.Desk()); });
}

bool NoteSyncRows::MarkAllCommitted() {
    return FWriter.Write({}, {}, QStringLiteral("update notes set commited=1 "), {});
}

bool NoteSyncRows::UpdateFromServer(const TNoteItem& i) {
    int rows = 0;
    if (!FWriter.Guarded(i.NoteID, [&] {
            rows = FWriter.Db().Exec(
                QStringLiteral("update notes set mynote=?,notetype=?,fontname=?,fontsize=?,fontbold=?,"
                               "fontcolor=?,form_trans=?,alerttype=?,alertvalue1=?,alertvalue2=?,"
                               "alertvalue3=?,showaslist=?,bgcolorindex=?,filemd5=? where id=?"),
                {i.NNote, i.NoteType, i.FontName, i.FontSize, i.FontBold, i.FontColor, i.FmTrans, i.AlertType,
                 i.AlertValue1, i.AlertValue2, i.AlertValue3, i.ShowAsList, i.BGColorIdx, i.VoiceMd5,
                 i.NoteID});
        }))
        return false;
    if (rows == 0)
        return false;
    FWriter.Changed(i.NoteID, {});
    return true;
}

bool NoteSyncRows::RemoveFromServer(const QString& id) {
    return FWriter.Write(id, {}, QStringLiteral("delete from notes where id=?"), {id});
}
