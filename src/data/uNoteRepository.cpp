#include "data/uNoteRepository.h"

#include "data/uSyncStore.h"

namespace {

// Appended to every statement that marks a row pending: the new revision and
// the changed fields join the row's unsent ones in the same statement, so an
// upload can never confirm a change it did not carry.
QString pendingWrite(TUploadFields fields) {
    return QStringLiteral("commited=0,rev=rev+1,unsent=coalesce(unsent,0)|%1").arg(fields.bits());
}

QString pendingUpdate(const char* assignments, TUploadFields fields) {
    return QStringLiteral("update notes set %1,%2 where id=?")
        .arg(QLatin1String(assignments), pendingWrite(fields));
}

// The place columns are written only while the note is not docked: a docked
// window's geometry is its strip, not the note's place.
void appendPlace(QString& sql, TSqlParams& p, const NoteRecord& n, const char* separatorAfter) {
    if (n.Dock.Docked)
        return;
    sql += QStringLiteral("form_x=?,form_y=?,form_w=?,form_h=?") + QLatin1String(separatorAfter);
    p << n.Note.FmX << n.Note.FmY << n.Note.FmW << n.Note.FmH;
}

// The look the window shows and every save of it writes: transparency, font
// colour, face, size and weight.
void appendLook(QString& sql, TSqlParams& p, const TNoteItem& i) {
    sql += QStringLiteral("form_trans=?,fontcolor=?,fontname=?,fontsize=?,fontbold=?");
    p << i.FmTrans << i.FontColor << i.FontName << i.FontSize << i.FontBold;
}

// What a save of the edited note writes besides its pending mark: text, place,
// look and paper colour.
void appendEdit(QString& sql, TSqlParams& p, const NoteRecord& n) {
    sql += QStringLiteral("mynote=?,");
    p << n.Note.NNote;
    appendPlace(sql, p, n, ",");
    appendLook(sql, p, n.Note);
    sql += QStringLiteral(",bgcolorindex=?");
    p << n.Note.BGColorIdx;
}

} // namespace

NoteRepository::NoteRepository(TDbConnection& db, QObject* parent)
    : QObject(parent), FWriter(
                           db, [this](const QString& id, TUploadFields fields) { emit changed(id, fields); },
                           [this](const QString& id, const QString& message) { emit failed(id, message); }),
      FSync(FWriter) {}

NoteRepository::~NoteRepository() = default;

bool NoteRepository::writePending(const QString& id, TUploadFields fields, const char* assignments,
                                  const TSqlParams& params) {
    return FWriter.Write(id, fields, pendingUpdate(assignments, fields), params);
}

std::unique_ptr<TTransaction> NoteRepository::BeginBatch() {
    return FWriter.BeginBatch();
}

// ---- reading ----------------------------------------------------------------

std::optional<NoteRecord> NoteRepository::Find(const QString& id) {
    TRowSet r;
    if (!FWriter.Quietly(
            [&] { r = FWriter.Db().Select(QStringLiteral("select * from notes where id=?"), {id}); }) ||
        r.rowCount() == 0)
        return std::nullopt;
    return NoteRecordFromRow(r, 0);
}

void NoteRepository::SetAccount(const QString& signedIn, const QString& desk) {
    FWriter.SetAccount(signedIn, desk);
}

bool NoteRepository::JoinAccount(const QString& account) {
    if (account.isEmpty())
        return true;
    return FWriter.Guarded({}, [&] {
        FWriter.Db().Exec(QStringLiteral("update notes set account=? where coalesce(account,'')=''"),
                          {account});
    });
}

std::optional<QList<NoteRecord>> NoteRepository::loadWhere(const QString& sql) {
    TRowSet r;
    // The desk shows its account's notes and those of none.
    if (!FWriter.Quietly([&] {
            r = FWriter.Db().Select(sql + QStringLiteral(" and coalesce(account,'') in (?, '')"),
                                    {FWriter.Desk()});
        }))
        return std::nullopt;
    QList<NoteRecord> out;
    out.reserve(r.rowCount());
    for (int i = 0; i < r.rowCount(); ++i)
        out.append(NoteRecordFromRow(r, i));
    return out;
}

std::optional<QList<NoteRecord>> NoteRepository::LoadShown() {
    return loadWhere(QString::fromLatin1(NoteStore::kSelectShown));
}

