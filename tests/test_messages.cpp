// A worker blocking until the window ran its call (or went), bounded hand-overs,
// and message boxes answered by tests.

#include "base/uWindows.h"
#include "platform/uBlockingCall.h"
#include "platform/uThreadHandOver.h"

#include <QApplication>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

// A worker that hands the user-interface thread a call and waits for it.
TEST(HandOver, AWorkerWaitsUntilTheWindowRanTheCallOnTheUiThread) {
    QWidget window;
    std::atomic<QThread*> ranOn{nullptr};
    std::atomic<bool> returned{false};
    QThread* worker = QThread::create([&] {
        RunOnThreadOfAndWait(&window, [&] { ranOn = QThread::currentThread(); });
        returned = true;
    });
    worker->start();
    // The worker is blocked until this thread turns its event loop.
    EXPECT_FALSE(worker->wait(200));
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(QTest::qWaitFor([&] { return worker->isFinished(); }, 5000));
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(ranOn.load(), QApplication::instance()->thread());
    delete worker;
}

TEST(HandOver, AWindowDestroyedBeforeItsTurnReleasesTheWorker) {
    auto* window = new QWidget;
    std::atomic<bool> ran{false};
    QThread* worker = QThread::create([&] { RunOnThreadOfAndWait(window, [&] { ran = true; }); });
    worker->start();
    QThread::msleep(100);
    delete window;
    EXPECT_TRUE(QTest::qWaitFor([&] { return worker->isFinished(); }, 5000));
    EXPECT_FALSE(ran.load());
    delete worker;
}

TEST(Messages, MessageBoxesCanBeAnsweredByTests) {
    QString seenText;
    unsigned seenType = 0;
    const TMessageBoxHandler old =
        SetMessageBoxHandler([&](QWidget*, const QString& text, const QString&, unsigned t) {
            seenText = text;
            seenType = t;
            return IDYES;
        });
    EXPECT_EQ(
        MessageBoxW(nullptr, QStringLiteral("Sure?"), QStringLiteral("Question"), MB_YESNO | MB_ICONQUESTION),
        IDYES);
    EXPECT_EQ(seenText, QStringLiteral("Sure?"));
    EXPECT_EQ(seenType, MB_YESNO | MB_ICONQUESTION);
    SetMessageBoxHandler(old);
}

// A worker hands the user-interface thread a call and waits a bounded time: a
// busy thread lets it go on, and the call still runs, in order, once that thread
// is free; a free thread runs it within the wait; a target gone meanwhile drops it.
TEST(BoundedCall, ABusyThreadReleasesTheWorkerAndStillRunsTheCallsInOrderLater) {
    QObject target;
    QStringList ran;
    std::atomic<int> inTime{0};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        inTime += RunOnThreadOf(
                      &target, [&] { ran << QStringLiteral("first"); }, 50)
                      ? 1
                      : 0;
        inTime += RunOnThreadOf(
                      &target, [&] { ran << QStringLiteral("second"); }, 50)
                      ? 1
                      : 0;
    }));
    worker->start();
    // This thread does not turn its loop until the worker has given up on it.
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_EQ(inTime.load(), 0);
    EXPECT_TRUE(ran.isEmpty());
    QCoreApplication::sendPostedEvents(&target);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

TEST(BoundedCall, AFreeThreadRunsTheCallWithinTheWait) {
    QObject target;
    std::atomic<bool> inTime{false};
    Qt::HANDLE ranOn = nullptr;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        inTime = RunOnThreadOf(
            &target, [&] { ranOn = QThread::currentThreadId(); }, 60000);
    }));
    worker->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return worker->isFinished(); }, 10000));
    EXPECT_TRUE(inTime.load());
    EXPECT_EQ(ranOn, QThread::currentThreadId());
}

TEST(BoundedCall, ACallForATargetGoneMeanwhileIsDropped) {
    auto target = std::make_unique<QObject>();
    bool ran = false;
    std::unique_ptr<QThread> worker(QThread::create([&, t = target.get()] {
        (void)RunOnThreadOf(
            t, [&] { ran = true; }, 10);
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    target.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ran);
}
