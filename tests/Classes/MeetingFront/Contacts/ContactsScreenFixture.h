// The screen fixture of the contacts suites: the screen harness with the shared selection tray
// emptied around each test, the rows' and view models' tips collected, the department
// notifications counted, and helpers that make users and department trees from records as the
// web bridge returns them.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingFront/Contacts/View/OnlineUserTableViewCell.h"
#include "Classes/MeetingFront/Contacts/View/SelectResultContainer/ContactSelectResultContainer.h"
#include "Classes/MeetingFront/Contacts/ViewModel/DeptNodeViewModel.h"
#include "Classes/MeetingFront/Contacts/ViewModel/OnlineUserViewModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/UIViewController.h"

namespace contacts_test {

using User = std::shared_ptr<OnlineUserViewModel>;
using Node = std::shared_ptr<DeptNodeViewModel>;

inline User MakeUser(int64_t id, const std::string& nickname, int64_t dept = 0, uint64_t status = 2) {
    auto info = std::make_shared<tagOnlineUserInfoObj>();
    info->ID = id;
    info->nickname = nickname;
    info->deptId = dept;
    info->status = status;
    return ZMViewModel::create<OnlineUserViewModel>(info);
}

inline OnlineUserViewModel::List MakeUsers(int64_t firstId, size_t count, int64_t dept = 0) {
    OnlineUserViewModel::List users;
    for (size_t i = 0; i < count; ++i) {
        const int64_t id = firstId + static_cast<int64_t>(i);
        users.push_back(MakeUser(id, "user" + std::to_string(id), dept));
    }
    return users;
}

inline std::shared_ptr<tagDeptNodeObj> Record(int64_t id, const std::string& name, int64_t parent,
                                              std::vector<std::shared_ptr<tagDeptNodeObj>> children = {}) {
    auto node = std::make_shared<tagDeptNodeObj>();
    node->data->ID = id;
    node->data->name = name;
    node->data->parent_id = parent;
    node->children = std::move(children);
    return node;
}

// A group record with members by user id.
inline std::shared_ptr<tagGroupInfoObj> GroupInfo(int32_t id, uint64_t type, const std::string& name,
                                                  const std::vector<int64_t>& members) {
    auto g = std::make_shared<tagGroupInfoObj>();
    g->ID = id;
    g->type = type;
    g->name = name;
    for (int64_t m : members) {
        auto info = std::make_shared<tagOnlineUserInfoObj>();
        info->ID = m;
        g->userList.push_back(info);
    }
    return g;
}

// The centre of a view in key-window points.
inline zmplatform::CGPoint CentreOf(const zmplatform::UIView& v) {
    const zmplatform::CGRect b = v.bounds();
    return v.convertPointToView({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, nullptr);
}

class ContactsScreen : public zmplatform::UITestHarness {
protected:
    void SetUp() override {
        UITestHarness::SetUp();
        goldenFolder = ZM_CONTACTS_GOLDEN_DIR;
        tray = ContactSelectResultContainer::instance();
        tray->dismiss();
        OnlineUserTableViewCell::setTipPresenter([this](const std::string& t) { tips.push_back(t); });
        OnlineUserViewModel::setTipPresenter([this](const std::string& t) { tips.push_back(t); });
        token = zmplatform::NotificationCenter::defaultCenter().addObserver(
            "", nullptr, zmplatform::DispatchQueue(), [this](const zmplatform::Notification& n) {
                if (n.name.rfind(OnlineUserTableViewCell::kSelectNotificationPrefix, 0) == 0) ++posted[n.name];
            });
        pushes = pops = 0;
        slides.add(tray->pushSheetViewSignal().subscribe([this](const zmplatform::rx::Unit&) { ++pushes; }));
        slides.add(tray->popSheetViewSignal().subscribe([this](const zmplatform::rx::Unit&) { ++pops; }));
        runUntilIdle();
    }

    void TearDown() override {
        slides.dispose();
        tray->dismiss();
        token.reset();
        OnlineUserTableViewCell::setTipPresenter(nullptr);
        OnlineUserViewModel::setTipPresenter(nullptr);
        runUntilIdle();
        UITestHarness::TearDown();
    }

    // A plain screen at the root of the key window, the tray's host in mode.
    std::shared_ptr<zmplatform::UIViewController> ShowHost(uint64_t mode,
                                                           ContactSelectResultContainer::ConfirmBlock confirm = nullptr) {
        auto host = zmplatform::make<zmplatform::UIViewController>();
        show(host);
        tray->showContainerViewToView(host->viewRef(), mode, std::move(confirm));
        runUntilIdle();
        return host;
    }

    void TapView(const zmplatform::UIView& v) {
        tap(CentreOf(v));
        runUntilIdle();
    }

    std::shared_ptr<ContactSelectResultContainer> tray;
    std::vector<std::string> tips;
    std::map<std::string, int> posted;
    int pushes = 0, pops = 0;
    zmplatform::rx::CompositeDisposable slides;
    zmplatform::NotificationToken token;
};

}  // namespace contacts_test
