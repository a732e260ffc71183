// The list of note windows on its own, with a context of its own and no main
// window: which windows it holds, finds and reaches, what it forgets, and the
// windows it makes.

#include "app/uFullScreenWatch.h"
#include "base/uDesktop.h"
#include "data/uNoteRecord.h"
#include "data/uNoteRepository.h"
#include "data/uNoteStore.h"
#include "note/uFmNote.h"
#include "note/uNoteAppearance.h"
#include "note/uNoteManager.h"
#include "note/uNoteTextView.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The program around the manager: a store, and a context whose lookups answer it.
struct TWorld {
    TWorld() {
        const QString path = testenv::freshDir(QStringLiteral("notewindows")) + QStringLiteral("/brisel.mdb");
        NoteStore::CreateFromSchema(path);
        Db = TDbConnection::Open(path);
        UpgradeSchema(*Db);
        Repo = std::make_unique<NoteRepository>(*Db);
        auto context = std::make_shared<TNoteContext>();
        context->Notes = [this] { return Repo.get(); };
        context->Windows = [this] { return Manager.get(); };
        context->IdleAudioControls = [this](QWidget* except) {
            Manager->ForEach(&TFmNote::ResetAudioControls, except);
        };
        Context = context;
        Manager = std::make_unique<TNoteManager>(Context);
    }
    ~TWorld() {
        for (TFmNote* n : Made)
            delete n;
    }

    // A window on the list made from a stored look with this id (kept on top when topMost).
    TFmNote* FromRecord(const QString& id, bool topMost = false) {
        NoteRecord r;
        r.Note.NoteID = id;
        r.Note.NNote = id + QStringLiteral(" text");
        r.Note.FmX = 100;
        r.Note.FmY = 100;
        r.Note.FmW = 220;
        r.Note.FmH = 100;
        r.Note.FmTrans = 200;
        r.Note.FontName = QStringLiteral("Tahoma");
        r.Note.FontSize = 9;
        r.Note.IsTopMost = topMost ? 1 : 0;
        return Keep(Manager->Create(r), id);
    }
    // A window the program made itself with the context (as a docked note's preview is).
    TFmNote* Preview(const QString& id) {
        auto* p = new TFmNote(Context);
        p->SetIsPreviewMode(true);
        NoteRecord look;
        look.Note.NoteID = id;
        p->ShowRecord(look);
        return Keep(p, id + QStringLiteral("/preview"));
    }
    TFmNote* Keep(TFmNote* n, const QString& name) {
        n->setObjectName(name);
        Made.append(n);
        return n;
    }

    // Calls every window but except, recording which were reached, in order.
    void Reach(const QObject* except = nullptr) {
        Manager->ForEach(
            [this](TFmNote& n) {
                Heard.append(n.objectName());
                if (OnReach)
                    OnReach(&n);
            },
            except);
    }
    QStringList Heard;
    std::function<void(TFmNote*)> OnReach;

    std::unique_ptr<TDbConnection> Db;
    std::unique_ptr<NoteRepository> Repo;
    TNoteContextPtr Context;
    std::unique_ptr<TNoteManager> Manager;
    QList<QPointer<TFmNote>> Made;
};

[[nodiscard]] QStringList Names(const QList<TFmNote*>& windows) {
    QStringList out;
    for (const TFmNote* n : windows)
        out.append(n->objectName());
    return out;
}

} // namespace

TEST(NoteWindows, TheListHoldsFindsAndReachesWhatIsThere) {
    struct TCase {
        const char* Name;
        std::function<void(TWorld&)> Make;
        QStringList Listed; // oldest first; also who hears a broadcast
        QString FoundForA;  // the window Find("A") answers, empty for none
    };
    const TCase cases[] = {
        {"made from records",
         [](TWorld& w) {
             w.FromRecord("A");
             w.FromRecord("B");
         },
         {"A", "B"},
         "A"},
        {"hidden and shown alike",
         [](TWorld& w) {
             w.FromRecord("A");
             w.FromRecord("B")->show();
         },
         {"A", "B"},
         "A"},
        {"a preview joins by itself but is never found",
         [](TWorld& w) {
             w.Preview("A");
             w.FromRecord("A");
         },
         {"A/preview", "A"},
         "A"},
        {"a window of no program is not a note of this one",
         [](TWorld& w) {
             w.Keep(new TFmNote, "bare");
             w.FromRecord("B");
         },
         {"B"},
         ""},
        {"a deleted window is forgotten",
         [](TWorld& w) {
             delete w.FromRecord("A");
             w.FromRecord("B");
         },
         {"B"},
         ""},
        {"a window deleted later is forgotten once it is gone",
         [](TWorld& w) {
             w.FromRecord("A")->deleteLater();
             w.FromRecord("B");
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         },
         {"B"},
         ""},
        {"registering twice lists once",
         [](TWorld& w) {
             TFmNote* a = w.FromRecord("A");
             w.Manager->Register(a);
         },
         {"A"},
         "A"},
    };
    for (const TCase& c : cases) {
        TWorld w;
        c.Make(w);
        EXPECT_EQ(Names(w.Manager->Windows()), c.Listed) << c.Name;
        const TFmNote* found = w.Manager->Find(QStringLiteral("A"));
        EXPECT_EQ(found ? found->objectName() : QString(), c.FoundForA) << c.Name;
        w.Reach();
        EXPECT_EQ(w.Heard, c.Listed) << c.Name;
    }
}

