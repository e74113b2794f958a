#include "Classes/MeetingFront/Contacts/ViewModel/OnlineUserViewModel.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/Utils/Category/ZMSort.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

struct Hooks {
    std::mutex mutex;
    std::function<void(const std::string&)> tip;
};

Hooks& TheHooks() {
    static Hooks* hooks = new Hooks;  // used to the process's end
    return *hooks;
}

void ShowTip(const std::string& text) {
    std::function<void(const std::string&)> tip;
    {
        std::lock_guard<std::mutex> lock(TheHooks().mutex);
        tip = TheHooks().tip;
    }
    if (tip) tip(text);
    else ZMAppHUD::showHUDAddTo(ZMAppHUD::mainWindow(), text);
}

std::string Text(const std::string& key) { return zmplatform::Bundle::main().localizedString(key); }

}  // namespace

void OnlineUserViewModel::initWith(std::shared_ptr<tagOnlineUserInfoObj> userInfo) {
    m_userInfo = std::move(userInfo);
    if (m_userInfo) m_status.set(m_userInfo->status);
}

void OnlineUserViewModel::setStatus(uint64_t status) {
    if (m_userInfo) m_userInfo->status = status;
    m_status.set(status);
}

void OnlineUserViewModel::setTipPresenter(std::function<void(const std::string&)> presenter) {
    std::lock_guard<std::mutex> lock(TheHooks().mutex);
    TheHooks().tip = std::move(presenter);
}

void OnlineUserViewModel::showTip(const std::string& text) { ShowTip(text); }

void OnlineUserViewModel::addCollection(Completion completion) { changeCollection(true, std::move(completion)); }

void OnlineUserViewModel::cancelCollection(Completion completion) { changeCollection(false, std::move(completion)); }

void OnlineUserViewModel::changeCollection(bool add, Completion completion) {
    auto self = std::static_pointer_cast<OnlineUserViewModel>(shared_from_this());
    const int32_t group = m_collectionGroupID;
    const std::vector<int64_t> users = {m_userInfo ? m_userInfo->ID : 0};
    auto answered = std::make_shared<bool>(false);
    WebRequestBack<tagRespondInfoObj> back = [self, add, group, completion, answered](
                                                 uint32_t, std::shared_ptr<tagRespondInfoObj> r) {
        *answered = true;
        if (r && r->nCode == 1) {
            self->m_isCollection.set(add);
            zmplatform::NotificationCenter::defaultCenter().post(
                std::string(add ? "kAddGroupUser" : "kRemoveGroupUser") + std::to_string(group), self);
            if (completion) completion(true);
            ShowTip(Text(add ? "successfulCollection" : "cancelCollectionSuccess"));
            return;
        }
        ShowTip(r ? r->strMessage : Text("NetworkFailedMsg"));
        if (completion) completion(false);
    };
    MeetingFrontManager& bridge = MeetingFrontManager::instance();
    const int64_t task = add ? bridge.addGroupUser(group, users, back) : bridge.removeGroupUser(group, users, back);
    if (task > 0) {
        bridge.setTimeOutBlock([completion] {
            ShowTip(Text("TimeOutHint"));
            if (completion) completion(false);
        });
    } else if (!*answered) {
        // Not taken and not answered (the web client not started or stopped, a refusal that
        // answers nothing): a time-out callback set now would go to an earlier request, and the
        // caller would wait for ever. It ends as a call without a result.
        back(0, nullptr);
    }
}

OnlineUserViewModel::List OnlineUserViewModel::sortedByNickname(const List& users) {
    List withSortId, others;
    for (const auto& user : users) {
        if (!user) continue;
        (user->m_userInfo && user->m_userInfo->sortId != 0 ? withSortId : others).push_back(user);
    }
    std::stable_sort(withSortId.begin(), withSortId.end(), [](const auto& a, const auto& b) {
        return a->m_userInfo->sortId > b->m_userInfo->sortId;
    });
    List result = std::move(withSortId);
    ZMSort::sortWithKeyPath(
        others,
        [](const std::shared_ptr<OnlineUserViewModel>& user) {
            return user->m_userInfo ? ZMSort::KeyValue(user->m_userInfo->nickname) : ZMSort::KeyValue();
        },
        0, result);
    return result;
}
