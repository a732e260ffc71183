#include "settings/uSettings.h"

TAccountKeys TSettings::AccountSnapshot() const {
    std::lock_guard l(FAccountLock);
    const TNoteOptions& o = FOptions;
    return {o.FconfigUserID, o.FconfigUserPass, o.FconfigUserName, o.FconfigPcID};
}

void TSettings::SetAccount(const TAccountKeys& keys) {
    std::lock_guard l(FAccountLock);
    FOptions.FconfigUserID = keys.UserID;
    FOptions.FconfigUserPass = keys.UserPass;
    FOptions.FconfigUserName = keys.UserName;
    FOptions.FconfigPcID = keys.PcID;
}

void TSettings::Load(const QString& fileName) {
    TNoteOptions loaded;
    loaded.LoadFromFile(fileName);
    std::lock_guard l(FAccountLock);
    FOptions = std::move(loaded);
}
