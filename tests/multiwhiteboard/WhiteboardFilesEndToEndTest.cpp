// The whiteboard's files over the real file manager ("FileManager2") and file transfer, with the
// fake room file server naming the fake transfer server: an upload entered into the room's file
// list reports the transfer server back to the core, a downloaded document arrives in a folder
// of its own with the page the board shows first. File events reach the core on the
// whiteboard's dispatcher thread.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "multiwhiteboard/MsgDispatcher.h"
#include "multiwhiteboard/MultiWBFileManager.h"
#include "tests/filemanager/FileManagerRig.h"
#include "tests/filemanager/MakeJpeg.h"
#include "tests/multiwhiteboard/RecordingCore.h"
#include "tests/peers/filetransfer/SessionFileServer.h"

using namespace multiwhiteboard;
using zmpeer::SessionFileServer;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kCheck = 4321;
const _GUID kUpload = {0x3B000001, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
const _GUID kDocument = {0x3B000002, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
const _GUID kFolder = {0x3B000003, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

class WhiteboardFilesEndToEnd : public fmtest::FileManagerRig {
public:
    void SetUp() override {
        FileManagerRig::SetUp();
        ASSERT_TRUE(files.Start());
        server.SetTransferServer(SessionFileServer::kAppId, files.AddrLink(), kCheck);
        ASSERT_NO_FATAL_FAILURE(LogIn());
        ASSERT_TRUE(board.Init(false, &core, &factory, &client.Manager(), fm, &dispatcher));
        board.SetFileRecvFolder((temp.path() / "receive").string().c_str());
        fs::create_directories(temp.path() / "receive");
        board.SetParentGuid(kFolder);
    }
    void TearDown() override {
        dispatcher.StopDispatcher();
        board.Release();
        FileManagerRig::TearDown();
        files.Stop();
    }
    bool UntilCore(const std::string& call) {
        return Until([&] { return core.Has(call); }, 60000);
    }

    SessionFileServer files{stack};
    wbtest::RecordingCore core;
    MsgDispatcher dispatcher;
    MultiWBFileManager board;
};

TEST_F(WhiteboardFilesEndToEnd, AnUploadReportsTheTransferServerOfTheFileList) {
    const std::string jpeg = fmtest::MakeJpeg(37, 23);
    const fs::path photo = temp.WriteFile("pics/Photo.jpg", jpeg);
    ASSERT_TRUE(board.AddLocalMainFile(3, kUpload, false, 1, "Photo.jpg", photo.parent_path().string().c_str(),
                                       "Photo.jpg", "jpg", 37, 23));
    ASSERT_NE(board.SendFile(kUpload, true), 0u);
    const std::string guid = wbtest::GuidText(kUpload);
    ASSERT_TRUE(UntilCore("finished 3 " + guid + " 1")) << ::testing::PrintToString(core.Calls());
    EXPECT_TRUE(core.Has("sendrep 3 " + guid + " " + std::to_string(kCheck) + " " +
                         std::to_string(SessionFileServer::kAppId) + " " + files.AddrLink()));
    EXPECT_NE(core.LastThread(), std::this_thread::get_id());
    const auto add = server.Requests(8703);
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(fmtest::Field(add[0], "GuidParent"), wbtest::GuidText(kFolder));
    EXPECT_EQ(fmtest::Field(add[0], "FileWidth"), "37");
    const auto stored = files.Server().Stored(kUpload);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].bytes, jpeg);
}

TEST_F(WhiteboardFilesEndToEnd, ADocumentArrivesInAFolderOfItsOwnWithTheShownPageFirst) {
    std::vector<zmpeer::FakeFileServer::SubFile> pages;
    for (int i = 0; i < 6; ++i) pages.push_back({"p" + std::to_string(i) + ".png", std::string(200 + i, 'a' + i), false, false});
    files.Server().ServeFiles(kDocument, pages);
    files.Server().Hold(true, 1000);  // the transfer waits until the page is asked for
    board.SetDefaultDownloadPageCount(2);  // pages within 2 of the asked one
    ASSERT_TRUE(board.AddRemoteFile(5, kDocument, true, true, files.AddrLink().c_str(), SessionFileServer::kAppId,
                                    kCheck));
    const fs::path folder = temp.path() / "receive" / wbtest::GuidText(kDocument);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(board.RecvFile(kDocument, 4));
    ASSERT_TRUE(Until([&] { return files.Server().SessionsSeen().size() == 1; }))
        << server.Requests(8713).size() << " receive requests; " << ::testing::PrintToString(core.Calls());
    files.Server().Release();

    // Pages 2 to 5 (the shown page and the count around it), the shown page first.
    const std::string guid = wbtest::GuidText(kDocument);
    auto subfiles = [&] {
        std::vector<std::string> out;
        for (const auto& c : core.Calls())
            if (c.rfind("subfile", 0) == 0) out.push_back(c);
        return out;
    };
    ASSERT_TRUE(Until([&] { return subfiles().size() == 4; }, 60000)) << ::testing::PrintToString(core.Calls());
    const auto pagesDone = subfiles();
    EXPECT_EQ(pagesDone[0], "subfile 5 " + guid + " 4 " + (folder / "p4.png").string() + " 204");
    std::set<std::string> seen(pagesDone.begin(), pagesDone.end());
    for (int page : {2, 3, 5})
        EXPECT_EQ(seen.count("subfile 5 " + guid + " " + std::to_string(page) + " " +
                             (folder / ("p" + std::to_string(page) + ".png")).string() + " " +
                             std::to_string(200 + page)),
                  1u)
            << page;
    EXPECT_EQ(zmtest::ReadFile(folder / "p4.png"), pages[4].bytes);
    EXPECT_EQ(files.Server().RecvReqs(0) + files.Server().RecvReqs(1), 0u);
}

}  // namespace
