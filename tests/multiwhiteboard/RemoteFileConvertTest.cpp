#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "multiwhiteboard/MultiWBGraphicsHelper.h"
#include "multiwhiteboard/RemoteFileConvert.h"
#include "tests/multiwhiteboard/FakeFileManager.h"
#include "tests/multiwhiteboard/WBBoardTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace multiwhiteboard;
using wbtest::GuidText;

namespace {

const _GUID kFolder = {0xF0000003, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

class RecordingConvertNotify : public IRemoteFileConvertNotify, public wbtest::CallLog {
public:
    void OnConvertProgress(uint32_t id, uint32_t v1, uint32_t v2, uint32_t code) override {
        Add("progress " + std::to_string(id) + " " + std::to_string(v1) + " " + std::to_string(v2) + " code " +
            std::to_string(code));
    }
    void OnConvertState(uint32_t id, FileConvertInfo* info) override {
        Add("state " + std::to_string(id) + " status " + std::to_string(info->dwConvertStatus) + " pages " +
            std::to_string(info->dwSubFileCount));
    }
    void OnConvertFinished(uint32_t id, RemoteConvertItem* item, bool failed) override {
        Add("finished " + std::to_string(id) + " " + item->path + " " + item->format + " failed " +
            std::to_string(failed));
    }
};

class RemoteFileConvertTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(WDllCreateComponent_MultiWhiteBoard(CLSID_RemoteFileConvert, IID_IRemoteFileConvert, nullptr,
                                                      &factory, reinterpret_cast<void**>(&convert)),
                  S_OK);
        ASSERT_NE(convert, nullptr);
    }
    void TearDown() override {
        if (convert) convert->Release();
    }
    void Ready() {
        ASSERT_EQ(convert->Initialize(&fm), S_OK);
        ASSERT_EQ(convert->Create(&notify), S_OK);
    }

    wbtest::NoServicesFactory factory;
    wbtest::FakeFileManager fm;
    RecordingConvertNotify notify;
    IRemoteFileConvert* convert = nullptr;
};

TEST(RemoteFileConvertModule, CreationNeedsAResultAndAFactory) {
    wbtest::NoServicesFactory factory;
    int32_t result = 0;
    EXPECT_EQ(IRemoteFileConvertImp::CreateInstance(nullptr, &factory, nullptr), nullptr);
    EXPECT_EQ(IRemoteFileConvertImp::CreateInstance(nullptr, nullptr, &result), nullptr);
    EXPECT_EQ(result, E_FAIL);
}

TEST_F(RemoteFileConvertTest, CallsThatCannotBeServedGetClearResults) {
    wbtest::CaptureWBLog log;
    EXPECT_EQ(convert->Convert(&kFolder, "/tmp/a.pdf", true, "jpg", 80), 0u);  // nothing set up
    EXPECT_EQ(convert->Create(nullptr), 1);
    EXPECT_TRUE(log.Has("IRemoteFileConvertImp::Create m_pMultiWBCore == NULL || szWBTempFolder == NULL ."));
    zmtest::StubWLog notAFileManager(L"x", 0);
    EXPECT_EQ(convert->Initialize(&notAFileManager), E_NOINTERFACE);
    EXPECT_EQ(convert->Initialize(nullptr), S_OK);
    Ready();
    EXPECT_EQ(fm.refs, 2);  // held by the component
    EXPECT_EQ(convert->Create(&notify), 1);  // once only

    struct Case {
        const char* path;
        const char* format;
        const char* log;
    } cases[] = {
        {nullptr, "jpg", "IRemoteFileConvertImp::Convert Fail ."},
        {"/tmp/a.pdf", nullptr, "IRemoteFileConvertImp::Convert Fail ."},
        {"/tmp/no_extension", "jpg", "IRemoteFileConvertImp::Convert GetFilePathInfo Fail ."},
        {"/tmp/a.pdf", "a-format-of-19-bytes", "IRemoteFileConvertImp::Convert Fail,format too long"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert->Convert(&kFolder, c.path, true, c.format, 80), 0u) << c.log;
        EXPECT_TRUE(log.Has(c.log)) << c.log;
    }
    fm.nextTransfer = 0;
    EXPECT_EQ(convert->Convert(&kFolder, "/tmp/a.pdf", true, "jpg", 80), 0u);  // the upload does not start
    EXPECT_EQ(fm.Calls().size(), 1u);
    convert->Destroy();
    EXPECT_EQ(fm.refs, 1);
    EXPECT_EQ(convert->Convert(&kFolder, "/tmp/a.pdf", true, "jpg", 80), 0u);
}

