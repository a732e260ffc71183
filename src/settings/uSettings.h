#pragma once
// The settings of one run of the program. The shell owns them and hands them
// to the windows and the sync that need them. They belong to the UI thread;
// their account keys change only under the account lock, and another thread
// only ever takes a copy of those (AccountSnapshot).

#include "settings/uNoteOptions.h"

#include <QString>
#include <atomic>
#include <mutex>

// The settings keys that name the account and this computer to the services.
struct TAccountKeys {
    QString UserID;
    QString UserPass;
    QString UserName;
    QString PcID;
};

class TSettings {
public:
    [[nodiscard]] TNoteOptions& Options() { return FOptions; }
    [[nodiscard]] const TNoteOptions& Options() const { return FOptions; }

    // Held while the account keys of Options change.
    [[nodiscard]] std::mutex& AccountLock() const { return FAccountLock; }
    // A consistent copy of the account keys, for any thread.
    [[nodiscard]] TAccountKeys AccountSnapshot() const;
    // Replaces the account keys under the lock (UI thread).
    void SetAccount(const TAccountKeys& keys);
    // Loads the settings file into Options (UI thread).
    void Load(const QString& fileName);

    // The language this run speaks. The setting may already name another one,
    // chosen in Options for the next start. Empty: the setting's.
    [[nodiscard]] const QString& InterfaceLanguage() const { return FInterfaceLanguage; }
    void SetInterfaceLanguage(const QString& language) { FInterfaceLanguage = language; }
    // This run's language, or the setting's while the run has none.
    [[nodiscard]] const QString& SpokenLanguage() const {
        return FInterfaceLanguage.isEmpty() ? FOptions.FconfigLanguage : FInterfaceLanguage;
    }

    // The signed-in user's number for the push channel; 0: nobody.
    [[nodiscard]] qint32 PushUserId() const { return FPushUserId.load(); }
    void SetPushUserId(qint32 id) { FPushUserId = id; }
    // The same number as the account dialogs set it.
    [[nodiscard]] std::atomic<qint32>& PushUserIdCell() { return FPushUserId; }

private:
    TNoteOptions FOptions;
    mutable std::mutex FAccountLock;
    QString FInterfaceLanguage;
    std::atomic<qint32> FPushUserId{0};
};
