// The board views on the screen harness over the started data container with the fake
// whiteboard component (which records what the board sends): local user kLocal, the room
// service with its layout model, the local user in the participant list, the local user's
// role holding the permissions a test grants, and a rights writer that answers as the test
// says. Boards are made as the data area makes them. The app's bundle (ZM_APP_BUNDLE_DIR) is
// the main bundle.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionEngineAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/DataArea/WBUIView/WBUIView.h"
#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/PeripheralService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/records/RolePermissionTable.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchSync.h"
#include "platform/foundation/Bundle.h"
#include "platform/shell/UITestHarness.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"
#include "tests/support/TestSupport.h"

namespace boardtest {

using Lines = std::vector<std::string>;

class BoardFixture : public zmplatform::UITestHarness {
public:
    static constexpr uint32_t kLocal = 1001;
    static constexpr uint32_t kOther = 2002;
    static constexpr uint32_t kBoard = 5;

    // Threads that live for the process once started (the logger's, the dispatch pool's) are
    // started before the first test counts its threads.
    static void SetUpTestSuite() {
        ZMLogInfo("board view tests");
        auto q = zmplatform::DispatchQueue::global();
        zmplatform::DispatchSemaphore done(0);
        for (int i = 0; i < 4; ++i) q.async([&] { done.signal(); });
        for (int i = 0; i < 4; ++i) done.wait();
    }

    void SetUp() override {
        // The app's bundle is the main bundle: its pictures and texts.
        static const bool bundled = [] {
            const std::string option = std::string("--bundle-dir=") + ZM_APP_BUNDLE_DIR;
            const char* argv[] = {"test_dataarea", option.c_str()};
            return zmplatform::Bundle::setMainPathFromArguments(2, argv);
        }();
        ASSERT_TRUE(bundled);
        fakeav::Reset();
        bundle.WriteFile("config.xml", "<root><DefaultServerList><Server>meet.example</Server>"
                                       "</DefaultServerList></root>");
        a.setBundlePath(bundle.str());
        a.setStr_localDirPath(data.str() + "/");
        ASSERT_TRUE(a.initDataContainer());
        ASSERT_EQ(S_OK, fakeav::Register());
        c.ReleaseOnlineManagerComponent();
        ClientConfig client;
        c.GetConfConfig()->ReadClientConfig(client);
        client.config.bEnableWB = 1;
        c.GetConfConfig()->WriteClientConfig(client);
        ASSERT_EQ(1, c.InitOnlineManagerComponent());
        for (uint32_t id : {kLocal, kOther}) {
            RoomUserInfo user;
            user.dwUserID = id;
            user.strRole = "member";
            c.GetUserManager().AddUser(user);
        }
        c.SetLocalUserID(kLocal);
        ASSERT_EQ(1, c.InitFileComponent());
        ASSERT_EQ(1, c.InitWBComponent());
        zmplatform::UITestHarness::SetUp();
        service = DataAreaService::instance();
        room = MeetingRoomService::shareInstance();
        RolePermissionManager::shared().reset();
        RolePermissionManager::shared().setRightsWriter([this](const OperateRightsDataObj& r) {
            requests.push_back(std::to_string(r.operate) + " " + std::to_string(r.rights) + " " +
                               std::to_string(r.user) + " " + std::to_string(r.rights_index));
            if (!answerRights) return;
            auto answer = std::make_shared<OperateRightsDataObj>();
            answer->operate = r.operate;
            answer->rights = r.rights;
            answer->user = r.user;
            answer->rights_index = r.rights_index;
            RolePermissionManager::shared().OnOperateRightsWithResult(grantRights ? 0 : 1, answer);
        });
        RolePermissionEngineAdaptor::initRolePermissionStringTable();
        Grant({});
        auto info = std::make_shared<RoomUserInfoObj>();
        info->dwUserID = kLocal;
        UsersService::shareInstance().setLocalUser(BaseUser::baseUserWithUserInfo(info));
    }
    void TearDown() override {
        if (board) board->removeFromSuperview();
        board.reset();
        runUntilIdle();
        if (service) service->wbRenderingQueue().waitUntilAllOperationsAreFinished(5000);
        runUntilIdle();
        RolePermissionManager::shared().setRightsWriter(nullptr);
        RolePermissionManager::shared().setIsGiveHost(false);
        RolePermissionManager::shared().setIsCanAutoLayout(false);
        RolePermissionManager::shared().reset();
        service.reset();
        room.reset();
        DataAreaService::destroy();
        MeetingRoomService::destroy();
        UsersService::destroy();
        PeripheralService::sharedInstance()->destory();
        zmplatform::UITestHarness::TearDown();
        c.GetUserManager().Clear();
        c.SetLocalUserID(0);
        a.releaseDataContainer();
        fakeav::Reset();
    }

