#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "multiwhiteboard/MultiWBFileManager.h"
#include "tests/multiwhiteboard/FakeFileManager.h"
#include "tests/multiwhiteboard/RecordingCore.h"
#include "tests/multiwhiteboard/WBBoardTestSupport.h"
#include "tests/support/StandaloneSessionManager.h"
#include "tests/support/TestSupport.h"

using namespace multiwhiteboard;
using wbtest::GuidText;

namespace {

const _GUID kDocA = {0xA0000001, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
const _GUID kDocB = {0xB0000002, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
const _GUID kParent = {0xF0000003, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

class NoSessions : public zmtest::StandaloneSessionManager {
public:
    HRESULT Send(uint16_t, unsigned char*, uint32_t) override { return E_FAIL; }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO*) override { return E_FAIL; }
};

using wbtest::RecordingCore;

class WBFileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dispatcher.StopDispatcher();  // events are handed over by the test, except where said
        ASSERT_TRUE(files.Init(false, &core, &factory, &sessions, &fm, &dispatcher));
        files.SetFileRecvFolder(temp.str().c_str());
        files.SetParentGuid(kParent);
    }
    // Hands an event of a transfer to the file manager as the dispatcher would.
    void Event(uint32_t transfer, uint32_t event, uint16_t high) {
        HandlerMsg msg;
        msg.msgId = WB_MSG_FILEMANAGER;
        msg.param1 = event;
        msg.param2 = (static_cast<int64_t>(high) << 16) | (transfer & 0xFFFF);
        files.OnFileManagerMessage(&msg);
    }
    std::string Folder(const _GUID& g) { return temp.str() + "/" + GuidText(g) + "/"; }

    zmtest::TempDir temp;
    wbtest::NoServicesFactory factory;
    NoSessions sessions;
    wbtest::FakeFileManager fm;
    RecordingCore core;
    MsgDispatcher dispatcher;
    MultiWBFileManager files;
};

TEST(WBFileManager, DownloadPageCountIsKeptBelow999) {
    MultiWBFileManager files;
    EXPECT_EQ(files.GetDefaultDownloadPageCount(), 2u);
    const std::pair<int32_t, uint32_t> cases[] = {{-1, 999}, {5000, 999}, {999, 999}, {998, 998}, {10, 10}, {0, 0}};
    for (const auto& c : cases) {
        files.SetDefaultDownloadPageCount(c.first);
        EXPECT_EQ(files.GetDefaultDownloadPageCount(), c.second) << c.first;
    }
}

TEST(WBFileManager, TheSharedModeNeedsItsServicesAndTheLocalModeMovesNothing) {
    wbtest::CaptureWBLog log;
    wbtest::NoServicesFactory factory;
    NoSessions sessions;
    wbtest::FakeFileManager fm;
    MsgDispatcher dispatcher;
    MultiWBFileManager files;
    EXPECT_FALSE(files.Init(false, nullptr, &factory, nullptr, &fm, &dispatcher));
    EXPECT_TRUE(log.Has("Init File Manager Failed,Invalid Pointer."));
    EXPECT_FALSE(files.Init(false, nullptr, nullptr, &sessions, &fm, &dispatcher));
    EXPECT_FALSE(files.Init(false, nullptr, &factory, &sessions, nullptr, &dispatcher));

    ASSERT_TRUE(files.Init(true, nullptr, nullptr, nullptr, &fm, &dispatcher));
    ASSERT_TRUE(files.AddLocalMainFile(1, kDocA, false, 3, "a.pdf", "/tmp/x", "a.pdf", "pdf", 10, 20));
    EXPECT_FALSE(files.AddRemoteFile(1, kDocB, true, false, "TCP:127.0.0.1:1", 7, 9));
    EXPECT_EQ(files.SendFile(kDocA, false), 0u);
    EXPECT_TRUE(log.Has("MultiWBFileManager::SendFile Fail !"));
    EXPECT_TRUE(fm.Calls().empty());
    dispatcher.StopDispatcher();
}

TEST_F(WBFileManagerTest, LocalFilesAreListedByBoardOnceEach) {
    wbtest::CaptureWBLog log;
    EXPECT_FALSE(files.AddLocalMainFile(1, kDocA, true, 3, "a.pdf", nullptr, "a.pdf", "pdf", 10, 20));
    EXPECT_TRUE(log.Has("MultiWBFileManager::AddLocalMainFile Fail."));
    EXPECT_FALSE(files.AddLocalFile(1, kDocA, true, nullptr, "p.png"));
    EXPECT_TRUE(log.Has("MultiWBFileManager::AddLocalFile Fail."));
    ASSERT_TRUE(files.AddLocalMainFile(1, kDocA, true, 3, "a.pdf", "/tmp/x", "a.pdf", "pdf", 10, 20));
    EXPECT_TRUE(log.Has("MultiWBFileManager::AddLocalMainFile :1,/tmp/x/,a.pdf."));
    EXPECT_FALSE(files.AddLocalMainFile(2, kDocA, true, 3, "b.pdf", "/tmp/y/", "b.pdf", "pdf", 10, 20));
    EXPECT_FALSE(files.AddLocalFile(2, kDocA, true, "/tmp/y/", "b.png"));
    ASSERT_TRUE(files.AddLocalFile(2, kDocB, true, "/tmp/y/", "b.png"));

    WBFileItem item;
    ASSERT_TRUE(files.GetFileItem(kDocA, item));
    EXPECT_EQ(item.boardId, 1u);
    EXPECT_STREQ(item.folder, "/tmp/x/");
    EXPECT_STREQ(item.fileName, "a.pdf");
    EXPECT_STREQ(item.extension, "pdf");
    EXPECT_EQ(item.mainFile, 1);
    EXPECT_EQ(item.upload, 1);
    EXPECT_EQ(item.subFileCount, 3);
    EXPECT_EQ(item.width, 10);
    EXPECT_EQ(item.height, 20);
    EXPECT_EQ(item.transferId, 0u);
    ASSERT_TRUE(files.GetFileItem(kDocB, item));
    EXPECT_EQ(item.mainFile, 0);
    EXPECT_STREQ(item.folder, "/tmp/y/");
    EXPECT_FALSE(files.GetFileItem(kParent, item));

    std::vector<WBFileItem> list;
    ASSERT_TRUE(files.GetFileList(2, list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(GuidText(list[0].guid), GuidText(kDocB));
}

TEST_F(WBFileManagerTest, ARemoteFileGetsAFolderOfItsOwnAndItsCurrentPageFirst) {
    ASSERT_TRUE(files.AddRemoteFile(4, kDocA, true, true, "TCP:127.0.0.1:9", 0x33, 777));
    const std::string folder = Folder(kDocA);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(fm.Calls().size(), 1u);
    EXPECT_EQ(fm.Calls()[0], "StartRecvFile " + GuidText(kDocA) + " 777 51 TCP:127.0.0.1:9 " + folder +
                                 " (null) skip msg 6002");
    // A second time with the same GUID starts nothing.
    EXPECT_FALSE(files.AddRemoteFile(5, kDocA, false, false, "TCP:127.0.0.1:9", 0x33, 777));
    EXPECT_EQ(fm.Calls().size(), 1u);

    files.SetDefaultDownloadPageCount(10);
    EXPECT_TRUE(files.RecvFile(kDocA, 6));
    EXPECT_TRUE(files.RecvFile(kDocB, 6));  // not listed: nothing asked
    EXPECT_EQ(fm.Calls().back(), "TransferSubFile 65537 6 10 limit");
    EXPECT_EQ(fm.Calls().size(), 2u);
    WBFileItem item;
    ASSERT_TRUE(files.GetFileItem(kDocA, item));
    EXPECT_EQ(item.transferId, 65537u);
    EXPECT_EQ(item.upload, 0);
    EXPECT_EQ(item.removeFolder, 1);
    EXPECT_STREQ(item.folder, folder.c_str());

    // A download that cannot start leaves no folder behind.
    fm.nextTransfer = 0;
    EXPECT_FALSE(files.AddRemoteFile(4, kDocB, false, false, "TCP:127.0.0.1:9", 0x33, 777));
    EXPECT_FALSE(std::filesystem::exists(Folder(kDocB)));
    EXPECT_FALSE(files.GetFileItem(kDocB, item));

    // A downloaded document's folder outlives its removal; a later download of it that cannot
    // start leaves that folder and the pages in it alone.
    temp.WriteFile(GuidText(kDocA) + "/page4.png", std::string(100, 'p'));
    EXPECT_TRUE(files.RemoveAllFile(kDocA));
    EXPECT_FALSE(files.AddRemoteFile(4, kDocA, true, true, "TCP:127.0.0.1:9", 0x33, 777));
    EXPECT_TRUE(std::filesystem::exists(folder + "page4.png"));
}

TEST_F(WBFileManagerTest, UploadsEnterTheFileListOnlyWhenTheServerAllowsIt) {
    wbtest::CaptureWBLog log;
    ASSERT_TRUE(files.AddLocalMainFile(1, kDocA, false, 3, "report.pdf", "/tmp/x", "a.pdf", "pdf", 10, 20));
    ASSERT_TRUE(files.AddLocalFile(1, kDocB, false, "/tmp/y", "pic.png"));
    fm.saveEnabled = false;
    EXPECT_EQ(files.SendFile(kDocA, true), 0u);
    EXPECT_TRUE(log.Has("MultiWBFileManager::SendFile Fail,EnableSaveFileInServer() && bSaveInServer!"));
    EXPECT_TRUE(fm.Calls().empty());

    fm.saveEnabled = true;
    EXPECT_EQ(files.SendFile(kDocA, true), 65537u);
    EXPECT_EQ(files.SendFile(kDocA, true), 0u);  // its transfer runs
    // An extra file never enters the list, even when asked.
    EXPECT_EQ(files.SendFile(kDocB, true), 65538u);
    EXPECT_EQ(files.SendFile(kParent, false), 0u);  // not listed
    const std::vector<std::string> expected = {
        "StartSendFile2 " + GuidText(kDocA) + " parent " + GuidText(kParent) +
            " type 2 pages 3 10x20 name report.pdf ext pdf size 0 /tmp/x/a.pdf (null) msg 6002",
        "StartSendFile " + GuidText(kDocB) + " /tmp/y/pic.png (null) msg 6002",
    };
    EXPECT_EQ(fm.Calls(), expected);
    WBFileItem item;
    ASSERT_TRUE(files.GetFileItem(kDocA, item));
    EXPECT_EQ(item.saveOnServer, 1);
    ASSERT_TRUE(files.GetFileItem(kDocB, item));
    EXPECT_EQ(item.saveOnServer, 0);
}

TEST_F(WBFileManagerTest, TransferEventsReachTheCore) {
    wbtest::CaptureWBLog log;
    ASSERT_TRUE(files.AddRemoteFile(4, kDocA, true, false, "TCP:127.0.0.1:9", 0x33, 777));  // 65537
    ASSERT_TRUE(files.AddLocalMainFile(5, kDocB, false, 3, "b.pdf", "/tmp/x", "b.pdf", "pdf", 10, 20));
    ASSERT_EQ(files.SendFile(kDocB, false), 65538u);
    fm.ClearCalls();
    fm.total = 500;
    fm.done = 125;
    fm.checkCode = 4242;
    fm.appId = 0x44;
    fm.addr = "TCP:127.0.0.1:7000";
    const std::string a = GuidText(kDocA), b = GuidText(kDocB);
    struct Case {
        uint32_t transfer, event;
        uint16_t high;
        std::vector<std::string> core;  // what the core hears
        std::vector<std::string> fm;    // what the file manager is asked
    } cases[] = {
        {65537, 4101, 0, {"progress 4 " + a + " 0 500/125"}, {"GetProgress 65537"}},
        {65538, 4101, 0, {"progress 5 " + b + " 1 500/125"}, {"GetProgress 65538"}},
        {65537, 4099, 3, {"subfile 4 " + a + " 3 /tmp/page.png 1234"}, {"GetSubFileInfo 65537 3"}},
        {65538, 4099, 3, {}, {}},  // uploads have no pages to report
        {65538, 4112, 0, {"sendrep 5 " + b + " 4242 68 TCP:127.0.0.1:7000"}, {"GetFileSrvInfo 65538"}},
        {65537, 4100, 0, {}, {}},
        {65537, 4200, 0, {}, {}},
        {0x10005, 4098, 0, {}, {}},  // no transfer of that id
        {65538, 4098, 0, {"finished 5 " + b + " 1"}, {"StopFile 65538"}},
        {65537, 4097, 2, {"error 4 " + a + " 0"}, {"StopFile 65537"}},
        {65537, 4101, 0, {}, {}},  // the failed transfer is over
    };
    for (const Case& c : cases) {
        core.Clear();
        fm.ClearCalls();
        Event(c.transfer, c.event, c.high);
        EXPECT_EQ(core.Calls(), c.core) << c.transfer << " " << c.event;
        EXPECT_EQ(fm.Calls(), c.fm) << c.transfer << " " << c.event;
    }
    EXPECT_TRUE(log.Has("Invalid File Event,FileID = 5,Event = 4098."));
    EXPECT_TRUE(log.Has("OnFileFinished,FileID = 2,WBID = 5."));
    WBFileItem item;
    ASSERT_TRUE(files.GetFileItem(kDocA, item));
    EXPECT_EQ(item.transferId, 0u);
    // Once its transfer is over, a file may be sent again.
    EXPECT_EQ(files.SendFile(kDocB, false), 65539u);
}

TEST_F(WBFileManagerTest, ServerInfoOrPagesThatCannotBeReadAreNotReported) {
    ASSERT_TRUE(files.AddLocalMainFile(5, kDocB, false, 3, "b.pdf", "/tmp/x", "b.pdf", "pdf", 10, 20));
    ASSERT_EQ(files.SendFile(kDocB, true), 65537u);
    ASSERT_TRUE(files.AddRemoteFile(4, kDocA, true, false, "TCP:127.0.0.1:9", 0x33, 777));
    fm.srvInfoResult = E_FAIL;
    fm.subFileResult = E_FAIL;
    Event(65537, 4112, 0);
    Event(65538, 4099, 1);
    EXPECT_TRUE(core.Calls().empty());
    EXPECT_EQ(fm.Calls().size(), 4u);  // two starts, the two questions
}

TEST_F(WBFileManagerTest, EventsComeThroughTheTransfersRecordOnTheDispatcherThread) {
    MsgDispatcher running;
    MultiWBFileManager live;
    ASSERT_TRUE(live.Init(false, &core, &factory, &sessions, &fm, &running));
    ASSERT_TRUE(live.AddLocalMainFile(5, kDocB, false, 3, "b.pdf", "/tmp/x", "b.pdf", "pdf", 10, 20));
    ASSERT_EQ(live.SendFile(kDocB, false), 65537u);
    fm.addr = "TCP:127.0.0.1:7000";
    fm.checkCode = 1;
    fm.appId = 2;
    ASSERT_TRUE(fm.Deliver(65537, 4112, 0));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !core.Calls().empty(); }));
    EXPECT_EQ(core.Calls()[0], "sendrep 5 " + GuidText(kDocB) + " 1 2 TCP:127.0.0.1:7000");
    EXPECT_NE(core.LastThread(), std::this_thread::get_id());
    running.StopDispatcher();
}

