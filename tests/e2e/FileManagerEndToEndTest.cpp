// The file manager with both servers on the real session layer: the fake room file server
// (zmpeer::FakeFileMgrServer) negotiates each transfer and names the fake transfer server
// (zmpeer::SessionFileServer), which the file-transfer component then talks to. Uploads are
// entered into the list once the server confirms them, downloads arrive byte-identical, a
// sub-file preference given before the transfer exists is applied when it starts, and a
// transfer whose session was lost is negotiated again by ContinuedFile. Every event arrives on
// the main loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/filemanager/FileManagerRig.h"
#include "tests/filemanager/MakeJpeg.h"
#include "tests/peers/filetransfer/SessionFileServer.h"

using namespace fmtest;
using zmpeer::FakeConfServer;
using zmpeer::FakeFileMgrServer;
using zmpeer::SessionFileServer;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kCheck = 99;

_GUID Guid(uint32_t n) { return _GUID{0xE2EF0000u + n, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}}; }

class FileManagerEndToEnd : public FileManagerRig {
public:
    void SetUp() override {
        FileManagerRig::SetUp();
        ASSERT_TRUE(files.Start());
        server.SetTransferServer(SessionFileServer::kAppId, files.AddrLink(), kCheck);
        ASSERT_NO_FATAL_FAILURE(LogIn());
    }
    void TearDown() override {
        FileManagerRig::TearDown();
        files.Stop();
    }
    // Runs the main loop until the transfer ended: true when it finished.
    ::testing::AssertionResult Ended(Events& events, uint32_t id) {
        if (!Until([&] { return events.Has(FILEMP_EVENT_FINISHED) || events.Has(FILEMP_EVENT_FAILED); }, 60000))
            return ::testing::AssertionFailure() << "no end";
        if (events.Has(FILEMP_EVENT_FAILED)) return ::testing::AssertionFailure() << "failed with " << fm->GetErrorCode(id);
        return ::testing::AssertionSuccess();
    }
    uint32_t Download(const _GUID& guid, const fs::path& folder, Events& events) {
        _GUID g = guid;
        WBASE_NOTIFY notify = events.Record();
        return fm->StartRecvFile(&g, kCheck, SessionFileServer::kAppId, files.AddrLink().c_str(),
                                 Wide(folder.string()).c_str(), nullptr, false, &notify);
    }

    SessionFileServer files{stack};
};

TEST_F(FileManagerEndToEnd, UploadIsEnteredOnceConfirmedAndComesBackIdentical) {
    const std::string jpeg = MakeJpeg(37, 23);
    const fs::path photo = temp.WriteFile("pics/Photo.jpg", jpeg);
    struct Case {
        int addResult;
        uint32_t last;
        uint32_t error;
    };
    // The server's answer to the add-file request decides the end.
    const std::vector<Case> cases = {{0, FILEMP_EVENT_FINISHED, 0}, {8449, FILEMP_EVENT_FAILED, 10}};
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.addResult);
        server.SetResult(8703, c.addResult);
        Events events;
        WBASE_NOTIFY notify = events.Record();
        WFILELISTITEM item;
        item.guidFile = Guid(1 + i);
        const uint32_t id = fm->StartSendFile2(&item, Wide(photo.string()).c_str(), nullptr, &notify);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(Until([&] { return events.Has(c.last); }, 60000));
        loop.RunUntilIdle();
        const std::vector<uint32_t> codes = events.Codes();
        ASSERT_GE(codes.size(), 2u);
        EXPECT_EQ(codes.front(), uint32_t(FILEMP_EVENT_FILESRVINFO));
        EXPECT_EQ(codes.back(), c.last);
        EXPECT_EQ(events.Count(FILEMP_EVENT_FINISHED), c.last == uint32_t(FILEMP_EVENT_FINISHED) ? 1u : 0u)
            << "the transfer's own end is not reported before the server's answer";
        EXPECT_EQ(fm->GetErrorCode(id), c.error);
        EXPECT_EQ(events.offMain, 0);

        const auto add = server.Requests(8703);
        ASSERT_EQ(add.size(), i + 1);
        EXPECT_EQ(Field(add[i], "Guid"), GuidText(item.guidFile));
        EXPECT_EQ(Field(add[i], "FileWidth"), "37");
        EXPECT_EQ(Field(add[i], "FileHeight"), "23");
        EXPECT_EQ(Field(add[i], "FileSize"), std::to_string(jpeg.size()));
        EXPECT_EQ(Field(add[i], "FileName"), "Photo");
        EXPECT_EQ(Field(add[i], "FileExName"), "JPG");
        EXPECT_EQ(Field(add[i], "FileDisplayName"), "Photo");
        EXPECT_EQ(Field(add[i], "SubFileCount"), "1");
        EXPECT_EQ(Field(add[i], "CreatorID"), std::to_string(FakeFileMgrServer::kUserId));
        EXPECT_EQ(Field(add[i], "CheckCode"), std::to_string(kCheck));
        const auto stored = files.Server().Stored(item.guidFile);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].bytes, jpeg);
        EXPECT_EQ(fm->StopFile(id), S_OK);  // no event for this record's events after this
    }

    Events events;
    const fs::path back = temp.path() / "back";
    const uint32_t id = Download(Guid(1), back, events);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Ended(events, id));
    EXPECT_EQ(zmtest::ReadFile(back / "Photo.jpg"), jpeg);
    const auto recv = server.Requests(8713);
    ASSERT_EQ(recv.size(), 1u);
    EXPECT_EQ(Field(recv[0], "SrvAddrLink"), files.AddrLink());
    EXPECT_EQ(Field(recv[0], "CheckCode"), std::to_string(kCheck));
    EXPECT_EQ(events.offMain, 0);
}