std::optional<QList<NoteRecord>> NoteRepository::LoadHidden() {
    return loadWhere(QStringLiteral("select * from notes where shownote=0"));
}

std::optional<bool> NoteRepository::Exists(const QString& id) {
    TRowSet r;
    if (!FWriter.Quietly(
            [&] { r = FWriter.Db().Select(QStringLiteral("select * from notes where id=?"), {id}); }))
        return std::nullopt;
    return r.rowCount() > 0;
}

bool NoteRepository::OnlyNoteIsBlank() {
    TRowSet r;
    if (!FWriter.Quietly([&] { r = FWriter.Db().Select(QStringLiteral("select mynote from notes")); }))
        return false;
    return r.rowCount() == 1 && r.asText(0, QStringLiteral("mynote")).trimmed().isEmpty();
}

// ---- the note window's writes ---------------------------------------------------

bool NoteRepository::SaveEdit(const NoteRecord& n) {
    QString sql = QStringLiteral("update notes set ");
    TSqlParams p;
    appendEdit(sql, p, n);
    sql += QLatin1Char(',') + pendingWrite({utNote}) + QStringLiteral("  where id=?");
    p << n.Note.NoteID;
    return FWriter.Write(n.Note.NoteID, {utNote}, sql, p);
}

bool NoteRepository::SaveAtSessionEnd(const NoteRecord& n, bool textChanged) {
    QString sql = QStringLiteral("update notes set ");
    TSqlParams p;
    appendEdit(sql, p, n);
    // An edit that was never saved must still go up: it is pending like any other.
    if (textChanged)
        sql += QLatin1Char(',') + pendingWrite({utNote});
    sql += QStringLiteral(" where id=?");
    p << n.Note.NoteID;
    return FWriter.Write(n.Note.NoteID, {}, sql, p);
}

bool NoteRepository::SaveLook(const NoteRecord& n) {
    QString sql = QStringLiteral("Update notes set  ");
    TSqlParams p;
    appendPlace(sql, p, n, ",");
    appendLook(sql, p, n.Note);
    sql += QStringLiteral(" where id=?");
    p << n.Note.NoteID;
    return FWriter.Write(n.Note.NoteID, {}, sql, p);
}

bool NoteRepository::SetTransparency(const QString& id, qint32 alpha) {
    return writePending(id, {utTransparency}, "form_trans=?", {alpha, id});
}

bool NoteRepository::SetFontColor(const QString& id, qint32 color) {
    return writePending(id, {utFontColor}, "fontcolor = ?", {color, id});
}

bool NoteRepository::SetFont(const QString& id, const QString& name, qint32 size, bool bold) {
    return writePending(id, {utFontName, utFontSize, utFontBold}, " fontname=?,fontsize=?,fontbold=?",
                        {name, size, bold ? 1 : 0, id});
}

bool NoteRepository::SetBgColorIndex(const QString& id, qint32 index) {
    return writePending(id, {utBgcolor}, "bgcolorindex = ?", {index, id});
}

bool NoteRepository::SetShowAsList(const QString& id, qint32 style) {
    return writePending(id, {utShowAsList}, "showaslist=?", {style, id});
}

bool NoteRepository::SetTopMost(const QString& id, bool topMost) {
    return writePending(id, {utIsTopMost}, "istopmost = ?", {topMost ? 1 : 0, id});
}

bool NoteRepository::SetAutoHeight(const QString& id, bool autoHeight) {
    return writePending(id, {utAutoHeight}, "autoheight = ?", {autoHeight ? 1 : 0, id});
}

bool NoteRepository::SetReminder(const QString& id, qint32 kind, const QString& v1, const QString& v2,
                                 const QString& v3) {
    return writePending(id, {utAlert}, "alerttype=?, alertvalue1=?, alertvalue2=?, alertvalue3=?",
                        {kind, v1, v2, v3, id});
}

bool NoteRepository::SetPlace(const QString& id, const QRect& g) {
    return FWriter.Write(id, {},
                         QStringLiteral("update notes set form_x=?,form_y=?,form_w=?,form_h=? where  id=?"),
                         {g.x(), g.y(), g.width(), g.height(), id});
}

// ---- docking ------------------------------------------------------------------

bool NoteRepository::Dock(const QString& id, qint32 edge, QPoint strip) {
    return FWriter.Write(
        id, {},
        QStringLiteral("update notes set ishiddenmode=1, hiddenpos=?,hiddenposx=?, hiddenposy=? "
                       "where  id=?"),
        {edge, strip.x(), strip.y(), id});
}

