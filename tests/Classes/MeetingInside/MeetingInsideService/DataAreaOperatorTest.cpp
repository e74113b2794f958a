// The data area service's whiteboard operator over the started container and its fake
// "MultiWhiteBoard": how the operator is set up on first use, the upload that comes before the
// can-send subject, a document already open on a board activated instead of opened again, and a
// picked photo opened as a board once the share and layout rights are given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <list>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionEngineAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/records/RolePermissionTable.h"
#include "platform/quartz/Image.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"
#include "tests/support/TestSupport.h"

namespace {

using Lines = std::vector<std::string>;

class DataAreaOperatorTest : public ::testing::Test {
protected:
    static constexpr uint32_t kLocalUserID = 1001;

    void SetUp() override {
        if (const char* old = std::getenv("ZM_DATA_DIR"))
            m_oldData = old;
        ::setenv("ZM_DATA_DIR", docs.str().c_str(), 1);
        fakeav::Reset();
        const auto config = data.WriteFile("config.xml", "<root><DefaultServerList><Server>meet.example</Server>"
                                                         "</DefaultServerList></root>");
        ASSERT_EQ(1, c.PreInit(config.c_str(), data.str().c_str()));
        ASSERT_EQ(1, c.Init("", data.str().c_str()));
        ASSERT_EQ(S_OK, fakeav::Register());
        c.ReleaseOnlineManagerComponent();
        ClientConfig client;
        c.GetConfConfig()->ReadClientConfig(client);
        client.config.bEnableWB = 1;
        c.GetConfConfig()->WriteClientConfig(client);
        ASSERT_EQ(1, c.InitOnlineManagerComponent());
        RoomUserInfo local;
        local.dwUserID = kLocalUserID;
        c.SetLocalUserID(kLocalUserID);
        c.GetUserManager().AddUser(local);
        ASSERT_EQ(1, c.InitFileComponent());
        ASSERT_EQ(1, c.InitWBComponent());
        ASSERT_NE(nullptr, c.GetWhiteBoard());
        service = DataAreaService::instance();
    }
    void TearDown() override {
        service.reset();
        DataAreaService::destroy();
        MeetingRoomService::destroy();
        c.GetUserManager().Clear();
        c.SetLocalUserID(0);
        c.Release();
        fakeav::Reset();
        if (m_oldData)
            ::setenv("ZM_DATA_DIR", m_oldData->c_str(), 1);
        else
            ::unsetenv("ZM_DATA_DIR");
    }
    static Lines Board(const std::string& prefix = "") { return fakeav::Calls("MultiWhiteBoard", 0, prefix); }

    CConfDataContainer& c = CConfDataContainer::getInstance();
    zmtest::TempDir docs;
    zmtest::TempDir data;
    std::shared_ptr<DataAreaService> service;

private:
    std::optional<std::string> m_oldData;
};

TEST_F(DataAreaOperatorTest, OperatorIsSetUpOnceOnFirstUse) {
    EXPECT_TRUE(Board("SetWBFolder").empty()) << "not made with the service";
    auto op = service->wbOperater();
    ASSERT_TRUE(op);
    EXPECT_EQ(op, service->wbOperater());
    EXPECT_EQ(Board("SetWBFolder"), (Lines{"SetWBFolder " + service->wbFolderName()}));
    EXPECT_EQ(Board("SetDefaultDownloadPageCount"), (Lines{"SetDefaultDownloadPageCount 20"}));
    EXPECT_EQ(op->delegate(), service);
}

TEST_F(DataAreaOperatorTest, UploadComesBeforeTheCanSendSubject) {
    Lines uploadsAtSignal;
    service->signalCanSendFile.signal().subscribe([&](const auto&) { uploadsAtSignal = Board("UploadDocument"); });
    std::thread([&] { service->OnCanSendFile(4, "0a0b0c0d,0001,0002,03,04,05,06,07,08,09,0a"); }).join();
    EXPECT_EQ(uploadsAtSignal, (Lines{"UploadDocument 4 0"}));
}

TEST_F(DataAreaOperatorTest, ADocumentOpenOnABoardIsActivatedNotOpenedAgain) {
    const std::string guid = "0a0b0c0d,0001,0002,03,04,05,06,07,08,09,0a";
    auto page = std::make_shared<WBPictureGraphics>();
    page->m_file_guid = guid;
    page->m_file_name = "p1.png";
    std::thread([&] { service->OnRecvSubFileComplete(7, guid, 1, page); }).join();

    std::vector<uint32_t> activated;
    service->signalActiveWB.signal().subscribe([&](uint32_t id) { activated.push_back(id); });
    FileListItemObj item;
    item.guidFile = guid;
    item.strFileName = "slides.pdf";
    OperateRightsDataObj rights;
    rights.user = static_cast<int32_t>(kLocalUserID);
    rights.rights_index = 2;

    service->openWithFileListItem(item, rights);
    EXPECT_EQ(activated, (std::vector<uint32_t>{7}));
    EXPECT_EQ(Board("SetActive"), (Lines{"SetActive 7 1"}));
    EXPECT_TRUE(Board("OpenItem").empty());
    EXPECT_EQ(MeetingRoomService::shareInstance()->layoutModel()->activeDataType.get(), 1);

    // Another file, and a GUID text too short to name one: opened as new boards.
    for (const char* other : {"11111111,2222,3333,44,55,66,77,88,99,aa,bb", "1,2"}) {
        item.guidFile = other;
        EXPECT_FALSE(service->lookupDocument(item));
        service->openWithFileListItem(item, rights);
    }
    EXPECT_EQ(Board("OpenItem").size(), 2u);
    EXPECT_EQ(activated.size(), 1u);
}

TEST_F(DataAreaOperatorTest, APickedPhotoIsSavedAtItsSendSizeAndNeedsTheSharePermission) {
    namespace fs = std::filesystem;
    std::vector<std::string> tips;
    service->signalCheckSharePermissionTip.signal().subscribe([&](const std::string& t) { tips.push_back(t); });
    auto photo = zmplatform::UIImage::imageWithBitmap(zmplatform::Bitmap(300, 400, 0xFF406080u));
    auto jpegs = [&] {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(service->wbFolderName()))
            if (e.path().extension() == ".jpg")
                out.push_back(e.path());
        return out;
    };

