// The file server's messages: what each writer puts on the wire (and what reaches the log),
// and how each incoming message is read into reader calls, including the messages that are
// dropped.
#include "filemanager/FileMgrMsgProcessor.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "filemanager/FileManagerLog.h"
#include "meetingcore/protocol/ConfMsgProcessor.h"
#include "tests/filemanager/FileManagerRig.h"
#include "tests/support/StandaloneSessionManager.h"
#include "tests/support/StubWLog.h"

using namespace filemanager;
using fmtest::GuidText;

namespace {

const _GUID kGuidA = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
const _GUID kGuidB = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}};

// Keeps what is sent and answers the session information of a server at 10.1.2.3:4567.
class Wire : public zmtest::StandaloneSessionManager {
public:
    HRESULT Send(uint16_t session, unsigned char* data, uint32_t length) override {
        sent.emplace_back(session, std::string(reinterpret_cast<char*>(data), length));
        return S_OK;
    }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO* info) override {
        if (!haveInfo) return E_FAIL;
        *info = SESSIONINFO{};
        info->dwRemoteIP = inet_addr("10.1.2.3");
        info->wRemotePort = 4567;
        return S_OK;
    }
    bool haveInfo = true;
    std::vector<std::pair<uint16_t, std::string>> sent;
};

// Log lines as printed.
class Lines : public zmtest::StubWLog {
public:
    Lines() : StubWLog(L"filemanager", 3) {}
    HRESULT RealPrintA2(const char* format, va_list args) override {
        char buf[8192];
        vsnprintf(buf, sizeof(buf), format, args);
        std::lock_guard<std::mutex> g(m);
        lines.emplace_back(buf);
        return S_OK;
    }
    std::string All() {
        std::lock_guard<std::mutex> g(m);
        std::string all;
        for (auto& l : lines) all += l;
        return all;
    }
    std::mutex m;
    std::vector<std::string> lines;
};

struct Reader : IFileMgrMsgReader {
    std::vector<std::string> calls;
    std::vector<WFILELISTITEM> items;
    std::vector<FileConvertInfo> infos;
    uint32_t userId = 0;
    uint16_t result = 0;
    uint8_t right = 0;
    bool save = false;
    std::string link;
    std::wstring name;
    _GUID guid{}, parent{};
    bool answer = true;

    bool Note(const char* what, const _GUID& g, uint16_t r = 0) {
        calls.emplace_back(what);
        guid = g;
        result = r;
        return answer;
    }
    bool OnLoginRep(uint32_t u, uint16_t r, uint8_t rt, bool s) override {
        userId = u, right = rt, save = s;
        return Note("login", GUID_NULL, r);
    }
    bool OnSendFileRep(const _GUID& g, uint16_t r, uint32_t, uint16_t, const char* l) override {
        link = l ? l : "(null)";
        return Note("send", g, r);
    }
    bool OnAddFileRep(const _GUID& g, uint16_t r) override { return Note("addfilerep", g, r); }
    bool OnAddFile(const WFILELISTITEM& item) override {
        items.push_back(item);
        return Note("addfile", item.guidFile);
    }
    bool OnDelFileRep(const _GUID& g, uint16_t r) override { return Note("delfilerep", g, r); }
    bool OnDelFile(const _GUID& g) override { return Note("delfile", g); }
    bool OnAddDir(const WFILELISTITEM& item) override {
        items.push_back(item);
        return Note("adddir", item.guidFile);
    }
    bool OnDelDir(const _GUID& g) override { return Note("deldir", g); }
    bool OnAddDirRep(const _GUID& g, uint16_t r) override { return Note("adddirrep", g, r); }
    bool OnDelDirRep(const _GUID& g, uint16_t r) override { return Note("deldirrep", g, r); }
    bool OnRenameRep(const _GUID& g, const wchar_t* n, uint16_t r) override {
        name = n;
        return Note("rename", g, r);
    }
    bool OnMoveFileRep(const _GUID& g, const _GUID& p, uint16_t r) override {
        parent = p;
        return Note("move", g, r);
    }
    bool OnConvertFile(const FileConvertInfo& info) override {
        infos.push_back(info);
        return Note("convert", info.guidFile);
    }
    bool OnRecvFileRep(const _GUID& g, uint16_t r, uint32_t, uint16_t, const char* l) override {
        link = l ? l : "(null)";
        return Note("recv", g, r);
    }
};

