// The data area service as the second participant of a real whiteboard: two whiteboard
// components with their own session managers and file managers, logged in to the fake
// whiteboard, file-list and transfer servers on 127.0.0.1. A opens a photo as a board; B's
// component reports through the bridge's notify object to the data area service, whose
// whiteboard folder is B's receive folder. B's file cache records the received page, which is
// shrunk on disk, and B's subjects carry A's stroke, its move and its removal. A's picture on
// the board's page is recorded, shrunk, and followed when A moves it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Adaptor/MultiWhiteBoardAdaptor/MultiWBNotifyAdaptor.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "filemanager/FileManager.h"
#include "filetransfer/FileSenderReceiver.h"
#include "framecore/base/WTime.h"
#include "multiwhiteboard/WBGraphicsObj.h"
#include "platform/MainLoop.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/UIApplication.h"
#include "tests/filemanager/FileManagerRig.h"
#include "tests/filemanager/MakeJpeg.h"
#include "tests/multiwhiteboard/WhiteboardParticipant.h"
#include "tests/peers/filetransfer/SessionFileServer.h"
#include "tests/peers/whiteboard/FakeWhiteboardServer.h"

namespace {

namespace fs = std::filesystem;
using zmpeer::FakeWhiteboardServer;
using zmpeer::SessionFileServer;

constexpr uint32_t kTransferCheck = 4321;
constexpr uint32_t kBoundMs = 60000;

// One participant: the whiteboard and the file manager on the participant's session manager,
// both working in folder.
class Side {
public:
    Side(zmpeer::SessionStack& stack, zmplatform::MainLoop& loop, std::string folder)
        : board(stack), factory(stack.Alloc()), folder(std::move(folder)), m_loop(loop) {
        ok = board.Ok() && WDllCreateComponent_FileManager2(CLSID_FileManager2, IID_IFileManager, nullptr, &factory,
                                                             reinterpret_cast<void**>(&fm)) == S_OK &&
             fm != nullptr;
    }
    ~Side() {
        if (board.wb != nullptr) board.wb->Release();
        board.wb = nullptr;
        if (fm != nullptr) fm->Release();
        m_loop.RunUntilIdle();
    }
    bool LogIn(zmpeer::FakeFileMgrServer& server, const char* name) {
        board.client.Manager().NonDelegatingAddRef();
        IUnknown* sessions = static_cast<ISessionManager2*>(&board.client.Manager());
        if (fm->Initialize(sessions, folder.c_str(), folder.c_str()) != S_OK) return false;
        if (fm->Login(zmpeer::FakeFileMgrServer::kAppId, server.AddrLink().c_str(), "room-node", 2, 900, 1, name,
                      L"Someone", "pw", nullptr, "tok", &files) != S_OK)
            return false;
        if (!m_loop.RunUntil([&] { return !files.logins.empty(); }, kBoundMs)) return false;
        return files.logins[0].error == 0 && board.wb->Initialize(nullptr, fm) == 0;
    }

