#include "data/uNoteWriter.h"

#include <utility>

TNoteWriter::TNoteWriter(TDbConnection& db, TChanged changed, TFailed failed)
    : FDb(db), FChanged(std::move(changed)), FFailed(std::move(failed)) {}

void TNoteWriter::SetAccount(const QString& signedIn, const QString& desk) {
    FAccount = signedIn;
    FDesk = desk;
}

std::unique_ptr<TTransaction> TNoteWriter::BeginBatch() const {
    try {
        return std::make_unique<TTransaction>(FDb);
    } catch (const TSqlError&) {
        return nullptr;
    }
}

bool TNoteWriter::Guarded(const QString& id, const std::function<void()>& fn) const {
    try {
        fn();
        return true;
    } catch (const TSqlError& e) {
        FFailed(id, e.text());
        return false;
    }
}

bool TNoteWriter::Quietly(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const TSqlError& e) {
        FLastReadError = e.text();
        return false;
    }
}

bool TNoteWriter::Write(const QString& id, TUploadFields fields, const QString& sql,
                        const TSqlParams& params) const {
    if (!Guarded(id, [&] { FDb.Exec(sql, params); }))
        return false;
    Changed(id, fields);
    return true;
}

void TNoteWriter::Changed(const QString& id, TUploadFields fields) const {
    FChanged(id, fields);
}