class FileMgrMessages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(processor.Init(&wire, &reader));
        ASSERT_TRUE(codec.Init(&wire, 1));
    }
    // Frames a text as the server would and reads it.
    bool Read(const std::string& text) {
        unsigned char* frame = nullptr;
        uint32_t length = 0;
        EXPECT_TRUE(codec.PackFrame(text.data(), static_cast<uint32_t>(text.size()), frame, length));
        const std::string copy(reinterpret_cast<char*>(frame), length);
        return processor.ProcessMsg(reinterpret_cast<const unsigned char*>(copy.data()), length);
    }
    // The last message sent, parsed.
    TiXmlElement Sent() {
        TiXmlElement cmd("cmd");
        EXPECT_FALSE(wire.sent.empty());
        if (wire.sent.empty()) return cmd;
        const std::string& bytes = wire.sent.back().second;
        EXPECT_TRUE(codec.DecodeCmd(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<uint32_t>(bytes.size()), cmd));
        return cmd;
    }
    static std::vector<std::string> Names(const TiXmlElement& cmd) {
        std::vector<std::string> names;
        for (const TiXmlElement* e = cmd.FirstChildElement(); e; e = e->NextSiblingElement()) names.emplace_back(e->Value());
        return names;
    }
    static std::string Val(const TiXmlElement& cmd, const char* name) {
        const TiXmlElement* e = cmd.FirstChildElement(name);
        const char* v = e ? e->Attribute("val") : nullptr;
        return v ? v : "(absent)";
    }

    Wire wire;
    Reader reader;
    CFileMgrMsgProcessor processor;
    CXmlMsgCodec codec;
};

TEST_F(FileMgrMessages, LoginRequestCarriesItsFieldsAndKeepsSecretsOutOfTheLog) {
    Lines log;
    IWLog* before = FileMgr_SetLog(&log);
    processor.WriteLoginReq("room-7", 2, 900, 1, "user-9", L"Zoë", "hunter2", nullptr, "tok-123", 5);
    FileMgr_SetLog(before);

    ASSERT_EQ(wire.sent.size(), 1u);
    EXPECT_EQ(wire.sent[0].first, 5);
    const TiXmlElement cmd = Sent();
    EXPECT_STREQ(cmd.Attribute("id"), "8700");
    EXPECT_STREQ(cmd.Attribute("ver"), "0");
    EXPECT_EQ(Names(cmd), (std::vector<std::string>{"RoomNodeID", "TerminalType", "RoomID", "LoginNameType",
                                                    "UserNodeID", "UserName", "Token", "LoginServerAddr",
                                                    "UserPassword", "RoomPassword"}));
    EXPECT_EQ(Val(cmd, "RoomNodeID"), "room-7");
    EXPECT_EQ(Val(cmd, "RoomID"), "900");
    EXPECT_EQ(Val(cmd, "UserName"), "Zoë");
    EXPECT_EQ(Val(cmd, "LoginServerAddr"), "10.1.2.3:4567");
    EXPECT_EQ(Val(cmd, "UserPassword"), "hunter2");
    EXPECT_EQ(Val(cmd, "RoomPassword"), "");
    EXPECT_EQ(Val(cmd, "Token"), "tok-123");

    const std::string logged = log.All();
    EXPECT_NE(logged.find("WriteLoginReq:"), std::string::npos) << logged;
    for (const char* secret : {"hunter2", "tok-123"}) EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
    // The same mask whatever the length: neither a secret nor its length is logged.
    const std::string mask = CConfMsgProcessor::kSecretMask;
    for (const char* field : {"UserPassword", "RoomPassword", "Token"})
        EXPECT_NE(logged.find("<" + std::string(field) + " val=\"" + mask + "\""), std::string::npos) << field << ": " << logged;
}

TEST_F(FileMgrMessages, LoginRequestWithoutSessionInformationOrTokenLeavesThemOut) {
    wire.haveInfo = false;
    processor.WriteLoginReq("room-7", 2, 900, 1, "user-9", L"Al", nullptr, "", nullptr, 5);
    EXPECT_EQ(Names(Sent()), (std::vector<std::string>{"RoomNodeID", "TerminalType", "RoomID", "LoginNameType",
                                                       "UserNodeID", "UserName", "UserPassword", "RoomPassword"}));
}

