// The participant list's view models over a running meeting: the room's roles with the
// permissions a test gives the local user ("member") and the others ("guest"), the local user
// and one other participant in the core and in the user list, the usage events read back and
// the devices allowed.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Adaptor/RolePermissionEngineManager/RolePermissionEngineAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingHardwareManager.h"
#include "Classes/MeetingInside/Participant/ParticipantUsage.h"
#include "meetingcore/records/RolePermissionTable.h"
#include "platform/audio/AudioSession.h"
#include "platform/media/CaptureAuthorization.h"
#include "tests/Classes/MeetingInside/MeetingInsideService/InMeetingFixture.h"

namespace participanttest {

using inmeetingtest::Channel;
using inmeetingtest::MakeUser;
using inmeetingtest::UserSpec;

inline std::set<std::string> Codes(const std::vector<int64_t>& numbers) {
    std::set<std::string> codes;
    for (int64_t n : numbers) {
        const std::string* code = meetingcore::RolePermissionTable::CodeOf(static_cast<RolePermission>(n));
        if (code != nullptr) codes.insert(*code);
    }
    return codes;
}

class ParticipantMeeting : public inmeetingtest::InMeeting {
protected:
    static constexpr uint64_t kOther = 20;

    void SetUp() override {
        inmeetingtest::InMeeting::SetUp();
        RolePermissionEngineAdaptor::initRolePermissionStringTable();
        Seat(kLocal, "member");
        Seat(static_cast<uint32_t>(kOther), "guest");
        SetLocal(kLocal);
        Roles({}, {});
        users().addUser(MakeUser({kLocal}));
        loop.RunUntilIdle();
        ASSERT_TRUE(users().localUser());
        participant::SetUsagePoster([this](const std::string& e) { events.push_back(e); });
        AllowDevices();
        Written();
    }
    void TearDown() override {
        participant::SetUsagePoster(nullptr);
        AllowDevices();
        inmeetingtest::InMeeting::TearDown();
    }

    static UsersService& users() { return UsersService::shareInstance(); }

    // The local user's role holds `local`, the others' role `others`; the manager refreshed.
    void Roles(const std::vector<int64_t>& local, const std::vector<int64_t>& others) {
        auto roles = std::make_shared<std::list<RoleInfo>>();
        roles->push_back(RoleInfo{"member", Codes(local)});
        roles->push_back(RoleInfo{"guest", Codes(others)});
        auto tree = std::make_shared<std::map<std::string, RolePermissionInfo>>();
        RolePermissionInfo chat;
        chat.rolePermissionType = 44;
        chat.code = "Chat";
        chat.sub = {"OperatePublicChat", "OperatePrivateChat"};
        (*tree)["Chat"] = chat;
        c.InitRolePermission(roles, tree);
        RolePermissionManager::shared().resetAdaptor();
    }

    static void AllowDevices() {
        zmplatform::setCaptureAuthorizationStatus(zmplatform::CaptureMediaType::Video,
                                                  zmplatform::CaptureAuthorizationStatus::Authorized);
        auto session = zmplatform::AudioSession::shared();
        session->resetRecordPermission();
        session->setRecordPermissionAnswer(zmplatform::RecordPermission::Granted);
        MeetingHardwareManager::instance().checkMicphone();
        session->waitForRecordPermissionAnswers();
        MeetingHardwareManager::instance().setAccessToCamera(true);
        MeetingHardwareManager::instance().setAccessToMicrophone(true);
    }
    static void DenyCamera() {
        zmplatform::setCaptureAuthorizationStatus(zmplatform::CaptureMediaType::Video,
                                                  zmplatform::CaptureAuthorizationStatus::Denied);
    }
    static void DenyMicrophone() {
        auto session = zmplatform::AudioSession::shared();
        session->resetRecordPermission();
        session->setRecordPermissionAnswer(zmplatform::RecordPermission::Denied);
        MeetingHardwareManager::instance().checkMicphone();
        session->waitForRecordPermissionAnswers();
    }

    std::vector<std::string> TakeEvents() {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }

    std::vector<std::string> events;
};

}  // namespace participanttest