TEST_F(WBFileManagerTest, LoadStreamReadsRangesOfAPlainFileName) {
    std::string content(40000, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 256);
    zmtest::TempDir local;
    local.WriteFile("doc.bin", content);
    local.WriteFile("sub/inner.bin", "inner");
    ASSERT_TRUE(files.AddLocalFile(1, kDocA, false, local.str().c_str(), "doc.bin"));

    uint32_t read = 99;
    std::unique_ptr<uint8_t[]> whole(files.LoadStream(kDocA, "doc.bin", 0, 0, read));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(read, 40000u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(whole.get()), read), content);
    std::unique_ptr<uint8_t[]> part(files.LoadStream(kDocA, "doc.bin", 1000, 5000, read));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(part.get()), read), content.substr(1000, 5000));
    std::unique_ptr<uint8_t[]> tail(files.LoadStream(kDocA, "doc.bin", 30000, 10000, read));
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(read, 10000u);

    struct Refused {
        const char* why;
        _GUID guid;
        const char* name;
        uint32_t position, length;
    } refused[] = {
        {"past the end", kDocA, "doc.bin", 30000, 20000},
        {"wrapping range", kDocA, "doc.bin", 0xFFFFF000u, 0x2000},
        {"length 0 from a position", kDocA, "doc.bin", 1, 0},
        {"missing file", kDocA, "none.bin", 0, 0},
        {"folder", kDocA, "sub", 0, 0},
        {"unknown GUID", kDocB, "doc.bin", 0, 0},
        {"null name", kDocA, nullptr, 0, 0},
        {"name with a folder", kDocA, "sub/inner.bin", 0, 0},
        {"parent folder", kDocA, "../doc.bin", 0, 0},
        {"dot dot", kDocA, "..", 0, 0},
        {"empty name", kDocA, "", 0, 0},
    };
    for (const Refused& r : refused) {
        read = 99;
        EXPECT_EQ(files.LoadStream(r.guid, r.name, r.position, r.length, read), nullptr) << r.why;
        EXPECT_EQ(read, 0u) << r.why;
    }
}

