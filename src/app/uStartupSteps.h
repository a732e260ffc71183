#pragma once
// Steps of the start-up that stand on their own: the data folder with its
// templates, the store, the interface language and the external updater.

#include <QLocale>
#include <QString>
#include <memory>

class QTranslator;
class TDbConnection;

// Makes the per-user folder "Zuvo/Note/" under appDataRoot and returns the data
// folder: the program folder below platform version 6, else that folder, with
// the program folder's templates copied in where missing.
[[nodiscard]] QString PrepareDataFolder(const QString& programFolder, const QString& appDataRoot,
                                        int platformMajorVersion);

// The store at path with its schema upgraded; made from the schema when no file
// is there. Throws TSqlError when it cannot be used.
[[nodiscard]] std::unique_ptr<TDbConnection> OpenUpgradedStore(const QString& path);
// What the user is told when the store at path cannot be used, in the language
// the settings file names (read straight from it: the settings are not loaded yet).
[[nodiscard]] QString StoreFailureMessage(const QString& programFolder, const QString& dataFolder,
                                          const QLocale& desktop, const QString& path, const QString& reason);

// Qt's own buttons and dialogs speak the language too, and dates follow it;
// returns the translator installed for it (null when there is none).
[[nodiscard]] std::unique_ptr<QTranslator> UseInterfaceLanguage(const QString& language,
                                                                const QLocale& desktop);

// Starts the external updater of the program folder, if there is one.
void StartUpdater(const QString& programFolder);
