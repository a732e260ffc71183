#pragma once
// A signed-in account in the given settings for the life of one test;
// afterwards nobody is signed in there again.

#include "settings/uSettings.h"

namespace testenv {

class TSignedInUser {
public:
    TSignedInUser(TSettings& settings, qint32 id, const QString& name, const QString& digest,
                  const QString& pcId)
        : FSettings(settings) {
        FSettings.SetAccount({QString::number(id), digest, name, pcId});
        FSettings.SetPushUserId(id);
    }
    ~TSignedInUser() {
        FSettings.SetAccount({QString(), QString(), QString(), FSettings.AccountSnapshot().PcID});
        FSettings.SetPushUserId(0);
    }
    TSignedInUser(const TSignedInUser&) = delete;
    TSignedInUser& operator=(const TSignedInUser&) = delete;

private:
    TSettings& FSettings;
};

} // namespace testenv
