// The component "FileManager2" against the fake file server over the real session layer:
// log-in and its failures, the file list, the send-file negotiation and its refusals, the
// conversion reports, and the results of calls that cannot be served. Every listener call and
// every event must arrive on the main loop (the test's thread).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/filemanager/FileManagerRig.h"

using namespace fmtest;
using zmpeer::FakeConfServer;
using zmpeer::FakeFileMgrServer;

namespace {

const _GUID kFile = {0x0F11E000, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
const _GUID kOther = {0x0F11E001, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

using FileManager = FileManagerRig;

TEST_F(FileManager, CallsThatCannotBeServedGetClearResults) {
    EXPECT_EQ(fm->Initialize(nullptr, "a", "b"), E_POINTER);
    EXPECT_EQ(fm->Initialize(Source(), nullptr, "b"), E_POINTER);
    EXPECT_EQ(fm->Initialize(Source(), "a", ""), E_FAIL);
    EXPECT_EQ(LoginWith(nullptr, &listener), E_UNEXPECTED) << "no session manager yet";
    ASSERT_EQ(Init(), S_OK);
    const char* addr = "TCP:127.0.0.1:1";
    EXPECT_EQ(fm->Login(1, nullptr, "r", 0, 0, 0, "u", L"n", nullptr, nullptr, nullptr, &listener), E_POINTER);
    EXPECT_EQ(fm->Login(1, addr, nullptr, 0, 0, 0, "u", L"n", nullptr, nullptr, nullptr, &listener), E_POINTER);
    EXPECT_EQ(fm->Login(1, addr, "r", 0, 0, 0, nullptr, L"n", nullptr, nullptr, nullptr, &listener), E_POINTER);
    EXPECT_EQ(fm->Login(1, addr, "r", 0, 0, 0, "u", nullptr, nullptr, nullptr, nullptr, &listener), E_POINTER);

    // No session.
    _GUID g = kFile, parent = kOther;
    WFILELISTITEM item;
    Events events;
    WBASE_NOTIFY notify = events.Record();
    const std::wstring path = Wide(temp.WriteFile("a.txt", "abc").string());
    EXPECT_EQ(fm->AddDir(&g, parent, L"d"), E_FAIL);
    EXPECT_EQ(fm->AddDir(nullptr, parent, L"d"), S_OK);
    EXPECT_EQ(fm->DeleteDir(&g), E_FAIL);
    EXPECT_EQ(fm->DeleteDir(nullptr), S_OK);
    EXPECT_EQ(fm->DeleteFile(&g), E_FAIL);
    EXPECT_EQ(fm->DeleteFile(nullptr), E_POINTER);
    EXPECT_EQ(fm->Rename(&g, L"x"), E_FAIL);
    EXPECT_EQ(fm->Rename(nullptr, L"x"), E_POINTER);
    EXPECT_EQ(fm->MoveFile(&g, &parent), E_FAIL);
    EXPECT_EQ(fm->MoveFile(&g, nullptr), E_POINTER);
    EXPECT_EQ(fm->StartSendFile(&g, path.c_str(), nullptr, &notify), 0u);
    EXPECT_EQ(fm->StartSendFile2(&item, path.c_str(), nullptr, &notify), 0u);
    EXPECT_EQ(fm->StartSendFile3(&g, nullptr, path.c_str(), L"A", 1, "png", 100, &notify), 0u);
    EXPECT_EQ(fm->StartRecvFile(&g, 1, 2, addr, L"/tmp", nullptr, false, &notify), 0u);
    EXPECT_EQ(fm->StartRecvFile(nullptr, 1, 2, addr, L"/tmp", nullptr, false, &notify), uint32_t(E_POINTER));
    EXPECT_EQ(fm->StartRecvFile(&g, 1, 2, nullptr, L"/tmp", nullptr, false, &notify), uint32_t(E_POINTER));
    EXPECT_EQ(fm->StartRecvFile(&g, 1, 2, addr, nullptr, nullptr, false, &notify), uint32_t(E_POINTER));
    EXPECT_EQ(fm->StartRecvFile(&g, 1, 2, addr, L"/tmp", nullptr, false, nullptr), uint32_t(E_POINTER));
    EXPECT_EQ(fm->Refresh(), E_FAIL);
    EXPECT_EQ(fm->ContinuedFile(1), E_FAIL);
    EXPECT_EQ(fm->PauseFile(1), E_FAIL);
    EXPECT_EQ(fm->StopConvertFile(kFile), E_FAIL);
    EXPECT_FALSE(fm->EnableSaveFileInServer());

    // Unknown file ids.
    uint32_t a = 0, b = 0;
    FileConvertInfo info;
    wchar_t url[16];
    EXPECT_EQ(fm->StopFile(1), E_FAIL);
    EXPECT_EQ(fm->GetErrorCode(1), uint32_t(E_FAIL));
    EXPECT_EQ(fm->GetFileSrvInfo(1, nullptr, nullptr, nullptr, 0), E_FAIL);
    EXPECT_EQ(fm->GetFileConvertInfo(1, &info), E_FAIL);
    EXPECT_EQ(fm->GetProgress(1, &a, &b), E_FAIL);
    EXPECT_EQ(fm->GetFileUrl(1, url, 16), E_FAIL);
    EXPECT_EQ(fm->TransferSubFile(1, 0, 0, false), E_FAIL);
    EXPECT_EQ(fm->GetSubFileCount(1), 0u);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(FileManager, WithoutTheTransferComponentDownloadsAreRefused) {
    factory.makeFileMP = false;
    EXPECT_EQ(Init(), E_FAIL);
    ASSERT_EQ(LoginWith(nullptr, &listener), S_OK);
    ASSERT_TRUE(Until([&] { return !listener.logins.empty(); }));
    _GUID g = kFile;
    Events events;
    WBASE_NOTIFY notify = events.Record();
    EXPECT_EQ(fm->StartRecvFile(&g, 1, 2, "TCP:127.0.0.1:1", L"/tmp", nullptr, false, &notify),
              uint32_t(E_UNEXPECTED));
}

TEST_F(FileManager, LoginSendsItsFieldsOnceAndReportsTheAnswerOnTheMainLoop) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_EQ(server.Requests(8700).size(), 1u);
    const auto login = server.Requests(8700)[0];
    EXPECT_EQ(Field(login, "RoomNodeID"), "room-node");
    EXPECT_EQ(Field(login, "TerminalType"), "2");
    EXPECT_EQ(Field(login, "RoomID"), "900");
    EXPECT_EQ(Field(login, "LoginNameType"), "1");
    EXPECT_EQ(Field(login, "UserNodeID"), "user-node");
    EXPECT_EQ(Field(login, "UserName"), "Alice");
    EXPECT_EQ(Field(login, "Token"), "tok");
    EXPECT_EQ(Field(login, "UserPassword"), "pw");
    EXPECT_EQ(Field(login, "RoomPassword"), "") << "none given";
    EXPECT_EQ("TCP:" + Field(login, "LoginServerAddr"), server.AddrLink());
    ASSERT_EQ(listener.logins.size(), 1u);
    EXPECT_EQ(listener.logins[0].userId, FakeFileMgrServer::kUserId);
    EXPECT_EQ(listener.logins[0].right, 3);
    EXPECT_TRUE(listener.logins[0].save);
    EXPECT_TRUE(fm->EnableSaveFileInServer());

    // A second log-in changes nothing: the refresh sent after it is the next request.
    EXPECT_EQ(LoginWith(nullptr, &listener), S_OK);
    EXPECT_EQ(fm->Refresh(), S_OK);
    ASSERT_TRUE(UntilRequests(8704, 1));
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Sessions().size(), 1u);
    EXPECT_EQ(listener.offMain, 0);
}

TEST_F(FileManager, ARefusedOrLostSessionEndsTheLogin) {
    struct Case {
        const char* what;
        std::function<void()> cause;
        uint32_t error;
    };
    const std::vector<Case> cases = {
        {"refused 4101", [&] { server.SetResult(8700, 4101); }, 11},
        {"refused 8198", [&] { server.SetResult(8700, 8198); }, 7},
        // Logged in, then the session is lost.
        {"closed by the server", [&] { server.SetExtra(8700, {FakeConfServer::kCloseSession}); }, 3},
    };
    ASSERT_EQ(Init(), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        listener.logins.clear();
        server.SetResult(8700, 0);
        server.SetExtra(8700, {});
        c.cause();
        const size_t closed = server.Closed().size();
        ASSERT_EQ(LoginWith(nullptr, &listener), S_OK);
        ASSERT_TRUE(Until([&] { return !listener.logins.empty() && listener.logins.back().error == c.error; }));
        EXPECT_EQ(listener.logins.size(), c.error == 3 ? 2u : 1u);
        if (c.error != 3) {
            EXPECT_TRUE(Until([&] { return server.Closed().size() > closed; })) << "the client closes the session";
        }
        EXPECT_EQ(fm->Refresh(), E_FAIL) << "no session any more";
    }
    EXPECT_EQ(listener.offMain, 0);
}

// A listener may let the component go from inside any of its calls (an owner that leaves the
// room on a refused or lost log-in, or on a notice): the component must not touch itself
// afterwards, neither in the rest of the message nor in the rest of the session's events.
TEST_F(FileManager, AListenerMayReleaseTheComponentFromInsideItsCall) {
    class Releasing : public Listener {
    public:
        explicit Releasing(IFileManager*& fm) : m_fm(fm) {}
        int OnAddFile(const WFILELISTITEM* item) override {
            Listener::OnAddFile(item);
            return Let();
        }
        int OnLoginResult(uint32_t userId, uint8_t right, bool save, uint32_t error) override {
            Listener::OnLoginResult(userId, right, save, error);
            return error != 0 ? Let() : 0;
        }

    private:
        int Let() {
            if (m_fm != nullptr) m_fm->Release();
            m_fm = nullptr;
            return 0;
        }
        IFileManager*& m_fm;
    };
    const std::string a = GuidText(kFile), b = GuidText(kOther);
    struct Case {
        const char* what;
        std::function<void()> cause;
    };
    const std::vector<Case> cases = {
        {"refused log-in", [&] { server.SetResult(8700, 4101); }},
        {"session closed after the answer", [&] { server.SetExtra(8700, {FakeConfServer::kCloseSession}); }},
        {"file list of two", [&] {
             server.SetExtra(8700, {"<cmd id=\"8804\"><File><Guid val=\"" + a + "\"/></File><File><Guid val=\"" + b +
                                    "\"/></File></cmd>"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (fm == nullptr) {
            ASSERT_EQ(WDllCreateComponent_FileManager2(CLSID_FileManager2, IID_IFileManager, nullptr, &factory,
                                                       reinterpret_cast<void**>(&fm)),
                      S_OK);
        }
        server.SetResult(8700, 0);
        server.SetExtra(8700, {});
        c.cause();
        Releasing releasing(fm);
        ASSERT_EQ(Init(), S_OK);
        ASSERT_EQ(LoginWith(nullptr, &releasing), S_OK);
        ASSERT_TRUE(Until([&] { return fm == nullptr; }));
        loop.RunUntilIdle();
        EXPECT_EQ(releasing.offMain, 0);
    }
}

TEST_F(FileManager, FileListNoticesReachTheListener) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    const std::string a = GuidText(kFile), b = GuidText(kOther);
    ASSERT_TRUE(server.Push("<cmd id=\"8804\"><File><Guid val=\"" + a + "\"/><FileDisplayName val=\"One\"/></File>"
                            "<File><FileDisplayName val=\"no guid\"/></File>"
                            "<File><Guid val=\"" + b + "\"/><FileSize val=\"12\"/></File></cmd>"));
    ASSERT_TRUE(server.Push("<cmd id=\"8808\"><FileDir><Guid val=\"" + a + "\"/></FileDir><FileDir><Guid val=\"" + b +
                            "\"/></FileDir></cmd>"));
    ASSERT_TRUE(server.Push("<cmd id=\"8812\"><Guid val=\"" + a + "\"/><Result val=\"0\"/></cmd>"));  // dropped
    ASSERT_TRUE(server.Push("<cmd id=\"8812\"><Guid val=\"" + a + "\"/><ParentGuid val=\"" + b + "\"/></cmd>"));
    ASSERT_TRUE(server.Push("<cmd id=\"8806\"><Guid val=\"" + b + "\"/></cmd>"));
    ASSERT_TRUE(Until([&] { return listener.deleted.size() == 1; }));
    ASSERT_EQ(listener.files.size(), 2u);
    EXPECT_EQ(std::wstring(listener.files[0].strFileDisplayName), L"One");
    EXPECT_EQ(listener.files[1].dwFileSize, 12u);
    EXPECT_EQ(listener.dirs.size(), 2u);
    EXPECT_EQ(listener.moved.size(), 1u);
    EXPECT_EQ(listener.offMain, 0);

    // List requests reach the server.
    _GUID g = kFile, parent = kOther;
    EXPECT_EQ(fm->AddDir(&g, parent, L"Docs"), S_OK);
    EXPECT_EQ(fm->Rename(&g, L"Renamed"), S_OK);
    EXPECT_EQ(fm->MoveFile(&g, &parent), S_OK);
    EXPECT_EQ(fm->DeleteDir(&g), S_OK);
    EXPECT_EQ(fm->DeleteFile(&g), S_OK);
    ASSERT_TRUE(UntilRequests(8705, 1));
    const auto addDir = server.Requests(8707);
    ASSERT_EQ(addDir.size(), 1u);
    EXPECT_EQ(Field(addDir[0], "FileDisplayName"), "Docs");
    EXPECT_EQ(Field(addDir[0], "GuidParent"), b);
    EXPECT_EQ(Field(addDir[0], "CreatorID"), std::to_string(FakeFileMgrServer::kUserId));
    EXPECT_EQ(Field(addDir[0], "ServerAppID"), std::to_string(FakeFileMgrServer::kAppId));
    EXPECT_EQ(Field(server.Requests(8711)[0], "FileDisplayName"), "Renamed");
    EXPECT_EQ(Field(server.Requests(8712)[0], "ParentGuid"), b);
    EXPECT_EQ(server.Requests(8709).size(), 1u);
}

TEST_F(FileManager, SendFileAnswersWithoutATransfer) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    server.SetTransferServer(81, "TCP:127.0.0.1:9", 4242);
    const std::wstring path = Wide(temp.WriteFile("docs/Plan.v2.txt", "plan").string());
    struct Case {
        uint16_t result;
        std::vector<uint32_t> codes;
        uint16_t high;
        uint32_t error;
    };
    const std::vector<Case> cases = {
        {8200, {FILEMP_EVENT_FILESRVINFO, FILEMP_EVENT_FINISHED}, 0, 0},
        {8201, {FILEMP_EVENT_FAILED}, 3, 1},
        {8468, {FILEMP_EVENT_FAILED}, 2, 1},
        {8202, {FILEMP_EVENT_FAILED}, 4, 1},
        {4099, {FILEMP_EVENT_FAILED}, 0, 9},
        {8450, {FILEMP_EVENT_FAILED}, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        server.SetResult(8702, c.result);
        Events events;
        WBASE_NOTIFY notify = events.Record();
        WFILELISTITEM item;
        item.guidFile = kFile;
        item.wSubFileCount = 1;
        const size_t before = server.Requests(8702).size();
        const uint32_t id = fm->StartSendFile2(&item, path.c_str(), nullptr, &notify);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(Until([&] { return events.Codes().size() == c.codes.size(); }));
        loop.RunUntilIdle();
        EXPECT_EQ(events.Codes(), c.codes);
        EXPECT_EQ(events.All().back().high, c.high);
        EXPECT_EQ(events.All().back().fileId, id & 0xFFFF);
        EXPECT_EQ(fm->GetErrorCode(id), c.error);
        EXPECT_EQ(events.offMain, 0);
        const auto req = server.Requests(8702);
        ASSERT_EQ(req.size(), before + 1);
        EXPECT_EQ(Field(req.back(), "Guid"), GuidText(kFile));
        EXPECT_EQ(Field(req.back(), "ExtName"), "TXT");
        EXPECT_EQ(Field(req.back(), "FileSize"), "4");
        EXPECT_EQ(Field(req.back(), "SaveInServer"), "1");
        EXPECT_EQ(Field(req.back(), "NeedConvert"), "0");
        if (c.result == 8200) {
            uint32_t check = 0;
            uint16_t app = 0;
            char link[64] = {};
            EXPECT_EQ(fm->GetFileSrvInfo(id, &check, &app, link, sizeof(link)), S_OK);
            EXPECT_EQ(check, 4242u);
            EXPECT_EQ(app, 81);
            EXPECT_STREQ(link, "TCP:127.0.0.1:9");
            char tiny[4] = "old";
            EXPECT_EQ(fm->GetFileSrvInfo(id, nullptr, nullptr, tiny, sizeof(tiny)), S_OK);
            EXPECT_STREQ(tiny, "old") << "too long for the buffer";
        }
        EXPECT_EQ(fm->StopFile(id), S_OK);
    }
    EXPECT_EQ(server.Requests(8703).size(), 0u) << "nothing entered into the list";
}

TEST_F(FileManager, UploadsThatCannotBePreparedAreRefused) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    temp.WriteFile("empty.txt", "");
    temp.WriteFile("folder/inner.txt", "x");
    Events events;
    WBASE_NOTIFY notify = events.Record();
    for (const std::string& p : {std::string("/dev/null"), (temp.path() / "missing.txt").string(),
                                 (temp.path() / "empty.txt").string(), (temp.path() / "folder").string(),
                                 std::string("")}) {
        SCOPED_TRACE(p);
        _GUID g = kFile;
        EXPECT_EQ(fm->StartSendFile(&g, Wide(p).c_str(), nullptr, &notify), 0u);
    }
    _GUID g = kFile;
    const std::wstring path = Wide(temp.WriteFile("a.txt", "abc").string());
    EXPECT_EQ(fm->StartSendFile3(&g, nullptr, path.c_str(), L"A", 1, "png", 1001, &notify), 0u) << "quality";
    EXPECT_EQ(fm->StartSendFile3(&g, nullptr, path.c_str(), L"A", 1, "", 100, &notify), 0u) << "format";
    EXPECT_EQ(fm->StartSendFile3(&g, nullptr, path.c_str(), nullptr, 1, "png", 100, &notify), 0u);
    EXPECT_EQ(fm->StartSendFile(nullptr, path.c_str(), nullptr, &notify), 0u);
    // A folder with a main name is read from that file.
    const uint32_t id = fm->StartSendFile(&g, Wide((temp.path() / "folder").string()).c_str(), L"inner.txt", &notify);
    EXPECT_NE(id, 0u);
    ASSERT_TRUE(UntilRequests(8702, 1));
    EXPECT_EQ(server.Requests(8702).size(), 1u);
    EXPECT_EQ(Field(server.Requests(8702)[0], "SaveInServer"), "0");
}

TEST_F(FileManager, ConversionReportsComeBackInOrderAndTheConvertedDocumentIsEntered) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    server.SetResult(8702, 8200);  // the server has the file: no transfer
    const std::wstring path = Wide(temp.WriteFile("slides.pptx", std::string(1000, 's')).string());
    Events events;
    WBASE_NOTIFY notify = events.Record();
    _GUID g = kFile, parent = kOther;
    const uint32_t id = fm->StartSendFile3(&g, &parent, path.c_str(), L"Slides", 1, "png", 1000, &notify);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Until([&] { return events.Has(FILEMP_EVENT_FINISHED); }));
    const auto req = server.Requests(8702);
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(Field(req[0], "NeedConvert"), "1");
    EXPECT_EQ(Field(req[0], "ConvertFormat"), "png");
    EXPECT_EQ(Field(req[0], "ConvertDPIQuality"), "1000");
    EXPECT_EQ(Field(req[0], "ExtName"), "PPTX");

    const std::string a = GuidText(kFile);
    ASSERT_TRUE(server.Push("<cmd id=\"8815\"><Guid val=\"" + a + "\"/><ConvertStatus val=\"1\"/><RemainTime val=\"9\"/></cmd>"));
    ASSERT_TRUE(server.Push("<cmd id=\"8815\"><Guid val=\"" + a + "\"/><ConvertStatus val=\"2\"/><FileWidth val=\"1024\"/>"
                            "<FileHeight val=\"768\"/><CheckCode val=\"31\"/><FileUrl val=\"TCP:10.0.0.1:80\"/>"
                            "<ServerAddrLink val=\"TCP:10.9.9.9:1\"/></cmd>"));
    ASSERT_TRUE(Until([&] { return events.Count(FILEMP_EVENT_CONVERTSTATE) == 3; }));
    std::vector<uint16_t> highs;
    for (const auto& e : events.All())
        if (e.event == FILEMP_EVENT_CONVERTSTATE) highs.push_back(e.high);
    EXPECT_EQ(highs, (std::vector<uint16_t>{1, 1, 2})) << "two reports, then entered";
    const auto add = server.Requests(8703);
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(Field(add[0], "FileWidth"), "1024");
    EXPECT_EQ(Field(add[0], "FileHeight"), "768");
    EXPECT_EQ(Field(add[0], "CheckCode"), "31");
    EXPECT_EQ(Field(add[0], "ServerAddrLink"), "TCP:10.0.0.1:80");
    EXPECT_EQ(Field(add[0], "FileDisplayName"), "Slides");
    EXPECT_EQ(Field(add[0], "GuidParent"), GuidText(kOther));

    FileConvertInfo info;
    ASSERT_EQ(fm->GetFileConvertInfo(id, &info), S_OK);
    EXPECT_EQ(info.dwConvertStatus, 1u);
    EXPECT_EQ(info.dwRemainTime, 9u);
    ASSERT_EQ(fm->GetFileConvertInfo(id, &info), S_OK);
    EXPECT_EQ(info.dwConvertStatus, 2u);
    EXPECT_EQ(fm->GetFileConvertInfo(id, &info), E_FAIL);
    EXPECT_EQ(fm->GetFileConvertInfo(id, nullptr), E_FAIL);
    EXPECT_EQ(events.offMain, 0);

    // Stopping: an unknown GUID still asks the server to stop converting.
    EXPECT_EQ(fm->StopConvertFile(kOther), E_FAIL);
    EXPECT_EQ(fm->StopConvertFile(kFile), S_OK);
    EXPECT_EQ(fm->GetErrorCode(id), uint32_t(E_FAIL)) << "the record is gone";
    ASSERT_TRUE(UntilRequests(8716, 2));
    EXPECT_EQ(Field(server.Requests(8716)[0], "Guid"), GuidText(kOther));
}

TEST_F(FileManager, FileIdsCountFromOneAgainAfterLogout) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    server.SetResult(8702, 8201);
    const std::wstring path = Wide(temp.WriteFile("a.txt", "abc").string());
    Events events;
    WBASE_NOTIFY notify = events.Record();
    _GUID g = kFile;
    EXPECT_EQ(fm->StartSendFile(&g, path.c_str(), nullptr, &notify), 1u);
    EXPECT_EQ(fm->StartSendFile(&g, path.c_str(), nullptr, &notify), 2u);
    EXPECT_EQ(fm->Logout(), S_OK);
    ASSERT_TRUE(Until([&] { return server.Requests(8701).size() == 1; }));
    EXPECT_EQ(fm->GetErrorCode(1), uint32_t(E_FAIL)) << "records dropped";
    listener.logins.clear();
    ASSERT_EQ(LoginWith(nullptr, &listener), S_OK);
    ASSERT_TRUE(Until([&] { return !listener.logins.empty(); }));
    EXPECT_EQ(fm->StartSendFile(&g, path.c_str(), nullptr, &notify), 1u);
}

}  // namespace

namespace {

// Events carry only the low 16 bits of a file id: an id whose low bits are 0 or those of a
// live record is skipped.
TEST_F(FileManager, FileIdsNeverShareTheirLowBitsWithALiveRecord) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    server.SetResult(8713, FakeFileMgrServer::kUnanswered);
    Events events;
    WBASE_NOTIFY notify = events.Record();
    _GUID g = kFile;
    auto start = [&] { return fm->StartRecvFile(&g, 1, 2, "TCP:127.0.0.1:1", L"/tmp", nullptr, false, &notify); };
    ASSERT_EQ(start(), 1u);  // kept
    for (uint32_t want = 2; want <= 0xFFFF; ++want) {
        const uint32_t id = start();
        ASSERT_EQ(id, want);
        ASSERT_EQ(fm->StopFile(id), S_OK);
    }
    EXPECT_EQ(start(), 0x10002u) << "0x10000 has low bits 0, 0x10001 those of file 1";
}

}  // namespace
