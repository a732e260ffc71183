#include "app/uImportNotes.h"

#include "base/uNoteContext.h"
#include "base/uWindows.h"
#include "data/uNoteImport.h"
#include "data/uNoteRepository.h"
#include "lang/uLanguageObject.h"
#include "note/uFmNote.h"
#include "note/uNoteManager.h"

#include <QDir>
#include <QFileDialog>
#include <QUuid>

namespace {

// A long list of unreadable files would push the box off the screen.
constexpr int kListedUnreadable = 10;

QString fill(QString text, const QString& value) {
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    return at < 0 ? text : text.replace(at, 2, value);
}

} // namespace

TImportOutcome ImportNotes(TNoteManager& windows, const TNoteContext& context, const QString& path) {
    const TImportScan scan = NoteImport::Scan(path);
    TImportOutcome outcome;
    outcome.Unreadable = scan.Unreadable;
    NoteRepository* notes = NotesOf(context);
    const QList<qint32>* colors = context.BodyColors ? context.BodyColors() : nullptr;
    if (!notes || !colors)
        return outcome;
    const QMetaObject::Connection failures =
        QObject::connect(notes, &NoteRepository::failed, [&outcome](const QString&, const QString& message) {
            outcome.StoreError = message;
        });
    for (const TImportedNote& note : scan.Notes) {
        TNoteItem item = NoteImport::ToNoteItem(
            note, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), *colors);
        const QPoint place = windows.NewNotePos(item.FmW, item.FmH);
        item.FmX = place.x();
        item.FmY = place.y();
        if (!notes->InsertFromNote(item, place))
            break;
        // Shown whatever the desktop setting says, as a note just made is: the user asked for these.
        windows.CreateDownloaded(item)->show();
        ++outcome.Imported;
    }
    QObject::disconnect(failures);
    return outcome;
}

QString ImportReport(const TLanguageObject& l, const TImportOutcome& outcome, const QString& path) {
    QString text = outcome.Imported > 0 ? fill(l.FmImporthintImported(), QString::number(outcome.Imported))
                                        : fill(l.FmImporthintNothingFound(), QDir::toNativeSeparators(path));
    if (!outcome.StoreError.isEmpty())
        text += QStringLiteral("\n\n") + outcome.StoreError;
    if (!outcome.Unreadable.isEmpty()) {
        QStringList shown = outcome.Unreadable.mid(0, kListedUnreadable);
        if (outcome.Unreadable.size() > kListedUnreadable)
            shown.append(QStringLiteral("…"));
        text += QStringLiteral("\n\n") +
                fill(l.FmImporthintUnreadable(), QLatin1Char('\n') + shown.join(QLatin1Char('\n')));
    }
    return text;
}

void ImportNotesAndReport(TNoteManager& windows, const TNoteContext& context, const QString& path) {
    const TImportOutcome outcome = ImportNotes(windows, context, path);
    const TLanguageObject& l = LanguageOf(context);
    const bool failed = outcome.Imported == 0 || !outcome.StoreError.isEmpty();
    MessageBoxW(nullptr, ImportReport(l, outcome, path),
                failed ? l.Otherstitle_dlgerror() : l.Otherstitle_dlginformation(),
                MB_OK | (failed ? MB_ICONWARNING : MB_ICONINFORMATION));
}

void actImportNotesExecute(TNoteManager& windows, const TNoteContext& context) {
    const QString folder = QFileDialog::getExistingDirectory(
        nullptr, LanguageOf(context).FmImportdlgSelect_Caption(), QDir::homePath());
    if (!folder.isEmpty())
        ImportNotesAndReport(windows, context, folder);
}
