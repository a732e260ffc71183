#pragma once
// What every part of the note repository writes and reads through: the
// connection, whose notes these are, and the one place where a statement's
// success is announced (changed) and its failure reported (failed). The
// repository owns it; nothing else makes one.

#include "data/uDataTypes.h"
#include "shared/uDbConnection.h"

#include <QString>
#include <functional>
#include <memory>

class TNoteWriter {
public:
    using TChanged = std::function<void(const QString& id, TUploadFields fields)>;
    using TFailed = std::function<void(const QString& id, const QString& message)>;

    TNoteWriter(TDbConnection& db, TChanged changed, TFailed failed);

    [[nodiscard]] TDbConnection& Db() const { return FDb; }

    // Whose notes these are (see NoteRepository::SetAccount).
    void SetAccount(const QString& signedIn, const QString& desk);
    [[nodiscard]] const QString& Account() const { return FAccount; }
    [[nodiscard]] const QString& Desk() const { return FDesk; }

    // A write transaction around several operations; null when the store is busy.
    [[nodiscard]] std::unique_ptr<TTransaction> BeginBatch() const;

    // Runs fn; on a store error reports failed() and returns false.
    bool Guarded(const QString& id, const std::function<void()>& fn) const;
    // Runs fn; on a store error keeps the reason for LastReadError() and returns false.
    bool Quietly(const std::function<void()>& fn);
    [[nodiscard]] const QString& LastReadError() const { return FLastReadError; }

    // Runs the statement and announces the write once.
    bool Write(const QString& id, TUploadFields fields, const QString& sql, const TSqlParams& params) const;
    // Announces a write made through Guarded.
    void Changed(const QString& id, TUploadFields fields) const;

private:
    TDbConnection& FDb;
    TChanged FChanged;
    TFailed FFailed;
    QString FLastReadError;
    QString FAccount;
    QString FDesk;
};
