// The More page's suites in a room of the fake meeting service: the app started over the sim,
// the room entered through the start-up adaptor (as MainViewModelSimTest does), the local
// user's role given the permissions a test names, and the room commands the sim's room server
// received read back by command id.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/StartUpRoomStateAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionEngineAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/records/RolePermissionTable.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/UIAlertController.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RecordingDelegate.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/support/AppTestHarness.h"
#include "tests/support/SimRoomEntry.h"

namespace moretest {

inline std::string Text(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

// A value of a room command: the "val" attribute of the first element named inner.
inline std::string Val(const std::string& text, const std::string& inner) {
    const size_t at = text.find("<" + inner + " val=\"");
    if (at == std::string::npos) return "<none>";
    const size_t from = at + inner.size() + 7;
    return text.substr(from, text.find('"', from) - from);
}

class MoreOnTheSim : public zmtest::SimRoomHarness {
protected:
    static constexpr uint32_t kRoom = 900;  // the sim's open room

    // The invite's room query starts on a dispatch worker, which outlives the test; the pool is
    // filled to its width before the harness counts the threads, so that no worker it keeps is
    // taken for a thread left behind.
    void SetUp() override {
        FillTheDispatchPool();
        zmtest::AppTestHarness::SetUp();
    }
    static void FillTheDispatchPool() {
        const uint32_t width = zmplatform::GetDispatchPoolStats().width;
        auto started = std::make_shared<std::atomic<uint32_t>>(0);
        auto finished = std::make_shared<std::atomic<uint32_t>>(0);
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (uint32_t i = 0; i < width; ++i)
            zmplatform::DispatchQueue::global().async([=] {
                // Each block holds its worker until every block has one.
                ++*started;
                while (started->load() < width && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
                ++*finished;
            });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (finished->load() < width && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        EXPECT_EQ(width, finished->load()) << "the pool did not fill";
    }

    void TearDown() override {
        if (auto room = MeetingRoomService::current())
            if (auto adaptor = room->adaptor_MeetingRoomState()) adaptor->exitMeetingRoom();
        RolePermissionManager::shared().setIsCanAutoLayout(false);
        MeetingRoomService::destroy();
        UsersService::destroy();
        ZMAppHUD::reset();
        zmtest::AppTestHarness::TearDown();
    }

    void EnterRoom() {
        MeetingFrontService::instance();
        ConfDataContainerAdaptor::getInstance().onlineMgr()->paasOnlineAdaptor()->releasePaasOnline();
        ASSERT_NO_FATAL_FAILURE(EnterSimRoom(kRoom, local));
        // As the meeting screen does on entering.
        UsersService::shareInstance().addUser(UsersService::shareInstance().localUserInfo());
        loop->RunUntilIdle();
        ASSERT_TRUE(UsersService::shareInstance().localUser());
        RolePermissionEngineAdaptor::initRolePermissionStringTable();
        Grant({});
    }

    // The local user's role holds these permissions (and nothing else).
    void Grant(std::initializer_list<int64_t> numbers) {
        RoomUserInfo* me = c.GetUserManager().GetUserObj(local);
        ASSERT_NE(nullptr, me);
        if (me->strRole.empty()) me->strRole = "member";
        std::set<std::string> codes;
        for (int64_t n : numbers)
            if (const std::string* code = meetingcore::RolePermissionTable::CodeOf(static_cast<RolePermission>(n)))
                codes.insert(*code);
        auto roles = std::make_shared<std::list<RoleInfo>>();
        roles->push_back(RoleInfo{me->strRole, codes});
        c.InitRolePermission(roles, std::make_shared<std::map<std::string, RolePermissionInfo>>());
        RolePermissionManager::shared().resetAdaptor();
    }

    // The core's record of the local user, changed by the test.
    RoomUserInfo& Me() { return *c.GetUserManager().GetUserObj(local); }
    // The local user's record in the participant list, with its state changed and announced.
    void SetLocalState(uint8_t right, uint8_t dataState) {
        Me().bUserRight = right;
        Me().bDataState = dataState;
        auto user = UsersService::shareInstance().localUser();
        user->userInfo()->bUserRight = right;
        user->userInfo()->bDataState = dataState;
        user->userInfoChanged();
        loop->RunUntilIdle();
    }

    // The texts of every room command the room server received, in order.
    std::vector<std::string> ReceivedRoomTexts() {
        const std::string answer = sim.command("received room");
        std::vector<std::string> out;
        if (answer.rfind("ok ", 0) != 0) return out;
        std::optional<zmplatform::Value> seen = zmplatform::Value::fromJson(answer.substr(3));
        if (!seen) return out;
        for (const zmplatform::Value& r : seen->asArray()) out.push_back(r["text"].asText());
        return out;
    }
    // The texts of the room commands of that id the room server received, in order.
    std::vector<std::string> Commands(const std::string& id) {
        std::vector<std::string> out;
        for (const std::string& text : ReceivedRoomTexts())
            if (text.find("<cmd id=\"" + id + "\"") != std::string::npos) out.push_back(text);
        return out;
    }
    // Every received room command's id, in order.
    std::vector<std::string> CommandIds() {
        std::vector<std::string> out;
        for (const std::string& text : ReceivedRoomTexts()) {
            const size_t at = text.find("<cmd id=\"");
            if (at != std::string::npos) out.push_back(text.substr(at + 9, text.find('"', at + 9) - at - 9));
        }
        return out;
    }

    // The alert presented last over the app's alert host (null when none).
    zmplatform::UIAlertController* Alert() {
        zmplatform::UIViewController* vc = ZMAppHUD::alertWindowVC();
        zmplatform::UIAlertController* found = nullptr;
        while (vc) {
            if (auto* a = dynamic_cast<zmplatform::UIAlertController*>(vc)) found = a;
            vc = vc->presentedViewController();
        }
        return found;
    }
    bool Press(zmplatform::UIAlertController* alert, const std::string& title) {
        if (!alert) return false;
        advance(1000);  // in place
        for (const auto& a : alert->actions())
            if (a->title() == title) {
                const bool pressed = alert->pressAction(a.get());
                advance(1000);  // gone, its handler run
                return pressed;
            }
        return false;
    }
    // The text of the shared overlay's tip (empty when none shows).
    std::string Tip() {
        auto hud = ZMAppHUD::hud();
        return hud && hud->label() && !hud->isHidden() ? hud->label()->text() : std::string();
    }

    CConfDataContainer& c = CConfDataContainer::getInstance();
    uint64_t local = 0;
};

}  // namespace moretest
