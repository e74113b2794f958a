// The file-transfer wire format: what each writer puts on the session, byte for byte, and what
// the reader makes of every message type, well-formed or not.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/filetransfer/FileChannelRig.h"
#include "tests/filetransfer/FileTestLog.h"

using filetransfer::CFileMsgProcessor;
using filetransfer::SubFileItem;

namespace {

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

// Every reader call as one line of text.
class RecordingReaders : public filetransfer::CFileControlMsgReader, public filetransfer::CFileDataMsgReader {
public:
    std::vector<std::string> calls;
    SubFileItem lastItem;

    void OnBye(uint32_t u, uint32_t f, uint16_t s) override { Add("Bye", {u, f, s}); }
    void OnSendLoginRep(uint32_t u, uint32_t f, uint16_t r, char* url, uint16_t s) override {
        Add("SendLoginRep", {u, f, r, s}, url);
    }
    void OnRecvLoginRep(uint32_t u, uint32_t f, uint32_t total, uint16_t r, uint16_t count, char* url,
                        uint16_t s) override {
        Add("RecvLoginRep", {u, f, total, r, count, s}, url);
    }
    void OnSendRep(uint32_t u, uint32_t f, uint32_t ch, uint32_t param, uint16_t idx, uint16_t r,
                   uint16_t s) override {
        Add("SendRep", {u, f, ch, param, idx, r, s});
    }
    void OnRecvRep(uint32_t u, uint32_t f, uint32_t ch, uint32_t param, SubFileItem& item, uint16_t r,
                   uint16_t s) override {
        lastItem = item;
        Add("RecvRep", {u, f, ch, param, r, s, item.dwChannelID, item.dwChannelParam, item.dwFileIndex,
                        item.dwFileSize, item.dwTransferred, item.bCompressed, item.bMainFile},
            item.szFileName);
    }
    void OnSendOK(uint32_t ch, uint16_t s) override { Add("SendOK", {ch, s}); }
    void OnRecvOK(uint32_t ch, uint16_t s) override { Add("RecvOK", {ch, s}); }
    void OnSeek(uint32_t ch, uint32_t offset, uint16_t s) override { Add("Seek", {ch, offset, s}); }
    void OnFileData(uint32_t ch, uint32_t offset, uint8_t* data, uint32_t length, uint16_t s) override {
        Add("FileData", {ch, offset, length, s}, std::string(reinterpret_cast<char*>(data), length));
    }

private:
    void Add(const char* name, const std::vector<uint32_t>& values) { calls.push_back(Line(name, values) + ")"); }
    void Add(const char* name, const std::vector<uint32_t>& values, const std::string& text) {
        calls.push_back(Line(name, values) + ",'" + text + "')");
    }
    static std::string Line(const char* name, const std::vector<uint32_t>& values) {
        std::string line = std::string(name) + "(";
        for (size_t i = 0; i < values.size(); ++i) line += (i ? "," : "") + std::to_string(values[i]);
        return line;
    }
};

constexpr _GUID kFile = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
const char* kGuidHex = "04 03 02 01 06 05 08 07 09 0a 0b 0c 0d 0e 0f 10";

// Decodes bytes with the control session's words (file id 0xF1, user id 0xA1) on session 5.
std::string ReadBack(const std::string& bytes, RecordingReaders& readers, fttest::FileChannelRig& rig) {
    CFileMsgProcessor reader;
    reader.Init(rig.client.Older(), &readers, &readers);
    std::string copy = bytes;
    readers.calls.clear();
    reader.ProcessMsg(0xF1, 0xA1, reinterpret_cast<uint8_t*>(copy.data()), static_cast<uint32_t>(copy.size()), 5);
    return readers.calls.empty() ? "" : readers.calls.back();
}

}  // namespace