// An answer the record did not ask for (the server repeats its send- or receive-file answer,
// here with a refusal) changes nothing: the transfer that runs is neither reported failed nor
// replaced by a second one.
TEST_F(FileManagerEndToEnd, AnAnswerNobodyAskedForLeavesTheRunningTransferAlone) {
    const std::string bytes(3000, 'r');
    const fs::path local = temp.WriteFile("again/Report.txt", bytes);
    files.Server().ServeFiles(Guid(30), {{"Report.txt", bytes, false, true}});
    const auto repeat = [](uint16_t id, const _GUID& g) {
        return "<cmd id=\"" + std::to_string(id) + "\"><Guid val=\"" + GuidText(g) + "\"/><Result val=\"8201\"/></cmd>";
    };
    struct Case {
        const char* what;
        uint16_t request;
        std::function<uint32_t(Events&)> start;
    };
    const std::vector<Case> cases = {
        {"upload", 8702,
         [&](Events& events) {
             _GUID g = Guid(31);
             WBASE_NOTIFY notify = events.Record();
             server.SetExtra(8702, {repeat(8802, g)});
             return fm->StartSendFile(&g, Wide(local.string()).c_str(), nullptr, &notify);
         }},
        {"download", 8713,
         [&](Events& events) {
             server.SetExtra(8713, {repeat(8813, Guid(30))});
             return Download(Guid(30), temp.path() / "again-back", events);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Events events;
        const uint32_t id = c.start(events);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(Ended(events, id));
        loop.RunUntilIdle();
        EXPECT_EQ(events.Count(FILEMP_EVENT_FAILED), 0u);
        EXPECT_EQ(events.Count(FILEMP_EVENT_FINISHED), 1u);
        EXPECT_EQ(fm->GetErrorCode(id), 0u);
        EXPECT_EQ(server.Requests(c.request).size(), 1u);
        EXPECT_EQ(fm->StopFile(id), S_OK);
        server.SetExtra(c.request, {});
    }
    EXPECT_EQ(zmtest::ReadFile(temp.path() / "again-back" / "Report.txt"), bytes);
}

TEST_F(FileManagerEndToEnd, ASubFilePreferenceGivenBeforeTheTransferIsAppliedWhenItStarts) {
    std::vector<zmpeer::FakeFileServer::SubFile> subFiles;
    for (int i = 0; i < 6; ++i) subFiles.push_back({"f" + std::to_string(i), std::string(100 + i, 'a' + i), false, false});
    files.Server().ServeFiles(Guid(10), subFiles);
    files.Server().Hold(true, 1000);  // the transfer's log-in waits, so the preference comes first
    Events events;
    const uint32_t id = Download(Guid(10), temp.path() / "d", events);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(fm->TransferSubFile(id, 3, 1, true), E_FAIL) << "no transfer yet";
    ASSERT_TRUE(Until([&] { return files.Server().SessionsSeen().size() == 1; }));
    files.Server().Release();
    ASSERT_TRUE(Until([&] { return events.Count(FILEMP_EVENT_SUBFILEFINISHED) == 3; }, 60000));
    std::set<uint16_t> done;
    for (const auto& e : events.All())
        if (e.event == FILEMP_EVENT_SUBFILEFINISHED) done.insert(e.high);
    EXPECT_EQ(done, (std::set<uint16_t>{2, 3, 4}));
    EXPECT_EQ(files.Server().RecvReqs(0) + files.Server().RecvReqs(1) + files.Server().RecvReqs(5), 0u);
    EXPECT_FALSE(events.Has(FILEMP_EVENT_FINISHED));
    EXPECT_EQ(fm->GetSubFileCount(id), 6u);
    EXPECT_EQ(events.offMain, 0);
}

TEST_F(FileManagerEndToEnd, ContinuedFileAfterALostTransferSessionNegotiatesAgain) {
    const std::string bytes(3u << 20, 'z');
    const fs::path src = temp.WriteFile("src/big.bin", bytes);
    files.Server().ServeFiles(Guid(21), {{"big.bin", bytes, false, true}});
    files.Server().Stall("big.bin", 1u << 20);
    for (bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        const uint16_t request = upload ? 8702 : 8713;
        Events events;
        uint32_t id = 0;
        if (upload) {
            _GUID g = Guid(20);
            WBASE_NOTIFY notify = events.Record();
            id = fm->StartSendFile(&g, Wide(src.string()).c_str(), nullptr, &notify);
        } else {
            id = Download(Guid(21), temp.path() / "down", events);
        }
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(Until([&] { return files.Server().Stalled() >= 1; }, 60000));
        files.Server().CloseControlSessions();
        ASSERT_TRUE(Until([&] { return events.Has(FILEMP_EVENT_FAILED); }, 60000));
        EXPECT_EQ(fm->GetErrorCode(id), 3u);
        files.Server().Unstall();
        const size_t asked = server.Requests(request).size();
        EXPECT_EQ(fm->ContinuedFile(id), S_OK);
        ASSERT_TRUE(UntilRequests(request, asked + 1)) << "the file server is asked again";
        ASSERT_TRUE(Until([&] { return events.Has(FILEMP_EVENT_FINISHED); }, 60000));
        EXPECT_EQ(fm->GetErrorCode(id), 0u);
        if (upload) {
            const auto stored = files.Server().Stored(Guid(20));
            ASSERT_EQ(stored.size(), 1u);
            EXPECT_TRUE(stored[0].bytes == bytes);
        } else {
            EXPECT_TRUE(zmtest::ReadFile(temp.path() / "down" / "big.bin") == bytes);
        }
        EXPECT_EQ(events.offMain, 0);
        EXPECT_EQ(fm->StopFile(id), S_OK);
        files.Server().Stall("big.bin", 1u << 20);
    }
}

}  // namespace