TEST_F(RemoteFileConvertTest, ATooLongPathIsRefusedThroughTheListener) {
    Ready();
    const std::string path = "/tmp/" + std::string(4991, 'p') + ".pdf";
    ASSERT_EQ(path.size(), 5000u);
    const uint32_t id = convert->Convert(&kFolder, path.c_str(), false, "png", 100);
    EXPECT_EQ(id, 1u);
    ASSERT_TRUE(notify.WaitFor(1));
    EXPECT_EQ(notify.Calls(), std::vector<std::string>{"progress 1 0 0 code 5"});
    EXPECT_NE(notify.LastThread(), std::this_thread::get_id());
    EXPECT_TRUE(fm.Calls().empty());
    // Request ids go on counting.
    EXPECT_EQ(convert->Convert(&kFolder, "/tmp/b.pdf", false, "png", 100), 2u);
}

TEST_F(RemoteFileConvertTest, TheUploadsEventsBecomeProgressStateAndResult) {
    Ready();
    fm.total = 1000;
    fm.done = 250;
    ASSERT_EQ(convert->Convert(&kFolder, "/tmp/docs/report.pdf", true, "jpg", 80), 1u);
    ASSERT_EQ(fm.Calls().size(), 1u);
    EXPECT_EQ(fm.Calls()[0], "StartSendFile3 parent " + GuidText(kFolder) +
                                 " /tmp/docs/report.pdf report.pdf save 1 jpg 80 msg 6002");
    ASSERT_EQ(convert->Convert(&kFolder, "/tmp/docs/notes.doc", false, "png", 60), 2u);
    ASSERT_EQ(convert->Convert(&kFolder, "/tmp/docs/third.ppt", true, "png", 60), 3u);
    const std::string notesGuid = GuidText(fm.sendFile3Guids[1]);
    EXPECT_NE(GuidText(fm.sendFile3Guids[0]), notesGuid);  // each upload gets a new GUID
    fm.ClearCalls();
    fm.convertInfo.dwConvertStatus = 1;
    fm.convertInfo.dwSubFileCount = 12;

    ASSERT_TRUE(fm.Deliver(65537, 4101, 0));  // progress
    ASSERT_TRUE(fm.Deliver(65537, 4113, 1));  // a report arrived
    ASSERT_TRUE(fm.Deliver(65537, 4098, 0));  // upload done: the conversion goes on
    ASSERT_TRUE(fm.Deliver(65537, 4113, 2));  // entered into the file list
    ASSERT_TRUE(fm.Deliver(65537, 4101, 0));  // over: nothing
    ASSERT_TRUE(fm.Deliver(65539, 4113, 5));  // entering it failed
    ASSERT_TRUE(notify.WaitFor(4));
    const std::vector<std::string> expected = {
        "progress 1 1000 250 code 1",
        "state 1 status 1 pages 12",
        "finished 1 /tmp/docs/report.pdf jpg failed 0",
        "finished 3 /tmp/docs/third.ppt png failed 1",
    };
    ASSERT_TRUE(zmtest::WaitUntil([&] { return fm.Calls().size() >= 4; }));
    EXPECT_EQ(notify.Calls(), expected);
    EXPECT_EQ(fm.Calls(), (std::vector<std::string>{"GetProgress 65537", "GetFileConvertInfo 65537", "StopFile 65537",
                                                    "StopFile 65539"}));

    // A successful report for an upload not kept on the server ends its transfer.
    fm.ClearCalls();
    fm.convertInfo.dwConvertStatus = 2;
    ASSERT_TRUE(fm.Deliver(65538, 4113, 1));
    ASSERT_TRUE(notify.WaitFor(5));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return fm.Calls().size() >= 2; }));
    EXPECT_EQ(fm.Calls(), (std::vector<std::string>{"GetFileConvertInfo 65538", "StopFile 65538"}));
}

