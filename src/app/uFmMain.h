#pragma once
// The hidden main window, the shell: it starts the program, owns the
// process-wide state (settings, folders, store connection, language table,
// colour tables, the tray, the shared player, the sync, the timers) and stops
// it all in order.
// It is never shown.

#include "account/uServiceEnv.h"

#include <QDeadlineTimer>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QTranslator;
class TCommands;
class TDbConnection;
class TFmNote;
struct TNoteContext;
class TLanguageObject;
class TNoteManager;
class TMissedReminderWatch;
class TScreenWatch;
class TSessionState;
class TSettings;
class TSharedPlayer;
class TStoreBackupScheduler;
class TTray;
class NoteRepository;
class SyncController;
class TUploadFields;

struct TFmMainEnv {
    // Folder of the executable, ending with a separator.
    QString ProgramFolder;
    // The per-user application-data root (the folder "Zuvo/Note/" is made inside it).
    QString AppDataRoot;
    // Linux counts as 6 and above: per-user data folder, templates copied.
    int PlatformMajorVersion = 6;
    bool ShowTray = true;
    // Whether a tray host shows the icon now; unset: taken as shown.
    std::function<bool()> TrayHostPresent;
    // The desktop's locale, which a first start takes its language from.
    QLocale DesktopLocale = QLocale::system();
    // Where the shutdown upload goes; empty: NotesApiBase().
    QString ApiBase;
    // The server root when the settings name none; empty: the built-in default.
    // The environment variable ZUVONOTE_SERVER still wins over both.
    QString DefaultServerRoot;
    // Bound on the shutdown upload, so that exit never hangs on a dead network.
    int ShutdownUploadTimeoutMs = 15000;

    [[nodiscard]] static TFmMainEnv Default();
};

class TFmMain : public QWidget {
    Q_OBJECT
public:
    explicit TFmMain(TFmMainEnv env, QWidget* parent = nullptr);
    ~TFmMain() override;

    // The start-up sequence. False (with the reason) when the store cannot be
    // used; the caller reports it and ends the process.
    [[nodiscard]] bool Startup(QString* error);
    // The shutdown sequence; runs once, then ends the event loop.
    void Shutdown();
    // The shutdown that follows ends by then: what it cannot send in time (the
    // last upload, uploads still running) stays pending for the next start.
    void EndBy(QDeadlineTimer deadline) { FExitDeadline = deadline; }

    [[nodiscard]] const QString& ProgramFolderPath() const { return FProgramFolder; }
    [[nodiscard]] const QString& DataFolderPath() const { return FDataFolder; }
    [[nodiscard]] TDbConnection& Db() const { return *FDb; }
    // The notes as the windows read and change them (on the connection above).
    [[nodiscard]] NoteRepository& Repository() const { return *FNotes; }
    [[nodiscard]] TLanguageObject* Language() const { return FLanguage.get(); }
    [[nodiscard]] const QString& LibAVFolder() const { return FLibAVFolder; }
    [[nodiscard]] bool IsShuttingDown() const { return FShuttingDown; }
    [[nodiscard]] TScreenWatch* ScreenWatch() const { return FScreenWatch; }
    [[nodiscard]] TMissedReminderWatch* MissedReminderWatch() const { return FMissedWatch; }
    // What note windows are handed, this run's settings among it; its services
    // fall silent once this window is gone.
    [[nodiscard]] std::shared_ptr<const TNoteContext> NoteContext() const { return FNoteContext; }
    // The note windows.
    [[nodiscard]] TNoteManager& Windows() const { return *FWindows; }
    [[nodiscard]] TTray& Tray() const { return *FTray; }
    [[nodiscard]] TSharedPlayer& Player() const { return *FPlayer; }
    // Sync: workers, push channel and timers (null before the start-up made it).
    [[nodiscard]] SyncController* Sync() const { return FSyncCtl; }

    // One-shot, 100 ms after the start: loads the notes (tmrLoadNotesTimer).
    [[nodiscard]] QTimer* tmrLoadNotes() const { return FLoadNotesTimer; }
    // One-shot, 5 s after the start: starts the external updater.
    [[nodiscard]] QTimer* tmrAppUpdate() const { return FAppUpdateTimer; }
    // Loads the shown notes into windows, then the first download.
    void tmrLoadNotesTimer();

    // What the account and service windows are handed.
    [[nodiscard]] TServiceEnv ServiceEnv();
    // A sign-in succeeded (the account is stored): the full download, the push
    // channel and the download page follow.
    void SignedIn();
    // The account was forgotten: the push channel closes without a logout packet.
    void SignedOut();
    // Sign-out was confirmed: the account's pending rows go up with its credentials.
    void SigningOut();
    // The download page for the mobile app, in a window of its own that closing hides.
    void ShowDownloadPage();
    // The server refused the stored credentials (what WM_LOGINFAILED, WM_USER + 150,
    // said): the sign-in dialog, unless the program is on its way out. A sync
    // worker waits on this thread until it returns.
    void CredentialsRefused();

    // Starts a full download of the notes; one asked for while one runs follows it.
    void GetNotesFromSrv();

    // Says once per installation, when no tray host has appeared a while after
    // the start, where the tray's commands are.
    void TellTrayMissing();

signals:
    void ShutdownFinished();
    // An upload of one note (or of all pending ones) was asked for.
    void UploadRequested(const QString& noteId, quint16 fields, bool notify);
    // The deletion of one note on the server was asked for.
    void DeleteRequested(const QString& noteId);
    // An upload worker ended and uploadCount rows were stored (the push notice,
    // if any, has gone out already).
    void UploadFinished(const QString& noteId, int uploadCount, bool notify);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void StartSyncWorkers();
    void StartAdWorker();
    void NoteRowChanged(const QString& id, TUploadFields fields);
    void NoteWriteFailed(const QString& id, const QString& message);
    [[nodiscard]] std::shared_ptr<TNoteContext> BuildNoteContext();

    TFmMainEnv FEnv;
    // Shared with the note context, which windows may hold after this window is gone.
    std::shared_ptr<TSettings> FSettings;
    std::shared_ptr<TSessionState> FSession;
    QString FProgramFolder;
    QString FDataFolder;
    QString FLibAVFolder;
    std::unique_ptr<TDbConnection> FDb;
    std::unique_ptr<NoteRepository> FNotes;
    std::unique_ptr<TLanguageObject> FLanguage;
    std::unique_ptr<QTranslator> FQtTranslator;
    TStoreBackupScheduler* FBackups = nullptr;
    TScreenWatch* FScreenWatch = nullptr;
    TMissedReminderWatch* FMissedWatch = nullptr;
    QList<qint32> FNoteTitleColors;
    QList<qint32> FNoteBodyColors;
    QPointer<QWidget> FQrcodeDl;
    SyncController* FSyncCtl = nullptr;
    QTimer* FLoadNotesTimer = nullptr;
    QTimer* FAppUpdateTimer = nullptr;
    TTray* FTray = nullptr;
    TSharedPlayer* FPlayer = nullptr;
    std::unique_ptr<TCommands> FCommands;
    bool FStarted = false;
    bool FShuttingDown = false;
    QDeadlineTimer FExitDeadline{QDeadlineTimer::Forever};
    std::shared_ptr<TNoteContext> FNoteContext;
    TNoteManager* FWindows = nullptr;
};

// The one main window of the process (null before it is created and after it is gone).
[[nodiscard]] TFmMain* FmMain();