    wbtest::Participant board;
    fmtest::Factory factory;
    IFileManager* fm = nullptr;
    fmtest::Listener files;
    std::string folder;
    bool ok = false;

private:
    zmplatform::MainLoop& m_loop;
};

class DataAreaEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("ZM_DATA_DIR")) m_oldData = old;
        ::setenv("ZM_DATA_DIR", data.str().c_str(), 1);
        // A small screen: 40 x 30 pixels, so that the received picture is shrunk.
        zmplatform::UIDeviceProfile profile;
        profile.width = 40;
        profile.height = 30;
        profile.scale = 1;
        profile.apply();
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(wbServer.SetDocument("<WBDoc><WBSel Sel=\"0\" /></WBDoc>"));
        ASSERT_TRUE(wbServer.Start());
        ASSERT_TRUE(fileList.Start());
        ASSERT_TRUE(transfers.Start());
        fileList.SetTransferServer(SessionFileServer::kAppId, transfers.AddrLink(), kTransferCheck);
        service = DataAreaService::instance();
        notifyB.setDelegate(service);
    }
    void TearDown() override {
        a.reset();
        b.reset();
        transfers.Stop();
        fileList.Stop();
        wbServer.Stop();
        notifyB.setDelegate({});
        service.reset();
        DataAreaService::destroy();
        loop.RunUntilIdle();
        zmplatform::UIDeviceProfile::phone().apply();
        if (m_oldData)
            ::setenv("ZM_DATA_DIR", m_oldData->c_str(), 1);
        else
            ::unsetenv("ZM_DATA_DIR");
    }
    bool Until(const std::function<bool()>& done) { return loop.RunUntil(done, kBoundMs); }
    // B's cache entry of that picture object on the board, if any.
    std::optional<WBFileCache::Entry> PictureEntry(uint32_t board, uint32_t pictureId) {
        for (const auto& e : service->fileCache().entries(board))
            if (e.count("objID") && e.at("objID").asUInt() == pictureId) return e;
        return std::nullopt;
    }
    // B's copy of that picture once the cache records it and its file on disk is shrunk to 40
    // pixels wide; null when that does not happen in time.
    zmplatform::UIImageRef ArrivedPicture(uint32_t board, uint32_t pictureId, const fs::path& file) {
        zmplatform::UIImageRef image;
        const bool came = Until([&] {
            image = zmplatform::UIImage::imageWithContentsOfFile(file.string());
            return PictureEntry(board, pictureId) && image && image->pixelWidth() == 40;
        });
        return came ? image : nullptr;
    }

    // A logs in, opens a 64 x 48 photo from aFolder as a board and uploads it: the board's id
    // and the GUID text of its document.
    void OpenPhotoBoardOnA(zmtest::TempDir& aFolder, uint32_t* board, std::string* guidText) {
        a = std::make_unique<Side>(stack, loop, aFolder.str());
        ASSERT_TRUE(a->ok);
        ASSERT_TRUE(a->LogIn(fileList, "user-1"));
        ASSERT_EQ(a->board.Join(1, wbServer.AddrLink(), FakeWhiteboardServer::kAppId), 0);
        ASSERT_TRUE(Until([&] { return a->board.notify.Has("GetDocRep"); }));
        ASSERT_EQ(a->board.wb->SetAccessMode(wbtest::kFullAccess), 0);
        const std::string jpeg = fmtest::MakeJpeg(64, 48);
        const fs::path photo = aFolder.WriteFile("pics/Harbour.jpg", jpeg);
        tagSIZE size{64, 48};
        *board = a->board.wb->Open(1, 0, photo.string().c_str(), &size, static_cast<uint32_t>(jpeg.size()));
        ASSERT_NE(*board, 0u);
        const std::string sid = std::to_string(*board);
        std::string canSend;
        ASSERT_TRUE(Until([&] {
            for (const auto& call : a->board.notify.Calls())
                if (call.rfind("CanSendFile " + sid + " ", 0) == 0) canSend = call;
            return !canSend.empty();
        })) << ::testing::PrintToString(a->board.notify.Calls());
        *guidText = canSend.substr(std::string("CanSendFile " + sid + " ").size());
        ASSERT_EQ(a->board.wb->UploadDocument(*board, true), 0);
        ASSERT_TRUE(Until([&] { return a->board.notify.Has("SendComplete " + sid + " " + *guidText); }));
    }
    // B, the data area service behind the bridge's notify (its folder the receive folder), logs
    // in and enters the shared board.
    void JoinB() {
        b = std::make_unique<Side>(stack, loop, service->wbFolderName());
        ASSERT_TRUE(b->ok);
        ASSERT_TRUE(b->LogIn(fileList, "user-2"));
        ASSERT_EQ(b->board.wb->Create(multiwhiteboard::WB_OPENMODE_NETSHARE, &wbtest::kSharedDoc, 2,
                                      wbtest::kCheckCode, FakeWhiteboardServer::kAppId,
                                      wbServer.AddrLink().c_str(), service->wbFolderName().c_str(), &notifyB),
                  0);
    }
    // A picture object for aFolder's pics/<name> (an 80 x 60 JPEG, grey unless given), for A to
    // put on a page.
    multiwhiteboard::WBPictureGraphics* PutPictureOnA(zmtest::TempDir& aFolder, const char* name,
                                                      const std::string& jpeg = fmtest::MakeJpeg(80, 60)) {
        aFolder.WriteFile(std::string("pics/") + name, jpeg);
        auto* picture =
            static_cast<multiwhiteboard::WBPictureGraphics*>(multiwhiteboard::WBDataHelper::AllocWBGraphicsObj(10));
        if (picture == nullptr) return nullptr;
        picture->m_file_name = (fs::path(aFolder.str()) / "pics" / name).string();
        multiwhiteboard::WBDataHelper::MakeRectToPointObj(picture, tagRECT{2, 2, 22, 17});
        return picture;
    }

    zmtest::TempDir data;
    std::optional<std::string> m_oldData;
    zmplatform::MainLoop loop;
    zmpeer::SessionStack stack;
    FakeWhiteboardServer wbServer{stack};
    zmpeer::FakeFileMgrServer fileList{stack};
    SessionFileServer transfers{stack};
    CMultiWBNotifyAdaptor notifyB;
    std::shared_ptr<DataAreaService> service;
    std::unique_ptr<Side> a, b;
};

