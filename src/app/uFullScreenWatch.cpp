#include "app/uFullScreenWatch.h"

#include "base/uDesktop.h"
#include "note/uFmNote.h"
#include "note/uNoteManager.h"

namespace {
constexpr int kCheckIntervalMs = 500;
}

TFullScreenWatch::TFullScreenWatch(const TNoteManager& notes, QObject* parent)
    : QObject(parent), IsFullScreen(ActiveWindowIsFullScreen), FNotes(notes) {
    connect(&FTimer, &QTimer::timeout, this, &TFullScreenWatch::Check);
    FTimer.start(kCheckIntervalMs);
}

void TFullScreenWatch::Check() {
    const bool now = IsFullScreen();
    if (now == FFullScreen)
        return;
    FFullScreen = now;
    FNotes.ForEach([now](TFmNote& n) { n.FullScreenAppChanged(now); });
}
