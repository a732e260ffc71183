#include "app/uFmMain.h"

#include "account/gui/uFmQrcodeDl.h"
#include "app/uCommands.h"
#include "app/uDeskAccount.h"
#include "app/uMissedReminderWatch.h"
#include "app/uScreenWatch.h"
#include "app/uSharedPlayer.h"
#include "app/uStartupSteps.h"
#include "app/uTray.h"
#include "base/uDesktop.h"
#include "base/uNoteContext.h"
#include "base/uStoreError.h"
#include "base/uWindows.h"
#include "data/uColors.h"
#include "data/uFileVersion.h"
#include "data/uNoteRepository.h"
#include "data/uNoteStore.h"
#include "data/uStoreBackup.h"
#include "extras/uZuvoAds.h"
#include "lang/uInterfaceLanguage.h"
#include "lang/uLanguageObject.h"
#include "net/uEndpoints.h"
#include "note/uFmNote.h"
#include "note/uNoteAdLine.h"
#include "note/uNoteDeletion.h"
#include "note/uNoteDocking.h"
#include "note/uNoteEditing.h"
#include "note/uNoteManager.h"
#include "note/uNoteReminder.h"
#include "note/uNoteUpdating.h"
#include "platform/uAnsi.h"
#include "platform/uSpecialFolders.h"
#include "reminders/gui/uFmAlertWindow.h"
#include "settings/uSessionState.h"
#include "settings/uSettings.h"
#include "shared/uIniFile.h"
#include "shared/uUrlEncoding.h"
#include "sync/uShutdownUpload.h"
#include "sync/uSyncController.h"
#include "sync/uSyncWorkers.h"
#include "sync/uUploadTable.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QUuid>

namespace {

TFmMain* gFmMain = nullptr;

constexpr int kTrayHostWaitMs = 10000;

// Once the notes are saved for the exit, input still queued (a paste typed just
// before a termination signal, say) would change a note only to be lost.
class TExitInputFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }
};