TEST_F(WBFileManagerTest, GetFilePathNameJoinsTheFoldersOwnFiles) {
    ASSERT_TRUE(files.AddLocalFile(1, kDocA, false, "/tmp/x", "doc.bin"));
    char out[16];
    ASSERT_TRUE(files.GetFilePathName(kDocA, "p1.png", out, sizeof(out)));
    EXPECT_STREQ(out, "/tmp/x/p1.png");
    EXPECT_TRUE(files.GetFilePathName(kDocA, "p12.png", out, 15));   // 14 characters and the NUL
    EXPECT_FALSE(files.GetFilePathName(kDocA, "p123.png", out, 15));  // 15 do not fit
    EXPECT_FALSE(files.GetFilePathName(kDocA, nullptr, out, sizeof(out)));
    EXPECT_FALSE(files.GetFilePathName(kDocB, "p1.png", out, sizeof(out)));
    EXPECT_FALSE(files.GetFilePathName(kDocA, "../p.png", out, sizeof(out)));
    EXPECT_FALSE(files.GetFilePathName(kDocA, "..", out, sizeof(out)));
}

TEST_F(WBFileManagerTest, RemovingAFileStopsItsTransferAndDeletesOnlyAFolderItOwns) {
    // A downloaded picture: its folder goes with it.
    ASSERT_TRUE(files.AddRemoteFile(4, kDocA, false, false, "TCP:127.0.0.1:9", 0x33, 777));
    const std::string received = Folder(kDocA);
    std::filesystem::create_directories(received + "pages");
    zmtest::TempDir document;
    const std::filesystem::path picture = temp.WriteFile("pic/p.png", "png").parent_path();
    document.WriteFile("d.pdf", "pdf");
    // An extra picture whose folder below the receive folder belongs to it (no local name):
    // removed.
    ASSERT_TRUE(files.AddLocalFile(4, kDocB, true, picture.string().c_str(), ""));
    // The board's own document under its local name: kept.
    ASSERT_TRUE(files.AddLocalMainFile(6, kParent, true, 1, "d.pdf", document.str().c_str(), "d.pdf", "pdf", 1, 1));

    EXPECT_TRUE(files.RemoveAllFile(4));
    EXPECT_EQ(fm.Calls().back(), "StopFile 65537");
    EXPECT_FALSE(std::filesystem::exists(received));
    EXPECT_FALSE(std::filesystem::exists(picture));
    WBFileItem item;
    EXPECT_FALSE(files.GetFileItem(kDocA, item));
    EXPECT_FALSE(files.GetFileItem(kDocB, item));
    ASSERT_TRUE(files.GetFileItem(kParent, item));
    EXPECT_TRUE(files.RemoveAllFile(kParent));
    EXPECT_TRUE(std::filesystem::exists(document.path() / "d.pdf"));
    EXPECT_FALSE(files.RemoveAllFile(kParent));

    // A downloaded document keeps its pages when its board goes; Release stops what still runs.
    ASSERT_TRUE(files.AddRemoteFile(7, kDocB, true, false, "TCP:127.0.0.1:9", 0x33, 777));
    ASSERT_TRUE(files.AddRemoteFile(7, kDocA, false, false, "TCP:127.0.0.1:9", 0x33, 777));
    files.Release();
    EXPECT_EQ(fm.Calls()[fm.Calls().size() - 2], "StopFile 65538");
    EXPECT_EQ(fm.Calls().back(), "StopFile 65539");
    EXPECT_TRUE(std::filesystem::exists(Folder(kDocB)));
    EXPECT_FALSE(std::filesystem::exists(Folder(kDocA)));
}