bool NoteRepository::MoveStrip(const QString& id, QPoint strip) {
    return FWriter.Write(id, {}, QStringLiteral("update notes set hiddenposx=?,hiddenposy=? where  id=?"),
                         {strip.x(), strip.y(), id});
}

std::optional<NoteRecord> NoteRepository::Undock(const QString& id, QPoint strip) {
    // The stored place is read before the row is undocked; the undocking does not
    // touch it.
    TRowSet r;
    const bool ok = FWriter.Guarded(id, [&] {
        r = FWriter.Db().Select(QStringLiteral("select * from notes  where  id=?"), {id});
        FWriter.Db().Exec(
            QStringLiteral("update notes set ishiddenmode=0, hiddenpos=0,hiddenposx=?, hiddenposy=? "
                           "where  id=?"),
            {strip.x(), strip.y(), id});
    });
    if (!ok)
        return std::nullopt;
    emit changed(id, {});
    if (r.rowCount() == 0)
        return NoteRecord{};
    return NoteRecordFromRow(r, 0);
}

// ---- deletion and visibility ------------------------------------------------------

std::optional<NoteDeleteOutcome> NoteRepository::Delete(const QString& id) {
    NoteDeleteOutcome outcome = NoteDeleteOutcome::Removed;
    const bool ok = FWriter.Guarded(id, [&] {
        TTransaction t(FWriter.Db());
        const TRowSet r =
            FWriter.Db().Select(QStringLiteral("select count(id) as ncount from notes where id <> ?"), {id});
        // The table never becomes empty through the user: the last note is emptied.
        if (r.asInt(0, QStringLiteral("ncount")) > 0) {
            FWriter.Db().Exec(QStringLiteral("delete from notes where id=?"), {id});
        } else {
            FWriter.Db().Exec(QStringLiteral("update notes set mynote='' where id=?"), {id});
            outcome = NoteDeleteOutcome::Emptied;
        }
        t.Commit();
    });
    if (!ok)
        return std::nullopt;
    emit changed(id, {});
    return outcome;
}

bool NoteRepository::Hide(const QString& id) {
    return FWriter.Write(id, {}, QStringLiteral("update notes set shownote=0 where id=?"), {id});
}

bool NoteRepository::ShowAgain(const QString& id, std::optional<NoteRecord>& shown) {
    shown.reset();
    TRowSet r;
    const bool ok = FWriter.Guarded(id, [&] {
        TTransaction t(FWriter.Db());
        FWriter.Db().Exec(QStringLiteral("Update notes set shownote=1 where id=?"), {id});
        r = FWriter.Db().Select(QStringLiteral("select * from notes where id=?"), {id});
        // The note comes back undocked, and its row says so: a strip at the next
        // start would contradict what the user just saw.
        if (r.rowCount() > 0 && r.asInt(0, QStringLiteral("ishiddenmode")) == 1)
            FWriter.Db().Exec(
                QStringLiteral(
                    "update notes set ishiddenmode=0, hiddenpos=0,hiddenposx=?, hiddenposy=? where  id=?"),
                {r.asInt(0, QStringLiteral("hiddenposx")), r.asInt(0, QStringLiteral("hiddenposy")), id});
        t.Commit();
    });
    if (!ok)
        return false;
    if (r.rowCount() == 0)
        return true;
    emit changed(id, {});
    NoteRecord rec = NoteRecordFromRow(r, 0);
    rec.Note.ShowNote = 1;
    rec.Dock = NoteDock{false, 0, rec.Dock.StripX, rec.Dock.StripY};
    shown = std::move(rec);
    return true;
}

// ---- inserters ----------------------------------------------------------------

bool NoteRepository::InsertFromShell(const QString& id, QPoint place) {
    if (!FWriter.Guarded(id, [&] {
            NoteStore::InsertFromShell(FWriter.Db(), id, place.x(), place.y(), FWriter.Account());
        }))
        return false;
    emit changed(id, {});
    return true;
}

bool NoteRepository::InsertFromNote(const TNoteItem& look, QPoint place) {
    if (!FWriter.Guarded(look.NoteID, [&] {
            NoteStore::InsertFromNote(FWriter.Db(), look, place.x(), place.y(), FWriter.Account());
        }))
        return false;
    emit changed(look.NoteID, {});
    return true;
}