TEST_F(FileMgrMessages, AddFileRequestWritesTheItemAndMasksItsCheckCodeInTheLog) {
    WFILELISTITEM item;
    item.guidFile = kGuidA;
    item.guidParent = kGuidB;
    wcscpy(item.strFileDisplayName, L"Report");
    wcscpy(item.strFileName, L"report");
    wcscpy(item.strFileExName, L"PDF");
    item.dwFileSize = 4000000000u;
    item.dwCheckCode = 987654;
    item.wFileWidth = 640;
    item.wSubFileCount = 3;
    wcscpy(item.strFileUrl, L"http://files/x");
    item.wFileServerAppID = 81;
    strcpy(item.strFileServerAddrLink, "TCP:1.2.3.4:5");
    Lines log;
    IWLog* before = FileMgr_SetLog(&log);
    processor.WriteAddFileReq(item, 3);
    FileMgr_SetLog(before);

    const TiXmlElement cmd = Sent();
    EXPECT_STREQ(cmd.Attribute("id"), "8703");
    EXPECT_EQ(Names(cmd), (std::vector<std::string>{"Guid", "GuidParent", "FileDisplayName", "FileName", "FileExName",
                                                    "FileSize", "CreatorID", "FileType", "FileWidth", "FileHeight",
                                                    "SubFileCount", "CheckCode", "FileUrl", "ServerAppID",
                                                    "ServerAddrLink"}));
    EXPECT_EQ(Val(cmd, "Guid"), GuidText(kGuidA));
    EXPECT_EQ(Val(cmd, "FileSize"), "4000000000");
    EXPECT_EQ(Val(cmd, "CheckCode"), "987654");
    EXPECT_EQ(Val(cmd, "ServerAddrLink"), "TCP:1.2.3.4:5");
    const std::string logged = log.All();
    EXPECT_NE(logged.find("Write:ID:3,data:"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("987654"), std::string::npos) << logged;
}

TEST_F(FileMgrMessages, RequestsCarryTheirFieldsInOrder) {
    struct Case {
        const char* id;
        std::function<void()> write;
        std::vector<std::string> fields;
    };
    const std::vector<Case> cases = {
        {"8701", [&] { processor.WriteLogoutReq(1); }, {}},
        {"8702", [&] { processor.WriteSendFileReq(kGuidA, L"JPG", 10, 1, 1, "png", 300, 1); },
         {"Guid", "ExtName", "FileSize", "SaveInServer", "NeedConvert", "ConvertFormat", "ConvertDPIQuality"}},
        {"8702", [&] { processor.WriteSendFileReq(kGuidA, L"JPG", 10, 1, 0, nullptr, 0, 1); },
         {"Guid", "ExtName", "FileSize", "SaveInServer", "NeedConvert", "ConvertDPIQuality"}},
        {"8704", [&] { processor.WriteRefreshReq(1); }, {}},
        {"8705", [&] { processor.WriteDelFileReq(kGuidA, 1); }, {"Guid"}},
        {"8709", [&] { processor.WriteDelDirReq(kGuidA, 1); }, {"Guid"}},
        {"8711", [&] { processor.WriteRenameReq(kGuidA, L"new", 1); }, {"Guid", "FileDisplayName"}},
        {"8712", [&] { processor.WriteMoveReq(kGuidA, kGuidB, 1); }, {"Guid", "ParentGuid"}},
        {"8713", [&] { processor.WriteRecvFileReq(kGuidA, 5, 81, "TCP:1.2.3.4:5", 1); },
         {"Guid", "CheckCode", "SrvAppID", "SrvAddrLink"}},
        {"8716", [&] { processor.WriteCancelConvertReq(kGuidA, 1); }, {"Guid"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        c.write();
        const TiXmlElement cmd = Sent();
        EXPECT_STREQ(cmd.Attribute("id"), c.id);
        EXPECT_EQ(Names(cmd), c.fields);
    }
}

TEST_F(FileMgrMessages, FileListEntriesWithoutAGuidAreSkipped) {
    const std::string a = GuidText(kGuidA), b = GuidText(kGuidB);
    ASSERT_TRUE(Read("<cmd id=\"8804\"><File><Guid val=\"" + a + "\"/><GuidParent val=\"" + b +
                     "\"/><FileDisplayName val=\"Über\"/><FileExName val=\"ABCDEFGHIJKLMNOPQRST\"/>"
                     "<FileSize val=\"4000000000\"/><FileWidth val=\"640\"/><ServerAddrLink val=\"" +
                     std::string(600, 'x') + "\"/></File>"
                     "<File><FileDisplayName val=\"no guid\"/></File>"
                     "<File><Guid val=\"" + b + "\"/></File></cmd>"));
    EXPECT_EQ(reader.calls, (std::vector<std::string>{"addfile", "addfile"}));
    ASSERT_EQ(reader.items.size(), 2u);
    const WFILELISTITEM& first = reader.items[0];
    EXPECT_EQ(first.guidFile, kGuidA);
    EXPECT_EQ(first.guidParent, kGuidB);
    EXPECT_EQ(std::wstring(first.strFileDisplayName), L"Über");
    EXPECT_EQ(std::wstring(first.strFileExName), L"ABCDEFGHIJKLMNO") << "cut to its field";
    EXPECT_EQ(first.dwFileSize, 4000000000u);
    EXPECT_EQ(first.wFileWidth, 640);
    EXPECT_EQ(strlen(first.strFileServerAddrLink), 511u);
    const WFILELISTITEM& second = reader.items[1];
    EXPECT_EQ(second.guidFile, kGuidB);
    EXPECT_EQ(second.guidParent, GUID_NULL);
    EXPECT_EQ(second.strFileDisplayName[0], 0) << "a fresh record per entry";
    EXPECT_EQ(second.dwFileSize, 0u);

    reader = Reader();
    ASSERT_TRUE(Read("<cmd id=\"8808\"><FileDir><Guid val=\"" + a + "\"/><FileDisplayName val=\"Docs\"/></FileDir>"
                     "<FileDir><Guid val=\"" + b + "\"/><CreatorID val=\"9\"/></FileDir></cmd>"));
    EXPECT_EQ(reader.calls, (std::vector<std::string>{"adddir", "adddir"}));
    EXPECT_EQ(std::wstring(reader.items[0].strFileDisplayName), L"Docs");
    EXPECT_EQ(reader.items[1].dwCreatorID, 9u);

    reader = Reader();
    EXPECT_FALSE(Read("<cmd id=\"8804\"><File><FileName val=\"x\"/></File></cmd>")) << "no entry read";
    EXPECT_TRUE(reader.calls.empty());
}

TEST_F(FileMgrMessages, AnswersAndNoticesReachTheirReaderCall) {
    const std::string a = GuidText(kGuidA), b = GuidText(kGuidB);
    const std::string g = "<Guid val=\"" + a + "\"/>";
    struct Case {
        std::string text;
        const char* call;
        uint16_t result;
    };
    const std::vector<Case> cases = {
        {"<cmd id=\"8800\"><UserID val=\"77\"/><Right val=\"3\"/><EnableSaveFile val=\"2\"/></cmd>", "login", 65535},
        {"<cmd id=\"8802\">" + g + "<Result val=\"8200\"/><CheckCode val=\"5\"/></cmd>", "send", 8200},
        {"<cmd id=\"8803\">" + g + "<Result val=\"0\"/></cmd>", "addfilerep", 0},
        {"<cmd id=\"8805\">" + g + "<Result val=\"3\"/></cmd>", "delfilerep", 3},
        {"<cmd id=\"8806\">" + g + "</cmd>", "delfile", 0},
        {"<cmd id=\"8807\">" + g + "<Result val=\"0\"/></cmd>", "adddirrep", 0},
        {"<cmd id=\"8809\">" + g + "<Result val=\"0\"/></cmd>", "deldirrep", 0},
        {"<cmd id=\"8810\">" + g + "</cmd>", "deldir", 0},
        {"<cmd id=\"8811\">" + g + "<Result val=\"0\"/><FileDisplayName val=\"Neu\"/></cmd>", "rename", 0},
        {"<cmd id=\"8812\">" + g + "<ParentGuid val=\"" + b + "\"/><Result val=\"0\"/></cmd>", "move", 0},
        {"<cmd id=\"8813\">" + g + "<Result val=\"0\"/><SrvAddrLink val=\"TCP:9.9.9.9:1\"/></cmd>", "recv", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        reader = Reader();
        EXPECT_TRUE(Read(c.text));
        ASSERT_EQ(reader.calls, std::vector<std::string>{c.call});
        EXPECT_EQ(reader.result, c.result);
    }
    reader = Reader();
    Read(cases[0].text);
    EXPECT_EQ(reader.userId, 77u);
    EXPECT_TRUE(reader.save);
    Read(cases[1].text);
    EXPECT_EQ(reader.link, "(null)") << "an absent address link";
    Read(cases[8].text);
    EXPECT_EQ(reader.name, L"Neu");
    Read(cases[9].text);
    EXPECT_EQ(reader.parent, kGuidB);

    reader = Reader();
    reader.answer = false;
    EXPECT_FALSE(Read(cases[2].text)) << "the reader's result";
}

TEST_F(FileMgrMessages, MessagesThatCannotBeReadAreDroppedWithoutACall) {
    const std::string a = GuidText(kGuidA);
    const std::vector<std::string> dropped = {
        "<cmd id=\"8812\"><Guid val=\"" + a + "\"/><Result val=\"0\"/></cmd>",   // no ParentGuid
        "<cmd id=\"8803\"><Result val=\"0\"/></cmd>",                             // no Guid
        "<cmd id=\"8806\"><Guid val=\"not-a-guid\"/></cmd>",                      // unreadable Guid
        "<cmd id=\"8815\"><Guid val=\"" + a + "\"/></cmd>",                       // no ConvertStatus
        "<cmd id=\"8801\"><Guid val=\"" + a + "\"/></cmd>",                       // not handled
        "<cmd id=\"8814\"><Guid val=\"" + a + "\"/></cmd>",                       // not handled
        "<cmd><Guid val=\"" + a + "\"/></cmd>",                                   // no id
        "<other id=\"8806\"/>",                                                   // not a command
    };
    for (const std::string& text : dropped) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Read(text));
    }
    const unsigned char garbage[] = {7, 'x', 'y'};
    EXPECT_FALSE(processor.ProcessMsg(garbage, sizeof(garbage)));
    EXPECT_FALSE(processor.ProcessMsg(garbage, 1));
    EXPECT_TRUE(reader.calls.empty());

    CFileMgrMsgProcessor unbound;
    const unsigned char plain[] = "\0<cmd id=\"8806\"/>";
    EXPECT_FALSE(unbound.ProcessMsg(plain, sizeof(plain) - 1)) << "no reader";
    EXPECT_FALSE(unbound.Init(&wire, nullptr));
    EXPECT_FALSE(unbound.Init(nullptr, &reader));
}

TEST_F(FileMgrMessages, ConversionReportKeepsItsFieldsAndDropsTextsThatDoNotFit) {
    const std::string a = GuidText(kGuidA);
    ASSERT_TRUE(Read("<cmd id=\"8815\"><Guid val=\"" + a + "\"/><ConvertStatus val=\"2\"/><RemainTime val=\"4\"/>"
                     "<FileSize val=\"123\"/><SubFileCount val=\"6\"/><FileWidth val=\"800\"/><FileHeight val=\"600\"/>"
                     "<CheckCode val=\"55\"/><QueueFiles val=\"1\"/><ServerAppID val=\"81\"/>"
                     "<ServerAddrLink val=\"TCP:1.1.1.1:2\"/><FileUrl val=\"http://x/y\"/>"
                     "<FileExName val=\"ABCDEFGHIJKLMNOPQRST\"/></cmd>"));
    ASSERT_EQ(reader.infos.size(), 1u);
    const FileConvertInfo& info = reader.infos[0];
    EXPECT_EQ(info.guidFile, kGuidA);
    EXPECT_EQ(info.dwConvertStatus, CONVERT_STATE_SUCCESS);
    EXPECT_EQ(info.dwRemainTime, 4u);
    EXPECT_EQ(info.dwFileSize, 123u);
    EXPECT_EQ(info.dwSubFileCount, 6u);
    EXPECT_EQ(info.dwFileWidth, 800u);
    EXPECT_EQ(info.dwFileHeight, 600u);
    EXPECT_EQ(info.dwCheckCode, 55u);
    EXPECT_EQ(info.dwQueueFiles, 1u);
    EXPECT_EQ(info.dwServerAppID, 81u);
    EXPECT_STREQ(info.szServerAddrLink, "TCP:1.1.1.1:2");
    EXPECT_STREQ(info.szFileUrl, "http://x/y");
    EXPECT_STREQ(info.szFileExName, "") << "20 bytes do not fit";

    ASSERT_TRUE(Read("<cmd id=\"8815\"><Guid val=\"" + a + "\"/><ConvertStatus val=\"1\"/><FileUrl val=\"" +
                     std::string(512, 'u') + "\"/><FileExName val=\"PPTX\"/></cmd>"));
    EXPECT_STREQ(reader.infos[1].szFileUrl, "");
    EXPECT_STREQ(reader.infos[1].szFileExName, "PPTX");
}

}  // namespace
