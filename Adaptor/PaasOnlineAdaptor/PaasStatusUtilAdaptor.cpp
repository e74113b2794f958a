#include "Adaptor/PaasOnlineAdaptor/PaasStatusUtilAdaptor.h"

#include "framecore/base/WCommonUtil.h"

namespace {

commonutil::PaasOnlineStatus StatusOf(uint64_t status) {
    return static_cast<commonutil::PaasOnlineStatus>(static_cast<unsigned>(status));
}

}  // namespace

bool PaasStatusUtilAdaptor::existWithCustomInfo(const std::string& customInfo, uint64_t status) {
    return commonutil::PaasStatusUtil::Exist(customInfo, StatusOf(status));
}

bool PaasStatusUtilAdaptor::makeWithStatus(uint64_t status, std::string* customInfo) {
    if (customInfo == nullptr) return false;
    std::string text;
    const bool made = commonutil::PaasStatusUtil::Make(StatusOf(status), &text);
    if (!text.empty()) *customInfo = text;
    return made;
}

bool PaasStatusUtilAdaptor::makeForPrivateWithStatus(uint64_t status, std::string* customInfo) {
    if (customInfo == nullptr) return false;
    std::string text;
    const bool made = commonutil::PaasStatusUtil::MakeForPrivate(StatusOf(status), &text);
    if (!text.empty()) *customInfo = text;
    return made;
}

bool PaasStatusUtilAdaptor::removeWithStatus(uint64_t status, std::string* customInfo) {
    if (customInfo == nullptr) return false;
    std::string text;
    const bool removed = commonutil::PaasStatusUtil::Remove(StatusOf(status), &text);
    if (!text.empty()) *customInfo = text;
    return removed;
}

bool PaasStatusUtilAdaptor::removeForPrivateWithStatus(uint64_t status, std::string* customInfo) {
    if (customInfo == nullptr) return false;
    std::string text;
    const bool removed = commonutil::PaasStatusUtil::RemoveForPrivate(StatusOf(status), &text);
    if (!text.empty()) *customInfo = text;
    return removed;
}