    // The local user's role holds these permissions (and nothing else).
    void Grant(std::initializer_list<int64_t> numbers) {
        std::set<std::string> codes;
        for (int64_t n : numbers)
            if (const std::string* code = meetingcore::RolePermissionTable::CodeOf(static_cast<RolePermission>(n)))
                codes.insert(*code);
        auto roles = std::make_shared<std::list<RoleInfo>>();
        roles->push_back(RoleInfo{"member", codes});
        c.InitRolePermission(roles, std::make_shared<std::map<std::string, RolePermissionInfo>>());
        RolePermissionManager::shared().resetAdaptor();
        RolePermissionManager::shared().postPermissionChangeNotify();
        runUntilIdle();
    }
    // The room's active data block.
    void Activate(uint64_t id) {
        auto active = std::make_shared<DataBlockObj>();
        active->dataType = 1;
        active->dataID = id;
        room->layoutModel()->dataActiveBlockObj.set(active);
        runUntilIdle();
    }
    // A board's record as the component reports it: pages of size, owned by owner.
    static std::shared_ptr<WBData> Record(int pages, zmplatform::CGSize size, uint32_t owner, int32_t current = 1) {
        auto data = std::make_shared<WBData>();
        data->m_status = std::make_shared<WBStatusData>();
        data->m_status->m_userId = owner;
        data->m_status->m_page = current;
        data->m_status->m_name = "Plan";
        data->m_document = std::make_shared<WBDocData>();
        data->m_document->m_page_count = static_cast<uint32_t>(pages);
        data->m_document->m_page_size = size;
        for (int i = 1; i <= pages; ++i) {
            auto page = std::make_shared<WBPageData>();
            page->m_page_index = static_cast<uint32_t>(i);
            page->m_page_size = size;
            data->m_document->m_page_vector.push_back(page);
        }
        return data;
    }
    // A board view set up as the data area does, in the window's bounds.
    std::shared_ptr<WBUIView> MakeBoard(uint64_t id, const std::shared_ptr<WBData>& data) {
        auto v = WBUIView::create();
        v->wbid = id;
        v->wbName = data->m_status->m_name;
        v->docSize = data->m_document->m_page_size;
        v->totalPage = static_cast<int32_t>(data->m_document->m_page_count);
        v->current_Page = data->m_status->m_page;
        v->wbData = data;
        v->reloadData();
        v->setCurrentPageIndex(data->m_status->m_page - 1, false);
        v->bindHandles();
        return v;
    }
    // The board, placed in the window and laid out.
    void Place(const std::shared_ptr<WBUIView>& v, zmplatform::CGRect frame = zmplatform::CGRectZero) {
        board = v;
        v->setFrame(frame.size.width > 0 ? frame : window->bounds());
        window->addSubview(v);
        v->layoutIfNeeded();
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            if (service) service->wbRenderingQueue().waitUntilAllOperationsAreFinished(5000);
            runUntilIdle();
        }
    }
    // The whiteboard component's calls since the last MarkBoard that start with prefix.
    Lines Board(const std::string& prefix) const {
        const Lines all = fakeav::Calls("MultiWhiteBoard", 0);
        Lines out;
        for (size_t i = m_boardSeen; i < all.size(); ++i)
            if (all[i].rfind(prefix, 0) == 0) out.push_back(all[i]);
        return out;
    }
    void MarkBoard() { m_boardSeen = fakeav::Calls("MultiWhiteBoard", 0).size(); }

    zmtest::TempDir data;
    zmtest::TempDir bundle;
    ConfDataContainerAdaptor& a = ConfDataContainerAdaptor::getInstance();
    CConfDataContainer& c = CConfDataContainer::getInstance();
    std::shared_ptr<DataAreaService> service;
    std::shared_ptr<MeetingRoomService> room;
    std::shared_ptr<WBUIView> board;
    Lines requests;
    bool answerRights = true;
    bool grantRights = true;

private:
    size_t m_boardSeen = 0;
};

}  // namespace boardtest
