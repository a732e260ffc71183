#pragma once
// What the sync's worker threads and the UI thread both read about the runs
// under way: how many uploads run (the exit waits until none does) and whether
// the one full download allowed at a time runs. The sync workers own it.

#include <atomic>

class TSyncRuns {
public:
    void UploadStarted() { ++FUploads; }
    void UploadEnded() { --FUploads; }
    [[nodiscard]] int RunningUploads() const { return FUploads.load(); }

    // False (and nothing changed) while a download runs.
    [[nodiscard]] bool DownloadStarting() { return !FDownload.exchange(true); }
    void DownloadEnded() { FDownload = false; }
    [[nodiscard]] bool DownloadRunning() const { return FDownload.load(); }

private:
    std::atomic<int> FUploads{0};
    std::atomic<bool> FDownload{false};
};