TEST(NoteWindows, ACallToEachSkipsAWindowDestroyedBeforeItsTurn) {
    TWorld w;
    TFmNote* a = w.FromRecord("A");
    QPointer<TFmNote> b = w.FromRecord("B");
    w.FromRecord("C");
    w.OnReach = [&](TFmNote* n) {
        if (n == a)
            delete b.data();
    };
    w.Reach();
    EXPECT_EQ(w.Heard, (QStringList{"A", "C"}));
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(Names(w.Manager->Windows()), (QStringList{"A", "C"}));
}

TEST(NoteWindows, ACallToEachSkipsTheExceptedWindowAndThoseMadeDuringIt) {
    TWorld w;
    TFmNote* a = w.FromRecord("A");
    TFmNote* b = w.FromRecord("B");
    w.FromRecord("C");
    // A window made while the others are called waits for the next call.
    w.OnReach = [&](TFmNote* n) {
        if (n == a)
            w.FromRecord("D");
    };
    w.Reach(b);
    EXPECT_EQ(w.Heard, (QStringList{"A", "C"}));
    w.OnReach = nullptr;
    w.Heard.clear();
    w.Reach();
    EXPECT_EQ(w.Heard, (QStringList{"A", "B", "C", "D"}));
}

TEST(NoteWindows, AWindowMadeFromARecordShowsItAndRoutesItsCommands) {
    TWorld w;
    TFmNote* a = w.FromRecord("A");
    EXPECT_EQ(a->NoteId(), QStringLiteral("A"));
    EXPECT_EQ(a->Text().PlainText(), QStringLiteral("A text"));
    EXPECT_EQ(a->geometry(), QRect(100, 100, 220, 100));
    EXPECT_EQ(a->Look().Alpha(), 200);
    EXPECT_FALSE(a->isVisible());

    QList<std::pair<TAppCommand, TFmNote*>> asked;
    QObject::connect(w.Manager.get(), &TNoteManager::CommandRequested, [&](TAppCommand command, TFmNote* n) {
        asked.append({command, n});
    });
    emit a->CommandRequested(TAppCommand::About);
    EXPECT_EQ(asked, (QList<std::pair<TAppCommand, TFmNote*>>{{TAppCommand::About, a}}));
}

TEST(NoteWindows, NewNotesAreStoredAndTakeFreePlaces) {
    SetWorkAreaOverride(QRect(0, 0, 1280, 1024));
    TWorld w;
    TFmNote* first = w.Keep(w.Manager->CreateNew(QStringLiteral("hello")), "first");
    TFmNote* second = w.Keep(w.Manager->CreateNew(QString()), "second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->geometry().intersects(second->geometry()));
    EXPECT_EQ(Names(w.Manager->Windows()), (QStringList{"first", "second"}));
    for (const TFmNote* n : {first, second}) {
        const std::optional<NoteRecord> row = w.Repo->Find(n->NoteId());
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(QPoint(row->Note.FmX, row->Note.FmY), n->geometry().topLeft());
    }
    EXPECT_EQ(first->Text().PlainText(), QStringLiteral("hello"));

    // Without a store nothing is made.
    TNoteManager storeless(std::make_shared<TNoteContext>());
    EXPECT_EQ(storeless.CreateNew(QStringLiteral("x")), nullptr);
    SetWorkAreaOverride(QRect());
}

TEST(NoteWindows, AFullScreenProgramHidesTheNotesKeptOnTopWhileItIsActive) {
    TWorld w;
    TFmNote* top = w.FromRecord("TOP", true);
    TFmNote* plain = w.FromRecord("PLAIN");
    TFmNote* closed = w.FromRecord("CLOSED", true);
    for (TFmNote* n : {top, plain, closed})
        n->show();
    closed->CloseNote(); // the program exits: nothing shows it again
    bool fullScreen = false;
    TFullScreenWatch watch(*w.Manager);
    watch.IsFullScreen = [&] { return fullScreen; };

    fullScreen = true;
    watch.Check();
    EXPECT_FALSE(top->isVisible());
    EXPECT_TRUE(plain->isVisible());
    EXPECT_FALSE(closed->isVisible());
    // Only a change is told: a note the user showed meanwhile stays.
    top->show();
    watch.Check();
    EXPECT_TRUE(top->isVisible());
    top->hide();

    fullScreen = false;
    watch.Check();
    EXPECT_TRUE(top->isVisible());
    EXPECT_TRUE(plain->isVisible());
    EXPECT_FALSE(closed->isVisible());
}