TEST_F(DataAreaEndToEndTest, TheOtherParticipantsBoardAndDrawingReachTheSubjectsAndTheCache) {
    // A opens a photo as a board and uploads it, before B joins.
    zmtest::TempDir aFolder;
    uint32_t board = 0;
    std::string guidText;
    ASSERT_NO_FATAL_FAILURE(OpenPhotoBoardOnA(aFolder, &board, &guidText));
    const std::string sid = std::to_string(board);

    // A puts a picture on the page; its file is uploaded before B joins.
    auto* picture = PutPictureOnA(aFolder, "Boat.jpg");
    ASSERT_NE(picture, nullptr);
    const uint32_t pictureId = picture->m_id;
    const _GUID pictureFile = picture->m_file_guid;
    ASSERT_EQ(a->board.wb->AddObject(board, 1, picture), 0);  // the board takes the object
    char braced[WBASELIB::GUID_STRING_LEN + 1] = {};
    WBASELIB::StringFromGUID2(pictureFile, braced, sizeof braced);
    ASSERT_TRUE(Until([&] { return a->board.notify.Has("SendComplete " + sid + " " + braced); }))
        << ::testing::PrintToString(a->board.notify.Calls());

    // B: the data area service behind the bridge's notify, its folder the receive folder.
    std::vector<std::string> seen;
    std::mutex seenMutex;
    auto note = [&](std::string s) {
        std::lock_guard<std::mutex> g(seenMutex);
        seen.push_back(std::move(s));
    };
    auto saw = [&](const std::string& s) {
        std::lock_guard<std::mutex> g(seenMutex);
        return std::find(seen.begin(), seen.end(), s) != seen.end();
    };
    const std::thread::id mainThread = std::this_thread::get_id();
    bool objectsOnMain = true;
    service->signalAddWB.signal().subscribe([&](const auto& t) { note("add board " + std::get<1>(t)); });
    service->signalRecvSubFileComplete.signal().subscribe(
        [&](const auto& t) { note("page " + std::to_string(std::get<2>(t))); });
    service->signalRecvFileComplete.signal().subscribe([&](const auto& t) { note("file " + std::get<2>(t)); });
    service->signalAddWBObject.signal().subscribe([&](const auto& t) {
        objectsOnMain = objectsOnMain && std::this_thread::get_id() == mainThread;
        note("add " + std::to_string(std::get<1>(t)) + " type " + std::to_string(std::get<2>(t)->m_obj_type));
    });
    service->signalModifyWBObject.signal().subscribe([&](const auto& t) {
        const auto* line = dynamic_cast<const WBPointGraphics*>(std::get<2>(t).get());
        if (std::get<2>(t)->m_obj_type == 10)
            note("modify picture " + (line && !line->m_point.empty() ? line->m_point.front() : std::string("?")));
        else
            note("modify " + (line && !line->m_point.empty() ? line->m_point.back() : std::string("?")));
    });
    service->signalRemoveWBObject.signal().subscribe([&](const auto& t) {
        objectsOnMain = objectsOnMain && std::this_thread::get_id() == mainThread;
        note("remove " + std::to_string(std::get<2>(t)));
    });

    ASSERT_NO_FATAL_FAILURE(JoinB());
    ASSERT_TRUE(Until([&] { return saw("add board Harbour") && saw("page 0") && saw("file jpg"); }))
        << ::testing::PrintToString(seen);

    // The page image is recorded under its document's GUID and shrunk on disk to the screen.
    std::vector<WBFileCache::Entry> pages;
    for (const auto& e : service->fileCache().entries(board))
        if (!e.count("objID")) pages.push_back(e);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].at("fileGuid").asText(), guidText);
    EXPECT_EQ(pages[0].at("fileName").asText(), "Harbour.jpg");
    const fs::path received = fs::path(service->wbFolderName()) / guidText / "Harbour.jpg";
    ASSERT_TRUE(Until([&] {
        const auto image = zmplatform::UIImage::imageWithContentsOfFile(received.string());
        return image && image->pixelWidth() == 40;
    })) << received;
    EXPECT_EQ(zmplatform::UIImage::imageWithContentsOfFile(received.string())->pixelHeight(), 30);

    // The picture came with the board: it is recorded with its zero-based page and its points,
    // and its file is shrunk on disk to the screen.
    const auto pictures = service->wbPictureObjectArray();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]->m_id, pictureId);
    EXPECT_EQ(pictures[0]->m_page_index, 0);
    const fs::path boat = fs::path(service->wbFolderName()) / braced / "Boat.jpg";
    auto pictureEntry = [&] { return PictureEntry(board, pictureId); };
    const auto boatImage = ArrivedPicture(board, pictureId, boat);
    ASSERT_TRUE(boatImage) << boat;
    EXPECT_EQ(boatImage->pixelHeight(), 30);
    EXPECT_EQ(pictureEntry()->at("fileName").asText(), "Boat.jpg");
    EXPECT_EQ(pictureEntry()->at("fileIndex").asInt(), 0);

    // A moves the picture: B's subject carries the move and the cache entry takes its points.
    auto* movedPicture =
        static_cast<multiwhiteboard::WBPictureGraphics*>(multiwhiteboard::WBDataHelper::AllocWBGraphicsObj(10));
    movedPicture->m_id = pictureId;
    movedPicture->m_file_guid = pictureFile;
    movedPicture->m_file_name = "Boat.jpg";
    multiwhiteboard::WBDataHelper::MakeRectToPointObj(movedPicture, tagRECT{12, 7, 32, 22});
    ASSERT_EQ(a->board.wb->ModifyObject(board, 1, movedPicture), 0);
    ASSERT_TRUE(Until([&] { return saw("modify picture {12, 7}"); })) << ::testing::PrintToString(seen);
    const auto movedEntry = pictureEntry();
    ASSERT_TRUE(movedEntry);
    ASSERT_FALSE(movedEntry->at("point").asArray().empty());
    EXPECT_EQ(movedEntry->at("point").asArray().front().asText(), "{12, 7}");
    EXPECT_EQ(service->wbPictureObjectArray().at(0)->m_point.front(), "{12, 7}");

    // A draws a stroke, moves it and removes it: B's subjects carry each, on the main loop.
    auto* stroke = static_cast<multiwhiteboard::WBLineGraphics*>(multiwhiteboard::WBDataHelper::AllocWBGraphicsObj(3));
    ASSERT_NE(stroke, nullptr);
    const uint32_t strokeId = stroke->m_id;
    stroke->m_point = {{1, 1}, {5, 9}, {20, 4}};
    ASSERT_EQ(a->board.wb->AddObject(board, 1, stroke), 0);  // the board takes the object
    ASSERT_TRUE(Until([&] { return saw("add 1 type 3"); })) << ::testing::PrintToString(seen);
    auto* moved = static_cast<multiwhiteboard::WBLineGraphics*>(multiwhiteboard::WBDataHelper::AllocWBGraphicsObj(3));
    moved->m_id = strokeId;
    moved->m_point = {{11, 11}, {15, 19}, {30, 14}};
    ASSERT_EQ(a->board.wb->ModifyObject(board, 1, moved), 0);
    ASSERT_TRUE(Until([&] { return saw("modify {30, 14}"); })) << ::testing::PrintToString(seen);
    ASSERT_EQ(a->board.wb->DelObject(board, 1, strokeId), 0);
    ASSERT_TRUE(Until([&] { return saw("remove " + std::to_string(strokeId)); })) << ::testing::PrintToString(seen);
    EXPECT_TRUE(objectsOnMain);

    // B forgets the board: its entries go, and so does the folder of its last entry (the page's or
    // the picture's, whichever file arrived last).
    const auto before = service->fileCache().entries(board);
    ASSERT_EQ(before.size(), 2u);
    const fs::path last = fs::path(service->wbFolderName()) / before.back().at("fileGuid").asText();
    ASSERT_TRUE(last == received.parent_path() || last == boat.parent_path()) << last;
    service->removeSubFileList(board);
    EXPECT_TRUE(service->fileCache().entries(board).empty());
    EXPECT_FALSE(fs::exists(last));
}