TEST_F(RemoteFileConvertTest, RefusalsComeWithTheServersCode) {
    Ready();
    for (int i = 0; i < 4; ++i) ASSERT_NE(convert->Convert(&kFolder, "/tmp/a.pdf", true, "jpg", 80), 0u);
    const uint16_t highs[] = {2, 3, 4, 7};
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(fm.Deliver(65537 + i, 4097, highs[i]));
    ASSERT_TRUE(notify.WaitFor(4));
    EXPECT_EQ(notify.Calls(), (std::vector<std::string>{"progress 1 0 0 code 2", "progress 2 0 0 code 3",
                                                        "progress 3 0 0 code 4", "progress 4 0 0 code 0"}));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return fm.Calls().size() >= 8; }));
    EXPECT_EQ(fm.Calls()[4], "StopConvertFile " + GuidText(fm.sendFile3Guids[0]));
    EXPECT_EQ(fm.Calls()[7], "StopConvertFile " + GuidText(fm.sendFile3Guids[3]));
}

TEST_F(RemoteFileConvertTest, AnEventPostedBeforeConvertReturnsReachesTheListener) {
    wbtest::CaptureWBLog log;
    Ready();
    // The server refuses the upload while the start call is still under way; the component's
    // thread is given the time to handle that before Convert returns.
    fm.onStarted = [&](uint32_t transfer) {
        EXPECT_TRUE(fm.Deliver(transfer, 4097, 3));
        zmtest::WaitUntil([&] { return log.Has("Invalid Event"); }, std::chrono::milliseconds(200));
    };
    ASSERT_EQ(convert->Convert(&kFolder, "/tmp/a.pdf", true, "jpg", 80), 1u);
    ASSERT_TRUE(notify.WaitFor(1));
    EXPECT_EQ(notify.Calls(), std::vector<std::string>{"progress 1 0 0 code 3"});
    EXPECT_FALSE(log.Has("Invalid Event"));
}

TEST_F(RemoteFileConvertTest, CancelAndDestroyStopTheConversionsUnderWay) {
    wbtest::CaptureWBLog log;
    Ready();
    ASSERT_EQ(convert->Convert(&kFolder, "/tmp/a.pdf", true, "jpg", 80), 1u);
    ASSERT_EQ(convert->Convert(&kFolder, "/tmp/b.pdf", true, "jpg", 80), 2u);
    fm.ClearCalls();
    EXPECT_EQ(convert->Cancel(1), S_OK);
    EXPECT_EQ(convert->Cancel(99), S_OK);
    EXPECT_EQ(fm.Calls(), std::vector<std::string>{"StopConvertFile " + GuidText(fm.sendFile3Guids[0])});
    // The cancelled upload is no longer known.
    ASSERT_TRUE(fm.Deliver(65537, 4101, 0));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return log.Has("Invalid Event,id = 1,Event = 4101."); }));
    EXPECT_TRUE(notify.Calls().empty());

    EXPECT_EQ(convert->Destroy(), S_OK);
    EXPECT_EQ(fm.Calls().back(), "StopConvertFile " + GuidText(fm.sendFile3Guids[1]));
    EXPECT_EQ(fm.refs, 1);
    // An event after Destroy finds no component thread.
    EXPECT_TRUE(fm.Deliver(65538, 4101, 0));
    EXPECT_TRUE(notify.Calls().empty());
}

}  // namespace
