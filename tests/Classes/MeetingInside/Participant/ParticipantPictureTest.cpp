// The participant row drawn in a window: the local attender with the "Me" suffix and an open
// microphone, a presenting chair with an open camera, and a telephone participant whose
// microphone waits, against their golden pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Adaptor/RolePermissionEngineManager/RolePermissionEngineAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/Participant/ParticipantTableViewCell.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/records/RolePermissionTable.h"
#include "meetingcore/records/VideoChannel.h"
#include "platform/foundation/Bundle.h"
#include "platform/quartz/Image.h"
#include "platform/quartz/TextMeasurer.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/Storyboard.h"

using namespace zmplatform;

namespace {

constexpr uint32_t kLocal = 10;

std::set<std::string> Codes(std::initializer_list<int64_t> numbers) {
    std::set<std::string> codes;
    for (int64_t n : numbers)
        if (const std::string* code = meetingcore::RolePermissionTable::CodeOf(static_cast<RolePermission>(n)))
            codes.insert(*code);
    return codes;
}

std::shared_ptr<RoomUserInfoObj> User(uint64_t id, const char* nick, uint8_t right, uint8_t data, int32_t terminal,
                                      uint8_t audio, uint8_t video) {
    auto u = std::make_shared<RoomUserInfoObj>();
    u->dwUserID = id;
    u->strNickName = nick;
    u->bUserRight = right;
    u->bDataState = data;
    u->TerminalType = terminal;
    u->audioChannel->bState = audio;
    u->vclMgr->setVideoChannelManager(new CVideoChannelManager());
    VideoChannelObj channel;
    channel.bID = 1;
    channel.bState = video;
    channel.bHasVideo = 1;
    u->vclMgr->addChannel(&channel);
    return u;
}

class ParticipantPicture : public UITestHarness {
protected:
    void SetUp() override {
        UITestHarness::SetUp();
        TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
        TextMeasurer::forgetKeptLayouts();
        goldenFolder = ZM_PARTICIPANT_GOLDEN_DIR;
        // The room's roles: the local member may see and switch audio and video.
        RolePermissionEngineAdaptor::initRolePermissionStringTable();
        auto roles = std::make_shared<std::list<RoleInfo>>();
        roles->push_back(RoleInfo{"member", Codes({1, 3, 11, 15})});
        c.InitRolePermission(roles, std::make_shared<std::map<std::string, RolePermissionInfo>>());
        RoomUserInfo local;
        local.dwUserID = kLocal;
        local.strRole = "member";
        c.GetUserManager().AddUser(local);
        c.SetLocalUserID(kLocal);
        RolePermissionManager::shared().resetAdaptor();
        // Plain stand-ins for the row's pictures.
        const std::vector<std::pair<const char*, uint32_t>> pictures = {
            {"confParter_presenter", 0xFFF0562C}, {"confPater_call", 0xFF2E7D32}, {"confParter_chair", 0xFF3290F6},
            {"confParterSpeaker_blue", 0xFF3290F6}, {"confParterSpeaker_black", 0xFF28282D},
            {"confParterSpeaker_wait", 0xFFFFB300}, {"confParterSpeaker_waitDisable", 0xFFBDBDBD},
            {"confParterCamera_blue", 0xFF3290F6}, {"confParterCamera_black", 0xFF28282D},
            {"confParterCamera_wait", 0xFFFFB300}, {"confParterCamera_waitDisable", 0xFFBDBDBD}};
        for (const auto& [name, colour] : pictures) {
            std::filesystem::create_directories(Bundle::main().path());
            std::ofstream(Bundle::main().path() + "/" + name + ".png", std::ios::binary) << EncodePng(Bitmap(24, 24, colour));
        }
        ParticipantTableViewCell::registerNib();
        MeetingRoomService::shareInstance()->setProductType(0);
    }
    void TearDown() override {
        root.reset();
        UsersService::shareInstance().reset();
        c.GetUserManager().RemoveUser(kLocal);
        c.SetLocalUserID(0);
        TextMeasurer::setShared(nullptr);
        TextMeasurer::forgetKeptLayouts();
        UITestHarness::TearDown();
    }

    CConfDataContainer& c = CConfDataContainer::getInstance();
    std::shared_ptr<UIViewController> root;
};

TEST_F(ParticipantPicture, RowsInThreeStates) {
    UsersService::shareInstance().addUser(User(kLocal, "Ann", 2, 0, 1, 2, 0));
    root = make<UIViewController>();
    show(root);
    root->view()->setBackgroundColor(UIColor::colorWithRGB24(0xF0F2F6));
    const std::vector<std::shared_ptr<RoomUserInfoObj>> users = {
        User(kLocal, "Ann", 2, 0, 1, 2, 0),
        User(20, "Bob the presenter", 3, 2, 1, 0, 2),
        User(21, "Phone line", 2, 0, 4, 1, 0),
    };
    std::vector<std::shared_ptr<ParticipantTableViewCell>> cells;
    for (size_t i = 0; i < users.size(); ++i) {
        auto cell = std::dynamic_pointer_cast<ParticipantTableViewCell>(UINib::loadFirstView(ParticipantTableViewCell::kNibName));
        ASSERT_TRUE(cell);
        cell->setUser(BaseUser::baseUserWithUserInfo(users[i]));
        cell->setFrame(CGRectMake(0, 80 + 52 * static_cast<double>(i), 375, 52));
        cell->setBackgroundColor(UIColor::whiteColor());
        root->view()->addSubview(cell);
        cells.push_back(cell);
    }
    runUntilIdle();
    EXPECT_FALSE(cells[1]->videoButton()->isHidden());
    EXPECT_FALSE(cells[1]->audioButton()->isHidden());
    expectPicture("participantRows", 0.01);
}

}  // namespace