// B is in the board when A puts a picture on it, and B's component asks the transfer server for
// the picture's file before A has logged in there to upload it: the server refuses (8193). B
// logs in again a moment later (test clock) and gets the picture; the cache records it and it
// is shrunk on disk.
TEST_F(DataAreaEndToEndTest, APictureAskedForBeforeItsSenderLoggedInArrivesLater) {
    struct ClockScope {
        ClockScope() { WBASELIB::TestClock::Install(false); }
        ~ClockScope() { WBASELIB::TestClock::Uninstall(); }
    } clock;
    zmtest::TempDir aFolder;
    uint32_t board = 0;
    std::string guidText;
    ASSERT_NO_FATAL_FAILURE(OpenPhotoBoardOnA(aFolder, &board, &guidText));
    ASSERT_NO_FATAL_FAILURE(JoinB());
    ASSERT_TRUE(Until([&] { return !service->fileCache().entries(board).empty(); }));

    // A's upload of the picture waits at the transfer server's door; B asks first.
    transfers.Server().HoldUploadLogins();
    // A colour ramp, so that what arrives can be told from another picture or a broken file.
    zmplatform::Bitmap ramp(80, 60);
    for (int y = 0; y < ramp.height; ++y)
        for (int x = 0; x < ramp.width; ++x)
            ramp.at(x, y) = 0xFF000000u | static_cast<uint32_t>(x * 3) << 16 | static_cast<uint32_t>(y * 4) << 8 |
                            static_cast<uint32_t>(255 - x * 2);
    const auto sent = zmplatform::UIImage::imageWithBitmap(ramp);
    ASSERT_TRUE(sent);
    auto* picture = PutPictureOnA(aFolder, "Kite.jpg", sent->jpegRepresentation(0.9));
    ASSERT_NE(picture, nullptr);
    const uint32_t pictureId = picture->m_id;
    char braced[WBASELIB::GUID_STRING_LEN + 1] = {};
    WBASELIB::StringFromGUID2(picture->m_file_guid, braced, sizeof braced);
    ASSERT_EQ(a->board.wb->AddObject(board, 1, picture), 0);
    ASSERT_TRUE(Until([&] { return transfers.Server().UnknownFileLogins() == 1; })) << "B was refused";
    EXPECT_FALSE(a->board.notify.Has("SendComplete " + std::to_string(board) + " " + braced));

    // A gets in and uploads; B's next login finds the file once the clock passes the retry's
    // pause (a pause armed after this step ends in real time).
    transfers.Server().Release();
    ASSERT_TRUE(Until([&] { return a->board.notify.Has("SendComplete " + std::to_string(board) + " " + braced); }))
        << ::testing::PrintToString(a->board.notify.Calls());
    WBASELIB::TestClock::Advance(filetransfer::FILE_LOGIN_RETRY_MS);
    const fs::path kite = fs::path(service->wbFolderName()) / braced / "Kite.jpg";
    const auto got = ArrivedPicture(board, pictureId, kite);
    ASSERT_TRUE(got) << kite;
    ASSERT_EQ(got->pixelHeight(), 30);
    // The picture that came is the ramp A sent, halved: each pixel against the mean of its 2 x 2
    // block of the ramp.
    double squares = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            for (int shift : {16, 8, 0}) {
                double mean = 0;
                for (int i = 0; i < 4; ++i) mean += (ramp.at(2 * x + i % 2, 2 * y + i / 2) >> shift) & 0xFF;
                const double d = static_cast<double>((got->bitmap().at(x, y) >> shift) & 0xFF) - mean / 4;
                squares += d * d;
            }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / (40 * 30 * 3) + 1e-9));
    EXPECT_GT(psnr, 30) << "the picture that arrived is not the one sent";
    EXPECT_EQ(PictureEntry(board, pictureId)->at("fileName").asText(), "Kite.jpg");
}

}  // namespace