QString withSeparator(QString path) {
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

TFmMain* FmMain() {
    return gFmMain;
}

TFmMainEnv TFmMainEnv::Default() {
    TFmMainEnv env;
    env.TrayHostPresent = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    env.ProgramFolder = withSeparator(QCoreApplication::applicationDirPath());
    env.AppDataRoot = GetSpecialFolder(CSIDL_APPDATA);
    return env;
}

TFmMain::TFmMain(TFmMainEnv env, QWidget* parent)
    : QWidget(parent), FEnv(std::move(env)), FSettings(std::make_shared<TSettings>()),
      FSession(std::make_shared<TSessionState>()) {
    gFmMain = this;
    setWindowTitle(QStringLiteral("Zuvo Note Main"));

    FTray = new TTray(FSettings->Options(), FEnv.TrayHostPresent, this);

    FLoadNotesTimer = new QTimer(this);
    FLoadNotesTimer->setSingleShot(true);
    FLoadNotesTimer->setInterval(100);
    connect(FLoadNotesTimer, &QTimer::timeout, this, &TFmMain::tmrLoadNotesTimer);
    FAppUpdateTimer = new QTimer(this);
    FAppUpdateTimer->setSingleShot(true);
    FAppUpdateTimer->setInterval(5000);
    connect(FAppUpdateTimer, &QTimer::timeout, this, [this] {
        FAppUpdateTimer->stop();
        StartUpdater(FProgramFolder);
    });

    QPointer<TFmMain> self(this);
    FPlayer = new TSharedPlayer(
        [self]() -> const TLanguageObject* { return self ? self->Language() : nullptr; }, this);
    FNoteContext = BuildNoteContext();
    FWindows = new TNoteManager(FNoteContext, this);
    FCommands =
        std::make_unique<TCommands>(*this, *FWindows, *FTray, FNoteContext, [this] { return ServiceEnv(); });
    connect(FTray, &TTray::CommandRequested, this, [this](TAppCommand c) { FCommands->Run(c); });
    connect(FWindows, &TNoteManager::CommandRequested, this,
            [this](TAppCommand c, TFmNote* note) { FCommands->Run(c, note); });
}

namespace {

// A note-window service as a window may call it: once the shell is gone it does nothing.
template <typename F> auto guarded(const QPointer<TFmMain>& self, F service) {
    return [self, service](auto&&... a) {
        if (self)
            service(*self, std::forward<decltype(a)>(a)...);
    };
}

} // namespace

std::shared_ptr<TNoteContext> TFmMain::BuildNoteContext() {
    auto context = std::make_shared<TNoteContext>();
    context->Settings = FSettings;
    context->Session = FSession;
    QPointer<TFmMain> self(this);
    context->Notes = [self]() -> NoteRepository* { return self ? self->FNotes.get() : nullptr; };
    context->Language = [self]() -> const TLanguageObject* { return self ? self->Language() : nullptr; };
    context->TitleColors = [self]() -> const QList<qint32>* {
        return self ? &self->FNoteTitleColors : nullptr;
    };
    context->BodyColors = [self]() -> const QList<qint32>* {
        return self ? &self->FNoteBodyColors : nullptr;
    };
    context->DataFolder = [self] { return self ? self->DataFolderPath() : QString(); };
    context->ProgramFolder = [self] { return self ? self->ProgramFolderPath() : QString(); };
    context->SharedPlayer = [self]() -> TAudioPlayer* { return self ? self->FPlayer->FFPlayer1() : nullptr; };
    context->Windows = [self]() -> TNoteManager* { return self ? self->FWindows : nullptr; };
    context->NewNotePos = [self](int w, int h) { return self ? self->FWindows->NewNotePos(w, h) : QPoint(); };
    context->TryDock = [self](TFmNote* n) { return self && n->Docking().DockAtEdge(); };
    context->AdoptNote = guarded(self, [](TFmMain& m, TFmNote* n) {
        m.FWindows->Register(n);
        m.FWindows->Adopt(n);
    });
    context->RefreshNote = guarded(self, [](TFmMain& m, TFmNote* note) {
        QPointer<TFmNote> guard(note);
        const auto done = [guard] {
            if (guard)
                guard->Editing().RefreshDone();
        };
        if (!m.FSyncCtl || m.FShuttingDown) {
            QTimer::singleShot(0, &m, done);
            return;
        }
        m.FSyncCtl->RefreshNote(note->NoteId(), done);
    });
    context->DockedMoved = guarded(self, [](TFmMain&, TFmNote* n) { n->Docking().DragEnded(); });
    context->CheckExists = guarded(self, [](TFmMain&, TFmNote* n) { TNoteDeletion::CheckExists(n); });
    context->ApplyReminder = [self](TFmNote* n, int type, const QString& v1, const QString& v2,
                                    const QString& v3) {
        if (self)
            ApplyNoteReminder(n, type, v1, v2, v3);
    };
    context->Tick = guarded(self, [](TFmMain&, TFmNote* n) { CheckNoteReminder(n); });
    context->DeleteOnServer =
        guarded(self, [](TFmMain& m, const QString& id) { emit m.DeleteRequested(id); });
    context->DownloadAll = guarded(self, [](TFmMain& m) { m.GetNotesFromSrv(); });
    context->Quit = [self] {
        if (self)
            self->close();
    };
    context->FollowPlayback = [self](QProgressBar* bar, QLabel* image, QLabel* label,
                                     QAbstractButton* button) {
        if (self)
            self->FPlayer->Follow(bar, image, label, button);
    };
    context->ShowNoteAgain = [self](const NoteRecord& row) {
        if (!self)
            return;
        auto* n = new TFmNote(self->FNoteContext);
        self->FWindows->ApplyRecord(n, row, false);
        n->Ad().SetShows(true);
        self->FWindows->Register(n);
        self->FWindows->Adopt(n);
        n->show();
    };
    context->IdleAudioControls = guarded(
        self, [](TFmMain& m, QWidget* except) { m.FWindows->ForEach(&TFmNote::ResetAudioControls, except); });
    context->TrayMissing = [self] { return self && self->FTray->TrayMissing(); };
    context->NotesShownChanged = guarded(self, [](TFmMain& m, bool shown) {
        m.FWindows->ShowAll(shown);
        // The tray's own check mark must not tell another story.
        m.FTray->SetNotesShown(shown);
    });
    return context;
}

TFmMain::~TFmMain() {
    // Runs still going may call back into this window; they end while it is whole.
    if (FSyncCtl)
        FSyncCtl->StopRuns();
    if (gFmMain == this)
        gFmMain = nullptr;
    if (FQtTranslator)
        QCoreApplication::removeTranslator(FQtTranslator.get());
    InterfaceLanguage::ResetCurrent();
    QLocale::setDefault(QLocale::system());
    FSettings->SetInterfaceLanguage(QString());
    // Windows still holding the context find it empty from here on, but for
    // the settings and the state they share, which live on with them.
    TNoteContext after;
    after.Settings = FSettings;
    after.Session = FSession;
    *FNoteContext = std::move(after);
}

bool TFmMain::Startup(QString* error) {
    // 1. The program folder.
    FProgramFolder = withSeparator(FEnv.ProgramFolder);

    // 2. The push channel starts unconnected, aimed at the default server (the
    //    sync controller, made once the data folder is known).

    // 3. The tray icon and its hint. (4: the hand cursor is the platform's own.)
    if (FEnv.ShowTray)
        FTray->ShowIcon();

    // 5.-6. The data folder, with the templates on first start.
    FDataFolder = PrepareDataFolder(FProgramFolder, FEnv.AppDataRoot, FEnv.PlatformMajorVersion);
    const QString config = FDataFolder + QStringLiteral("config.ini");

    // 7. The note colour tables.
    FNoteTitleColors.clear();
    FNoteBodyColors.clear();
    for (int i = 0; i < 7; ++i) {
        FNoteTitleColors.append(HexToColor(QString::fromLatin1(NotePaletteText(i))));
        FNoteBodyColors.append(HexToColor(QString::fromLatin1(NotePaletteText(i))));
    }

    // 8.-9. The store and its schema upgrade.
    const QString store = FDataFolder + QStringLiteral("brisel.mdb");
    try {
        FDb = OpenUpgradedStore(store);
        FNotes = std::make_unique<NoteRepository>(*FDb);
    } catch (const TSqlError& e) {
        FNotes.reset();
        FDb.reset();
        if (error)
            *error = StoreFailureMessage(FProgramFolder, FDataFolder, FEnv.DesktopLocale, store, e.text());
        return false;
    }
    connect(FNotes.get(), &NoteRepository::changed, this, &TFmMain::NoteRowChanged);
    connect(FNotes.get(), &NoteRepository::failed, this, &TFmMain::NoteWriteFailed);

    // Daily copies of the store, made off this thread.
    FBackups = new TStoreBackupScheduler(FDb->path(), StoreBackup::BackupFolder(FDataFolder), this);
    FBackups->Start();
    // Once the notes are on screen: none left where no screen shows it, and the
    // reminders missed since the last run listed.
    FScreenWatch = new TScreenWatch(*FNotes, *FWindows, this);
    FMissedWatch = new TMissedReminderWatch(config, FNoteContext, *FWindows, this);
    connect(
        FLoadNotesTimer, &QTimer::timeout, this,
        [this] {
            FScreenWatch->FitAll();
            FMissedWatch->CheckSinceLastRun();
        },
        Qt::QueuedConnection);

    // 10.-11. The settings.
    FSettings->Load(config);
    TNoteOptions& options = FSettings->Options();
    FTray->SetNotesShown(options.FGeneralShowNotesOnDesk);
    {
        const TIniFile ini(config);
        // A first start speaks the desktop's language; from then on the stored one counts.
        if (ini.ReadString(QStringLiteral("config"), QStringLiteral("Language"), QString()).isEmpty())
            options.FconfigLanguage = InterfaceLanguage::ForLocale(FEnv.DesktopLocale);
        SetServerRoot(
            ini.ReadString(QStringLiteral("config"), QStringLiteral("Server"), FEnv.DefaultServerRoot));
        SetServerCAFile(ini.ReadString(QStringLiteral("config"), QStringLiteral("ServerCA"), QString()));
    }
    StartSyncWorkers();
    // Whose notes are shown: the signed-in account's (those made while nobody
    // was signed in join it), or the last one's.
    (void)ApplyDeskAccount(options, *FDb, *FNotes);

    // 12. The signed-in user's number for the push channel.
    bool ok = false;
    const qint32 uid = options.FconfigUserID.toInt(&ok);
    FSettings->SetPushUserId(ok ? uid : 0);

    // 13. This installation's identity, made once and saved before any worker starts.
    if (options.FconfigPcID.isEmpty()) {
        {
            std::lock_guard l(FSettings->AccountLock());
            options.FconfigPcID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        }
        (void)options.SaveToFile(config);
    }

    // 14. The basic-information task (it opens the push channel when done).
    FSyncCtl->Start(!options.FconfigUserID.isEmpty());

    // 15. No upload runs yet: the sync controller made above counts from 0.

    // 16. The language table; a missing file leaves every text empty.
    FLanguage = std::make_unique<TLanguageObject>();
    FSettings->SetInterfaceLanguage(options.FconfigLanguage);
    const QString lng = TLanguageObject::LanguageFilePath(FProgramFolder, options.FconfigLanguage);
    if (QFileInfo::exists(lng))
        FLanguage->LoadFromFile(lng);
    FQtTranslator = UseInterfaceLanguage(options.FconfigLanguage, FEnv.DesktopLocale);

    // 17. The advertisement worker.
    StartAdWorker();

    // 18. The periodic upload's interval is the controller's own.

    // 19. The tray's captions (the main window's own WM_UPDATELANGUAGE, WM_USER + 70).
    FTray->UpdateLanguage(*FLanguage);

    // 20. Decoders are linked in; a LibAV folder is only remembered.
    const QString libav = FProgramFolder + QStringLiteral("LibAV");
    FLibAVFolder = QFileInfo(libav).isDir() ? libav : QString();

    FLoadNotesTimer->start();
    FAppUpdateTimer->start();
    // A panel started with the session may come up after this program: give it time.
    QTimer::singleShot(kTrayHostWaitMs, this, &TFmMain::TellTrayMissing);
    FStarted = true;
    return true;
}

void TFmMain::CredentialsRefused() {
    // On the way out nobody is there to sign in: what was refused stays pending.
    if (FShuttingDown)
        return;
    // The worker that reported it waits until the dialog is closed.
    FCommands->Run(TAppCommand::Login);
}

void TFmMain::TellTrayMissing() {
    if (!FShuttingDown)
        FTray->TellTrayMissing(FDataFolder + QStringLiteral("config.ini"), LanguageOrEmpty(FLanguage.get()));
}

void TFmMain::StartSyncWorkers() {
    SyncController::THooks hooks;
    // Each runs here while a worker waits for it.
    hooks.LoginFailed = [this] { CredentialsRefused(); };
    hooks.NewNote = [this](const TNoteItem& n) { (void)FWindows->CreateDownloaded(n); };
    hooks.NoteEditing = [this] { return FSession->NoteEditing(); };
    FSyncCtl = new SyncController(FDataFolder + QStringLiteral("brisel.mdb"),
                                  FDataFolder + QStringLiteral("audio/"), *FSettings, std::move(hooks), this);
    connect(FSyncCtl, &SyncController::DownloadBegins, this,
            [this] { FWindows->ForEach([](TFmNote& n) { n.Updating().Begin(); }); });
    connect(FSyncCtl, &SyncController::DownloadEnded, this,
            [this] { FWindows->ForEach([](TFmNote& n) { n.Updating().End(); }); });
    // Each window hears only of its own note.
    connect(FSyncCtl, &SyncController::NoteRemoved, this, [this](const QString& id) {
        if (TFmNote* n = FWindows->Find(id))
            n->CheckNoteExists();
    });
    connect(FSyncCtl, &SyncController::NotesChanged, this, [this](const QStringList& ids) {
        for (const QString& id : ids)
            if (TFmNote* n = FWindows->Find(id))
                n->ReloadNote();
    });
    connect(FSyncCtl, &SyncController::UploadFinished, this,
            [this](const QString& id, int uploadCount, bool notify) {
                if (uploadCount > 0 && !id.isEmpty())
                    if (TFmNote* n = FWindows->Find(id))
                        n->Updating().ClearRefused();
                emit UploadFinished(id, uploadCount, notify);
            });
    connect(FSyncCtl, &SyncController::RowTooLarge, this, [this](const QString& id) {
        if (TFmNote* n = FWindows->Find(id))
            n->Updating().ShowRefused();
    });
    connect(this, &TFmMain::UploadRequested, FSyncCtl,
            [this](const QString& id, quint16 fields, bool notify) {
                FSyncCtl->RequestUpload(id, TUploadFields::fromBits(fields), notify);
            });
    connect(this, &TFmMain::DeleteRequested, FSyncCtl, [this](const QString& id) {
        if (FNotes && FNotes->Sync().QueueServerDeletion(id))
            FSyncCtl->RequestDelete(id);
    });
}

void TFmMain::StartAdWorker() {
    TFmAlertWindow::AdListProvider = [] { return AdList(); };
    ::StartAdWorker(this,
                    AdRequest(GetSystemDefaultLangID(), UrlEncode(QByteArrayLiteral("Zuvo Note")),
                              UrlEncode((QStringLiteral("v") + GetAppVersion()).toUtf8())),
                    [this] { FWindows->ForEach([](TFmNote& n) { n.Ad().Update(); }); });
}

void TFmMain::closeEvent(QCloseEvent* e) {
    e->accept();
    Shutdown();
}

void TFmMain::Shutdown() {
    if (FShuttingDown)
        return;
    FShuttingDown = true;
    qApp->installEventFilter(new TExitInputFilter(this));
    FLoadNotesTimer->stop();
    FAppUpdateTimer->stop();

    if (FStarted) {
        TNoteOptions& options = FSettings->Options();
        // 1. The settings (written beside the file and renamed: never half-written).
        (void)options.SaveToFile(FDataFolder + QStringLiteral("config.ini"));
        FMissedWatch->RecordNow();

        // 2. Every note hides and saves its look and place, in one transaction: one
        //    disk flush for all notes instead of one each.
        FWindows->HideAndSaveAll();

        // 3. Running uploads finish first; their completion handlers need the loop.
        //    Their pauses between attempts end now: what they could not send is
        //    still pending and goes with the last upload below.
        if (FSyncCtl)
            FSyncCtl->StopRuns();
        while (FSyncCtl && FSyncCtl->Workers()->Runs().RunningUploads() > 0 && !FExitDeadline.hasExpired()) {
            QThread::msleep(10);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }

        // 4. The last upload of pending notes.
        if (FNotes) {
            TShutdownUploadOptions how;
            how.ApiBase = FEnv.ApiBase.isEmpty() ? NotesApiBase() : FEnv.ApiBase;
            how.TimeoutMs = FExitDeadline.isForever()
                                ? FEnv.ShutdownUploadTimeoutMs
                                : int(qBound<qint64>(0, FExitDeadline.remainingTime(),
                                                     qint64(FEnv.ShutdownUploadTimeoutMs)));
            how.MaxUploadBytes = FSyncCtl ? FSyncCtl->MaxUploadBytes() : 0;
            (void)ShutdownUpload(*FNotes, options, how);
        }

        // 5.-6.
        FLanguage.reset();
        if (FSyncCtl)
            FSyncCtl->CloseChannel();
    }
    if (FBackups)
        FBackups->Wait();
    FNotes.reset();
    FDb.reset();
    emit ShutdownFinished();
    QCoreApplication::quit();
}

void TFmMain::tmrLoadNotesTimer() {
    FLoadNotesTimer->stop();
    const QList<NoteRecord> rows = FNotes->LoadShown().value_or(QList<NoteRecord>{});
    const int count = FWindows->CreateAll(rows, FSettings->Options().FGeneralShowNotesOnDesk);
    GetNotesFromSrv();
    if (count == 0)
        (void)FWindows->CreateNew(FLanguage ? FLanguage->FmNoteblankNoteHint() : QString());
}

// ---- what the notes ask of the shell --------------------------------------------------

void TFmMain::NoteRowChanged(const QString& id, TUploadFields fields) {
    const TUploadRule rule = UploadRuleFor(fields);
    if (rule.Upload)
        emit UploadRequested(id, fields.bits(), rule.Notify);
}

void TFmMain::NoteWriteFailed(const QString& id, const QString& message) {
    // At exit nobody is left to read a box; the notes keep what the store last took.
    if (FShuttingDown)
        return;
    QWidget* owner = FWindows->Find(id);
    ShowStoreError(owner ? owner : QApplication::activeWindow(), LanguageOrEmpty(FLanguage.get()), message);
}

void TFmMain::GetNotesFromSrv() {
    if (FSyncCtl && !FShuttingDown)
        FSyncCtl->RequestFullDownload();
}

TServiceEnv TFmMain::ServiceEnv() {
    TServiceEnv env;
    env.Language = &LanguageOrEmpty(FLanguage.get());
    env.Options = &FSettings->Options();
    env.AccountLock = &FSettings->AccountLock();
    if (!FDataFolder.isEmpty())
        env.ConfigFile = FDataFolder + QStringLiteral("config.ini");
    env.PushUserId = &FSettings->PushUserIdCell();
    env.OpenUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    QPointer<TFmMain> self(this);
    env.SignedIn = [self] {
        if (self)
            self->SignedIn();
    };
    env.SignedOut = [self] {
        if (self)
            self->SignedOut();
    };
    env.SigningOut = [self] {
        if (self)
            self->SigningOut();
    };
    env.ShowDownloadPage = [self] {
        if (self)
            self->ShowDownloadPage();
    };
    return env;
}

void TFmMain::SignedIn() {
    if (ApplyDeskAccount(FSettings->Options(), *FDb, *FNotes))
        ShowDeskAccountNotes(FSettings->Options(), *FNotes, *FWindows);
    if (FSyncCtl)
        FSyncCtl->SignedIn();
    ShowDownloadPage();
}

void TFmMain::SigningOut() {
    if (FSyncCtl)
        FSyncCtl->SigningOut();
}

void TFmMain::SignedOut() {
    // The desktop keeps this account's notes; new ones belong to nobody.
    (void)ApplyDeskAccount(FSettings->Options(), *FDb, *FNotes);
    if (FSyncCtl)
        FSyncCtl->SignedOut();
}

void TFmMain::ShowDownloadPage() {
    // Each sign-in makes a new page; the one before goes.
    if (FQrcodeDl)
        FQrcodeDl->deleteLater();
    auto* page = new TFmQrcodeDl(ServiceEnv(), this);
    FQrcodeDl = page;
    // A server with nothing to offer for phones shows no window at all.
    page->ShowWhenPageHasContent();
}
