#include "app/uStartupSteps.h"

#include "data/uNoteStore.h"
#include "data/uStoreBackup.h"
#include "lang/uInterfaceLanguage.h"
#include "lang/uLanguageObject.h"
#include "platform/uPrivateFiles.h"
#include "shared/uIniFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QTranslator>

namespace {

QString withSeparator(QString path) {
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

QString PrepareDataFolder(const QString& programFolder, const QString& appDataRoot,
                          int platformMajorVersion) {
    QString dataFolder = withSeparator(appDataRoot) + QStringLiteral("Zuvo/Note/");
    // Closed to other users: it holds the password digest and every note.
    (void)PrivateFiles::MakeFolder(dataFolder); // failure is not reported: the store open says what is wrong
    if (platformMajorVersion < 6)
        return programFolder;
    const QString db = dataFolder + QStringLiteral("brisel.mdb");
    if (!QFileInfo::exists(db))
        QFile::copy(programFolder + QStringLiteral("brisel.mdb"), db);
    const QString ini = dataFolder + QStringLiteral("config.ini");
    if (!QFileInfo::exists(ini)) {
        const QString templ = programFolder + QStringLiteral("config.ini");
        // Copied, never moved: the program folder is the installer's (or the portable
        // copy's owner's), and every user of it starts from the same template.
        if (QFile::copy(templ, ini))
            QFile::setPermissions(ini, QFile::permissions(ini) | QFileDevice::WriteOwner);
    }
    // Copies of the templates, and what an older run left readable by everyone.
    for (const char* name : {"config.ini", "brisel.mdb", "brisel.mdb-wal", "brisel.mdb-shm"})
        PrivateFiles::Close(dataFolder + QLatin1String(name));
    return dataFolder;
}

std::unique_ptr<TDbConnection> OpenUpgradedStore(const QString& path) {
    if (!QFileInfo::exists(path)) {
        // Neither folder had a database: make one from the template's schema.
        NoteStore::CreateFromSchema(path);
        PrivateFiles::Close(path);
    } else if (!(QFile::permissions(path) & QFileDevice::WriteOwner)) {
        // A template copied from a read-only program folder keeps its mode.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    }
    std::unique_ptr<TDbConnection> db = NoteStore::Open(path);
    UpgradeSchema(*db);
    return db;
}

QString StoreFailureMessage(const QString& programFolder, const QString& dataFolder, const QLocale& desktop,
                            const QString& path, const QString& reason) {
    QString language = TIniFile(dataFolder + QStringLiteral("config.ini"))
                           .ReadString(QStringLiteral("config"), QStringLiteral("Language"), QString());
    if (language.isEmpty())
        language = InterfaceLanguage::ForLocale(desktop);
    TLanguageObject lang;
    if (!lang.LoadFromFile(TLanguageObject::LanguageFilePath(programFolder, language))) {
        const TIniFile none;
        lang.LoadSettings(&none);
    }
    return StoreBackup::DamagedStoreMessage(lang, path, reason,
                                            StoreBackup::NewestBackup(StoreBackup::BackupFolder(dataFolder)));
}

std::unique_ptr<QTranslator> UseInterfaceLanguage(const QString& language, const QLocale& desktop) {
    const QLocale locale = InterfaceLanguage::LocaleFor(language, desktop);
    InterfaceLanguage::SetCurrent(locale);
    QLocale::setDefault(locale);
    const QString qtName = InterfaceLanguage::QtTranslationName(language);
    if (qtName.isEmpty())
        return nullptr;
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(qtName, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator.get()))
        return translator;
    return nullptr;
}

void StartUpdater(const QString& programFolder) {
    const QString updater = programFolder + QStringLiteral("update");
    const QFileInfo fi(updater);
    if (!fi.isFile() || !fi.isExecutable())
        return;
    // The quote characters are part of the argument; the result is not examined.
    (void)QProcess::startDetached(updater, {QStringLiteral("\"Zuvo Note\"")}, programFolder);
}