TEST(WBFileManager, OnlyFoldersInsideTheReceiveFolderMayBeRemoved) {
    const struct Case {
        const char* folder;
        const char* recv;
        bool removable;
    } cases[] = {
        {"/data/wb/{guid}/", "/data/wb", true},
        {"/data/wb/{guid}", "/data/wb/", true},
        {"/data/wb/a/b/", "/data/wb", true},
        {"/data/wb/", "/data/wb", false},   // the receive folder itself
        {"/data/wb//", "/data/wb", false},
        {"/data/wbx/", "/data/wb", false},  // a sibling that shares its start
        {"/data/", "/data/wb", false},
        {"/", "/data/wb", false},
        {"", "/data/wb", false},
        {"/data/wb/../", "/data/wb", false},
        {"/data/wb/x/../../etc/", "/data/wb", false},
        {"/data/wb/./", "/data/wb", false},
        {"/tmp/x/", "", false},  // no receive folder: nothing is removed
        {"/tmp/x/", "/", false},
        {"/tmp/x/", "//", false},
        {"/data/wb/../wb/x/", "/data/wb/../wb", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MultiWBFileManager::IsRemovableFolder(c.folder, c.recv), c.removable)
            << "\"" << c.folder << "\" in \"" << c.recv << "\"";
}

TEST_F(WBFileManagerTest, AFolderOutsideTheReceiveFolderIsKeptWhenItsFileGoes) {
    zmtest::TempDir outside;
    outside.WriteFile("keep.png", "png");
    ASSERT_TRUE(files.AddLocalFile(4, kDocB, true, outside.str().c_str(), ""));
    ASSERT_TRUE(files.AddLocalFile(4, kDocA, true, "", ""));  // stored as "/"
    EXPECT_TRUE(files.RemoveAllFile(4));
    EXPECT_TRUE(std::filesystem::exists(outside.path() / "keep.png"));
    WBFileItem item;
    EXPECT_FALSE(files.GetFileItem(kDocB, item));
}

TEST(WBFileManager, NoDownloadStartsWithoutAReceiveFolder) {
    wbtest::CaptureWBLog log;
    wbtest::NoServicesFactory factory;
    NoSessions sessions;
    wbtest::FakeFileManager fm;
    MsgDispatcher dispatcher;
    dispatcher.StopDispatcher();
    MultiWBFileManager files;
    RecordingCore core;
    ASSERT_TRUE(files.Init(false, &core, &factory, &sessions, &fm, &dispatcher));
    const _GUID doc = {0xC1000001, 0x7, 0x8, {9, 9, 9, 9, 1, 2, 3, 4}};
    EXPECT_FALSE(files.AddRemoteFile(4, doc, true, false, "TCP:127.0.0.1:9", 0x33, 777));
    EXPECT_TRUE(log.Has("MultiWBFileManager::AddRemoteFile Fail,no receive folder."));
    EXPECT_FALSE(std::filesystem::exists("/" + GuidText(doc)));
    files.SetFileRecvFolder("/");
    EXPECT_FALSE(files.AddRemoteFile(4, doc, true, false, "TCP:127.0.0.1:9", 0x33, 777));
    EXPECT_FALSE(std::filesystem::exists("/" + GuidText(doc)));
    EXPECT_TRUE(fm.Calls().empty());
}

}  // namespace