// Every message type: the writer's exact bytes (for the types the client writes), and the call
// the reader makes of those bytes ("" = dropped: servers read these, clients do not).
TEST(FileMsgProcessor, EveryTypeWrittenExactlyAndReadBack) {
    fttest::FileChannelRig rig;
    const uint16_t s = rig.Connect();
    rig.Pump();
    CFileMsgProcessor& w = rig.clientProc;
    SubFileItem item;
    item.dwFileIndex = 3;
    item.dwFileSize = 0x12345;
    item.bCompressed = 1;
    item.bMainFile = 1;
    std::strcpy(item.szFileName, "d/x.txt");
    const uint8_t data[] = {'x', 'y', 'z'};
    const std::string g = kGuidHex;

    struct Case {
        const char* name;
        std::function<HRESULT()> write;  // null: only the server sends it
        std::string hex;
        std::string call;
    } cases[] = {
        {"SendLoginReq", [&] { return w.WriteSendLoginReq(0x11, 0x22, kFile, 0x1000, 2, "ab", s); },
         "00 14 00 00 11 00 00 00 22 00 00 00 " + g + " 00 10 00 00 02 00 03 00 61 62 00", ""},
        {"SendLoginReq, empty name", [&] { return w.WriteSendLoginReq(0x11, 0x22, kFile, 0x1000, 2, "", s); },
         "00 14 00 00 11 00 00 00 22 00 00 00 " + g + " 00 10 00 00 02 00 01 00 00", ""},
        {"SendLoginReq, no name", [&] { return w.WriteSendLoginReq(0x11, 0x22, kFile, 0x1000, 2, nullptr, s); },
         "00 14 00 00 11 00 00 00 22 00 00 00 " + g + " 00 10 00 00 02 00 00 00", ""},
        {"RecvLoginReq", [&] { return w.WriteRecvLoginReq(0x11, 0x22, kFile, s); },
         "01 14 00 00 11 00 00 00 22 00 00 00 " + g, ""},
        {"Bye", [&] { return w.WriteBye(s); }, "02 14 00 00", "Bye(161,241,5)"},
        {"SendReq", [&] { return w.WriteSendReq(item, s); },
         "04 14 03 00 45 23 01 00 01 01 08 00 64 2f 78 2e 74 78 74 00", ""},
        {"RecvReq", [&] { return w.WriteRecvReq(0x105, s); }, "05 14 05 01", ""},
        {"SendStart", [&] { return w.WriteSendStart(7, true, 9, s); }, "20 14 01 00 07 00 00 00 09 00 00 00", ""},
        {"RecvStart", [&] { return w.WriteRecvStart(0x01020304, false, 0x0a0b0c0d, s); },
         "21 14 00 00 04 03 02 01 0d 0c 0b 0a", ""},
        {"FileSeek", [&] { return w.WriteFileSeek(7, 0x10203, s); }, "22 14 07 00 00 00 03 02 01 00",
         "Seek(7,66051,5)"},
        {"SendOK", [&] { return w.WriteSendOK(7, s); }, "23 14 07 00 00 00", "SendOK(7,5)"},
        {"RecvOK", [&] { return w.WriteRecvOK(7, s); }, "24 14 07 00 00 00", "RecvOK(7,5)"},
        {"FileData", [&] { return w.WriteFileData(7, 0x10, data, 3, s); },
         "25 14 07 00 00 00 10 00 00 00 03 00 00 00 78 79 7a", "FileData(7,16,3,5,'xyz')"},
        {"SendLoginRep", nullptr, "10 14 00 00 04 00 75 72 6c 00", "SendLoginRep(161,241,0,5,'url')"},
        {"SendLoginRep, text not terminated", nullptr, "10 14 02 00 03 00 75 72 6c",
         "SendLoginRep(161,241,2,5,'ur')"},
        {"RecvLoginRep", nullptr, "11 14 07 00 00 20 00 00 03 00 02 00 75 00",
         "RecvLoginRep(161,241,8192,7,3,5,'u')"},
        {"SendRep", nullptr, "14 14 00 00 02 00 07 00 00 00 09 00 00 00", "SendRep(161,241,7,9,2,0,5)"},
        {"RecvRep", nullptr, "15 14 07 20 02 00 07 00 00 00 09 00 00 00 00 01 00 00 01 00 04 00 61 2f 62 00",
         "RecvRep(161,241,7,9,8199,5,7,9,2,256,0,1,0,'a/b')"},
        {"RecvRep, n = 1 at 23 bytes", nullptr, "15 14 00 00 02 00 07 00 00 00 09 00 00 00 00 01 00 00 00 01 01 00 00",
         "RecvRep(161,241,7,9,0,5,7,9,2,256,0,0,1,'')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = FromHex(c.hex);
        if (c.write) {
            rig.inbox.clear();
            EXPECT_EQ(c.write(), S_OK);
            rig.Pump();
            ASSERT_EQ(rig.inbox.size(), 1u);
            EXPECT_EQ(Hex(rig.inbox[0]), Hex(bytes));
        }
        RecordingReaders readers;
        EXPECT_EQ(ReadBack(bytes, readers, rig), c.call);
    }
}

// Messages whose length disagrees with their fields, unknown types and payloads too short for a
// type are dropped: no reader is called.
TEST(FileMsgProcessor, MalformedAndUnknownMessagesAreDropped) {
    fttest::FileChannelRig rig;
    const std::string g = kGuidHex;
    const std::string longName(1041, 'n');  // 1042 bytes with the NUL: more than the record holds
    std::string tooLongRecvRep = FromHex("15 14 00 00 02 00 07 00 00 00 09 00 00 00 00 01 00 00 00 00 12 04");
    tooLongRecvRep += longName + '\0';
    const std::string cases[] = {
        "",
        "02",
        "10 14 00 00 00 00",                    // SendLoginRep, n = 0, 6 bytes
        "10 14 00 00 00 00 00",                 // n = 0 with a byte behind
        "10 14 00 00 03 00 75 72",              // n one more than the bytes
        "10 14 00 00 01 00 75 72",              // n one less
        "10 14 00 00",                          // shorter than its header
        "11 14 00 00 00 20 00 00 03 00 00 00",  // RecvLoginRep, n = 0
        "11 14 00 00 00 20 00 00 03 00 02 00 75",
        "14 14 00 00 02 00 07 00 00 00 09 00 00",     // SendRep, 13 bytes
        "14 14 00 00 02 00 07 00 00 00 09 00 00 00 00",  // 15 bytes
        "15 14 00 00 02 00 07 00 00 00 09 00 00 00 00 01 00 00 00 01 00 00",  // RecvRep, n = 0 at 22
        "15 14 00 00 02 00 07 00 00 00 09 00 00 00 00 01 00 00 00 01 02 00 00",  // n = 2 at 23
        Hex(tooLongRecvRep),
        "02 14 00 00 00",                       // Bye, 5 bytes
        "02 14 00",
        "22 14 07 00 00 00 03 02 01",           // FileSeek, 9 bytes
        "23 14 07 00 00 00 00",                 // SendOK, 7 bytes
        "24 14 07 00 00",                       // RecvOK, 5 bytes
        "25 14 07 00 00 00 10 00 00 00 04 00 00 00 78 79 7a",  // FileData, length one more
        "25 14 07 00 00 00 10 00 00 00 02 00 00 00 78 79 7a",  // one less
        "25 14 07 00 00 00 10 00 00 00 00 00",  // shorter than its header
        "03 14 00 00",                          // unknown types
        "00 15 00 00 00 00",
        "00 14 00 00 11 00 00 00 22 00 00 00 " + g + " 00 10 00 00 02 00 03 00 61 62 00",  // client-only
    };
    for (const std::string& hex : cases) {
        SCOPED_TRACE(hex.substr(0, 60));
        RecordingReaders readers;
        EXPECT_EQ(ReadBack(FromHex(hex), readers, rig), "");
    }
    // The longest name the record holds (1040 bytes and the NUL) is taken whole.
    std::string longest = FromHex("15 14 00 00 02 00 07 00 00 00 09 00 00 00 00 01 00 00 00 00 11 04");
    longest += std::string(1040, 'n') + '\0';
    RecordingReaders readers;
    EXPECT_NE(ReadBack(longest, readers, rig), "");
    EXPECT_EQ(std::string(readers.lastItem.szFileName), std::string(1040, 'n'));
}

// The server names where a download lands, relative to the folder the user chose: a name that
// starts at the root or climbs out with ".." is refused; dots inside a name are only dots.
TEST(FileMsgProcessor, RecvRepNamesStayInsideTheFolder) {
    fttest::FileChannelRig rig;
    const struct {
        std::string name;
        bool taken;
    } cases[] = {
        {"a/b.txt", true},        {"..x", true},           {"a..b/c..", true},   {"x/.../y", true},
        {"./a", true},            {"..", false},           {"../x", false},      {"a/../../x", false},
        {"a/..", false},          {"a//../x", false},      {"/etc/passwd", false}, {"//x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string msg = FromHex("15 14 00 00 02 00 07 00 00 00 09 00 00 00 00 01 00 00 00 00");
        const uint16_t n = static_cast<uint16_t>(c.name.size() + 1);
        msg += static_cast<char>(n & 0xFF);
        msg += static_cast<char>(n >> 8);
        msg += c.name + '\0';
        RecordingReaders readers;
        EXPECT_EQ(ReadBack(msg, readers, rig) != "", c.taken);
        if (c.taken) {
            EXPECT_EQ(std::string(readers.lastItem.szFileName), c.name);
        }
    }
}

TEST(FileMsgProcessor, DropsEverythingWithoutASessionManagerOrData) {
    RecordingReaders readers;
    CFileMsgProcessor p;
    EXPECT_FALSE(p.Init(nullptr, &readers, &readers));
    uint8_t bye[] = {0x02, 0x14, 0, 0};
    p.ProcessMsg(1, 2, bye, sizeof(bye), 5);
    EXPECT_TRUE(readers.calls.empty());
    EXPECT_EQ(p.WriteBye(5), E_UNEXPECTED);

    fttest::FileChannelRig rig;
    ASSERT_TRUE(p.Init(rig.client.Older(), &readers, &readers));
    p.ProcessMsg(1, 2, nullptr, 4, 5);
    EXPECT_TRUE(readers.calls.empty());
    // Readers left out are not called.
    CFileMsgProcessor noReaders;
    ASSERT_TRUE(noReaders.Init(rig.client.Older(), nullptr, nullptr));
    noReaders.ProcessMsg(1, 2, bye, sizeof(bye), 5);
}

// Writers hand a failed send back and log it with the ids; FileData and Bye log nothing, and
// FileData without bytes sends nothing at all. A dropped message shows in the entry line only.
TEST(FileMsgProcessor, WriterFailuresAreReturnedAndLogged) {
    fttest::CapturedFileLog log;
    fttest::FileChannelRig rig;
    const uint16_t s = rig.Connect();
    rig.Pump();
    CFileMsgProcessor& w = rig.clientProc;
    SubFileItem item;
    std::strcpy(item.szFileName, "a.txt");
    const uint8_t data[] = {1};
    const uint16_t gone = 999;
    struct Case {
        std::function<HRESULT()> write;
        const char* line;  // null: nothing logged
    } cases[] = {
        {[&] { return w.WriteSendLoginReq(31, 0, kFile, 0, 0, "m", gone); },
         "Write SendLogin Req Failed,UserID = 31,SessionID = 999.\n"},
        {[&] { return w.WriteRecvLoginReq(31, 0, kFile, gone); }, "Write RecvLogin Req Failed,UserID = 31,SessionID = 999.\n"},
        {[&] { return w.WriteSendReq(item, gone); }, "WriteSendReq Failed,FileName = a.txt,SessionID = 999.\n"},
        {[&] { return w.WriteRecvReq(4, gone); }, "WriteRecvReq Failed,wFileIndex = 4,SessionID = 999.\n"},
        {[&] { return w.WriteSendStart(7, true, 0, gone); }, "WriteSendStart Failed,ChannelID = 7,SessionID = 999.\n"},
        {[&] { return w.WriteRecvStart(7, true, 0, gone); }, "WriteRecvStart Failed,ChannelID = 7,SessionID = 999.\n"},
        {[&] { return w.WriteFileSeek(7, 0, gone); }, "WriteFileSeek Failed,ChannelID = 7,SessionID = 999.\n"},
        {[&] { return w.WriteSendOK(7, gone); }, "WriteSendOK Failed,ChannelID = 7,SessionID = 999.\n"},
        {[&] { return w.WriteRecvOK(7, gone); }, "WriteRecvOK Failed,ChannelID = 7,SessionID = 999.\n"},
        {[&] { return w.WriteBye(gone); }, nullptr},
        {[&] { return w.WriteFileData(7, 0, data, 1, gone); }, nullptr},
    };
    for (const Case& c : cases) {
        log.Clear();
        EXPECT_EQ(c.write(), E_FAIL);
        const std::vector<std::string> lines = log.Lines();
        if (c.line) {
            ASSERT_EQ(lines.size(), 1u) << c.line;
            EXPECT_EQ(lines[0], c.line);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }

    rig.inbox.clear();
    EXPECT_EQ(w.WriteFileData(7, 0, nullptr, 1, s), E_INVALIDARG);
    EXPECT_EQ(w.WriteFileData(7, 0, data, 0, s), E_INVALIDARG);
    const std::string big(70000, 'x');
    EXPECT_EQ(w.WriteSendLoginReq(1, 2, kFile, 0, 0, big.c_str(), s), E_INVALIDARG);
    rig.Pump();
    EXPECT_TRUE(rig.inbox.empty());

    log.Clear();
    uint8_t five[] = {0x02, 0x14, 0, 0, 0};
    w.ProcessMsg(1, 2, five, sizeof(five), s);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"CFileMsgProcessor::ProcessMsg " + std::to_string(s) + ",0x1402.\n"});
}

// Every variable-length message is built in the one shared buffer: writers of several threads
// (one per transfer) must not mix their bytes.
TEST(FileMsgProcessor, ConcurrentWritersKeepTheirMessagesWhole) {
    fttest::FileChannelRig rig;
    const uint16_t s = rig.Connect();
    rig.Pump();
    constexpr int kPerThread = 200;
    auto writer = [&](uint8_t fill) {
        CFileMsgProcessor p;
        p.Init(rig.client.Older(), nullptr, nullptr);
        std::vector<uint8_t> block(1000 + fill, fill);
        for (int i = 0; i < kPerThread; ++i) p.WriteFileData(fill, i, block.data(), static_cast<uint32_t>(block.size()), s);
    };
    std::thread a(writer, 1), b(writer, 2);
    a.join();
    b.join();
    rig.Pump();
    ASSERT_EQ(rig.inbox.size(), 2u * kPerThread);
    for (const std::string& m : rig.inbox) {
        const uint8_t fill = static_cast<uint8_t>(m[2]);
        ASSERT_EQ(m.size(), 14u + 1000 + fill);
        EXPECT_EQ(m.find_first_not_of(static_cast<char>(fill), 14), std::string::npos);
    }
}