    service->openWithImage("public.movie", photo);
    EXPECT_TRUE(jpegs().empty());

    // No role in this process gives the whiteboard share right: saved, not opened, the tip sent.
    service->openWithImage("public.image", photo);
    const auto saved = jpegs();
    ASSERT_EQ(saved.size(), 1u);
    const auto image = zmplatform::UIImage::imageWithContentsOfFile(saved[0].string());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 640);
    EXPECT_EQ(image->pixelHeight(), 853);
    EXPECT_EQ(tips.size(), 1u);
    EXPECT_TRUE(Board("Open ").empty());
}

TEST_F(DataAreaOperatorTest, APickedPhotoIsOpenedAsABoardWithTheShareAndLayoutRights) {
    namespace fs = std::filesystem;
    // The local user's role may see and share whiteboards.
    RolePermissionEngineAdaptor::initRolePermissionStringTable();
    std::set<std::string> codes;
    for (int n : {29, 30})
        codes.insert(*meetingcore::RolePermissionTable::CodeOf(static_cast<RolePermission>(n)));
    auto roles = std::make_shared<std::list<RoleInfo>>();
    roles->push_back(RoleInfo{"member", codes});
    c.InitRolePermission(roles, std::make_shared<std::map<std::string, RolePermissionInfo>>());
    c.GetUserManager().GetUserObj(kLocalUserID)->strRole = "member";
    // The room service (made first: it writes the requests to the core) and its layout model.
    const auto layout = MeetingRoomService::shareInstance()->layoutModel();
    ASSERT_TRUE(layout);
    RolePermissionManager& rights = RolePermissionManager::shared();
    rights.reset();
    std::vector<OperateRightsDataObj> asked;
    rights.setRightsWriter([&](const OperateRightsDataObj& r) { asked.push_back(r); });
    auto answer = [&](int32_t holder, int32_t index) {
        ASSERT_FALSE(asked.empty());
        auto a = std::make_shared<OperateRightsDataObj>(asked.back());
        a->user = holder;
        a->rights_index = index;
        rights.OnOperateRightsWithResult(0, a);
    };
    std::vector<std::string> tips;
    service->signalCheckSharePermissionTip.signal().subscribe([&](const std::string& t) { tips.push_back(t); });

    service->openWithImage("public.image", zmplatform::UIImage::imageWithBitmap(zmplatform::Bitmap(400, 300, 0xFF406080u)));
    EXPECT_TRUE(tips.empty());
    // Share right asked, answered with rights index 3; the layout right is held by user 30.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].operate, 1);
    EXPECT_EQ(asked[0].rights, 6);
    EXPECT_TRUE(Board("Open ").empty()) << "opened before the rights were given";
    answer(static_cast<int32_t>(kLocalUserID), 3);
    EXPECT_TRUE(Board("Open ").empty());
    answer(30, 0);

    // Opened as the local user's board with the share's rights index, the saved photo at its send
    // size (landscape: 1136 high) and its length; the main view shows the data area.
    std::vector<fs::path> saved;
    for (const auto& e : fs::directory_iterator(service->wbFolderName()))
        if (e.path().extension() == ".jpg")
            saved.push_back(e.path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(Board("Open "), (Lines{"Open " + std::to_string(kLocalUserID) + " 3 " + saved[0].string() +
                                     " 1514 1136 " + std::to_string(fs::file_size(saved[0]))}));
    EXPECT_EQ(layout->mainViewLayout.get(), 2);
    rights.setRightsWriter(nullptr);
    rights.reset();
}

}  // namespace
