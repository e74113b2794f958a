// One sub-file over a channel session, against a scripted file server: the send channel's
// start, seek, blocks, full window, reconnection and end; the receive channel's start, seek,
// writes, gaps and end; and how each fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "tests/filetransfer/FileChannelRig.h"

using namespace filetransfer;
using fttest::FileChannelRig;
using fttest::RandomBytes;
using Msgs = std::vector<std::string>;

namespace {

// The data bytes of a FileData message.
std::string Payload(const std::string& m) { return m.substr(14); }

constexpr uint32_t kCh = 7;
constexpr uint32_t kBlock = FILECHANNEL_BLOCK_SIZE;

}  // namespace

// SendStart once the session is up; from the server's seek on, blocks of 49152 bytes from that
// offset, then SendOK; the server's RecvOK finishes the channel. A kept-alive session stays
// open, another one is closed.
TEST(FileSendChannel, SendsFromTheSeekOffsetInBlocksThenFinishes) {
    zmtest::TempDir dir;
    const std::string content = RandomBytes(2 * kBlock + 100, 1);
    const std::string path = dir.WriteFile("up.bin", content).string();
    for (bool keepAlive : {true, false}) {
        SCOPED_TRACE(keepAlive);
        FileChannelRig rig;
        CFileSendChannel ch;
        const uint16_t s = rig.Connect();
        ASSERT_TRUE(rig.OpenChannel(ch, kCh, static_cast<uint32_t>(content.size()), path.c_str(), true, keepAlive));
        EXPECT_EQ(ch.GetState(), FILECHANNEL_OPENED);
        rig.Pump();
        EXPECT_EQ(rig.Summary(), Msgs{std::string("SendStart 7/9 keep=") + (keepAlive ? "1" : "0")});
        EXPECT_EQ(ch.GetState(), FILECHANNEL_SEEK);

        rig.inbox.clear();
        rig.Seek(1000);
        rig.Pump();
        EXPECT_EQ(rig.Summary(), (Msgs{"FileData 7@1000+49152", "FileData 7@50152+48252", "SendOK 7"}));
        ASSERT_EQ(rig.inbox.size(), 3u);
        EXPECT_TRUE(Payload(rig.inbox[0]) + Payload(rig.inbox[1]) == content.substr(1000));
        EXPECT_TRUE(rig.reports.empty());

        rig.RecvOK();
        rig.Pump();
        EXPECT_EQ(rig.reports, std::vector<int>{FILECHANNEL_EVENT_FINISHED});
        EXPECT_EQ(ch.GetState(), FILECHANNEL_DONE);
        SESSIONINFO info;
        EXPECT_EQ(SUCCEEDED(rig.client.GetSessionInfo(s, &info)), keepAlive);
    }
}

// Only the announced bytes go, even when the file has grown since it was announced.
TEST(FileSendChannel, SendsNoMoreThanAnnounced) {
    zmtest::TempDir dir;
    const std::string content = RandomBytes(1000, 6);
    const std::string path = dir.WriteFile("up.bin", content).string();
    FileChannelRig rig;
    CFileSendChannel ch;
    rig.Connect();
    ASSERT_TRUE(rig.OpenChannel(ch, kCh, 600, path.c_str(), true));
    rig.Pump();
    rig.inbox.clear();
    rig.Seek(0);
    rig.Pump();
    EXPECT_EQ(rig.Summary(), (Msgs{"FileData 7@0+600", "SendOK 7"}));
    EXPECT_TRUE(rig.reports.empty());
}

// A block the full window refused is kept and sent again when the session can take data: the
// bytes as read, even though the file changed in between; the window may fill again.
TEST(FileSendChannel, FullWindowResendsTheKeptBlock) {
    zmtest::TempDir dir;
    const std::string content = RandomBytes(2 * kBlock, 2);
    const std::string path = dir.WriteFile("up.bin", content).string();
    FileChannelRig rig;
    CFileSendChannel ch;
    rig.Connect();
    ASSERT_TRUE(rig.OpenChannel(ch, kCh, static_cast<uint32_t>(content.size()), path.c_str(), true));
    rig.Pump();
    rig.inbox.clear();
    rig.Seek(0);
    rig.client.RefuseSends(2);
    ASSERT_TRUE(rig.PumpClientOnce());  // the seek: the first block is read and refused
    EXPECT_EQ(ch.GetState(), FILECHANNEL_SENDING);
    // From now on a read would see other bytes.
    dir.WriteFile("up.bin", std::string(content.size(), 'z'));
    ASSERT_TRUE(rig.PumpClientOnce());  // the window opened: refused once more
    rig.Pump();                          // opened again: sent
    ASSERT_EQ(rig.Summary(), (Msgs{"FileData 7@0+49152", "FileData 7@49152+49152", "SendOK 7"}));
    EXPECT_TRUE(Payload(rig.inbox[0]) == content.substr(0, kBlock)) << "the refused block was read again";
    EXPECT_TRUE(Payload(rig.inbox[1]) == std::string(kBlock, 'z'));
    EXPECT_TRUE(rig.reports.empty());
}

// Whatever the window refuses (SendStart, any block, SendOK; once or several times running), the
// server gets every byte from its seek offset once, in order, and then one SendOK.
TEST(FileSendChannel, RefusedSendsLoseAndRepeatNothing) {
    zmtest::TempDir dir;
    for (unsigned seed = 0; seed < 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 gen(seed);
        const std::string content = RandomBytes(gen() % (4 * kBlock) + 1, seed);
        const std::string path = dir.WriteFile("up.bin", content).string();
        FileChannelRig rig;
        CFileSendChannel ch;
        rig.Connect();
        ASSERT_TRUE(rig.OpenChannel(ch, kCh, static_cast<uint32_t>(content.size()), path.c_str(), true));
        rig.client.RefuseSends(gen() % 3);
        rig.Pump();
        rig.inbox.clear();
        const uint32_t from = gen() % 2 ? 0 : static_cast<uint32_t>(gen() % content.size());
        rig.Seek(from);
        do rig.client.RefuseSends(gen() % 3);
        while (rig.PumpClientOnce());
        rig.Pump();
        std::string got;
        uint32_t next = from;
        for (size_t i = 0; i + 1 < rig.inbox.size(); ++i) {
            const std::string& m = rig.inbox[i];
            ASSERT_EQ(fttest::Le16At(m, 0), 0x1425) << FileChannelRig::Describe(m);
            ASSERT_EQ(fttest::Le32At(m, 6), next) << FileChannelRig::Describe(m);
            got += Payload(m);
            next += fttest::Le32At(m, 10);
        }
        ASSERT_FALSE(rig.inbox.empty());
        EXPECT_EQ(FileChannelRig::Describe(rig.inbox.back()), "SendOK 7");
        EXPECT_TRUE(got == content.substr(from));
        EXPECT_TRUE(rig.reports.empty());
    }
}

// A receive channel whose RecvStart, FileSeeks and RecvOK the window refuses at random, against a
// server that answers each seek with pieces of data, now and then a stray piece ahead and a
// SendOK before the end: the file ends up whole and the channel reports finished once.
TEST(FileRecvChannel, RefusedSendsAndStrayDataStillGiveTheWholeFile) {
    zmtest::TempDir dir;
    const std::string path = (dir.path() / "down.bin").string();
    for (unsigned seed = 0; seed < 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 gen(seed);
        const std::string content = RandomBytes(gen() % 20000, seed);
        const auto size = static_cast<uint32_t>(content.size());
        FileChannelRig rig;
        CFileRecvChannel ch;
        rig.Connect();
        ASSERT_TRUE(rig.OpenChannel(ch, kCh, size, path.c_str(), false));
        size_t answered = 0;
        for (int round = 0; round < 2000 && rig.reports.empty(); ++round) {
            rig.client.RefuseSends(gen() % 3);
            rig.PumpClientOnce();
            rig.Pump();
            for (; answered < rig.inbox.size(); ++answered) {
                const std::string& m = rig.inbox[answered];
                if (fttest::Le16At(m, 0) != 0x1422) continue;
                for (uint32_t at = fttest::Le32At(m, 6); at < size;) {
                    const uint32_t n = std::min<uint32_t>(1 + gen() % 3000, size - at);
                    if (gen() % 10 == 0) rig.Data(at + n, content.substr(at, 1));
                    rig.Data(at, content.substr(at, n));
                    at += n;
                    if (gen() % 4 == 0) break;
                }
                rig.SendOK();
            }
        }
        EXPECT_EQ(rig.reports, std::vector<int>{FILECHANNEL_EVENT_FINISHED});
        EXPECT_TRUE(zmtest::ReadFile(path) == content);
    }
}

// Reconnecting holds the data back; reconnected sends on from where it stopped.
TEST(FileSendChannel, ReconnectingBlocksAndReconnectedResumes) {
    zmtest::TempDir dir;
    const std::string content = RandomBytes(kBlock + 10, 3);
    const std::string path = dir.WriteFile("up.bin", content).string();
    FileChannelRig rig;
    CFileSendChannel ch;
    rig.Connect();
    ASSERT_TRUE(rig.OpenChannel(ch, kCh, static_cast<uint32_t>(content.size()), path.c_str(), true));
    rig.Pump();
    rig.inbox.clear();
    rig.Dispatch(SESSION_EVENT_RECONNECTING, rig.clientSession);
    rig.Seek(0);
    rig.Pump();
    EXPECT_TRUE(rig.inbox.empty());
    rig.Dispatch(SESSION_EVENT_RECONNECTED, rig.clientSession);
    rig.Pump();
    EXPECT_EQ(rig.Summary(), (Msgs{"FileData 7@0+49152", "FileData 7@49152+10", "SendOK 7"}));
    EXPECT_TRUE(rig.reports.empty());
}

// How a send channel fails: the code, one report, nothing sent after.
TEST(FileSendChannel, FailuresReportOnceWithTheirCode) {
    zmtest::TempDir dir;
    const std::string content = RandomBytes(1000, 4);
    const std::string path = dir.WriteFile("up.bin", content).string();
    const std::string missing = (dir.path() / "missing.bin").string();
    const std::string fifo = (dir.path() / "up.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        uint32_t announced;
        std::function<void(FileChannelRig&)> server;  // after SendStart
        Msgs sent;                                     // after SendStart
        uint32_t code;
    } cases[] = {
        {"seek past the announced end", path, 1000, [](FileChannelRig& r) { r.Seek(1001); }, {}, 5},
        {"seek past the file's end", path, 3000, [](FileChannelRig& r) { r.Seek(2000); }, {}, 5},
        {"file shorter than announced", path, 3000, [](FileChannelRig& r) { r.Seek(0); },
         {"FileData 7@0+1000"}, 5},
        {"session closed by the server", path, 1000, [](FileChannelRig& r) { r.server.CloseSession(r.serverSession); },
         {}, 3},
        {"session closed under the seek", path, 1000,
         [](FileChannelRig& r) {
             r.Seek(0);
             r.server.CloseSession(r.serverSession);
         },
         {}, 3},
        {"file cannot be opened", missing, 1000, nullptr, {}, 4},
        // Nobody writes it: opened as a file, it held the transfer thread in the open.
        {"a FIFO in the file's place", fifo, 1000, nullptr, {}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileChannelRig rig;
        CFileSendChannel ch;
        rig.Connect();
        ASSERT_TRUE(rig.OpenChannel(ch, kCh, c.announced, c.path.c_str(), true));
        rig.Pump();
        rig.inbox.clear();
        if (c.server) c.server(rig);
        rig.Pump();
        EXPECT_EQ(rig.Summary(), c.sent);
        EXPECT_EQ(rig.reports, std::vector<int>{FILECHANNEL_EVENT_FAILED});
        EXPECT_EQ(ch.GetErrorCode(), c.code);
        EXPECT_EQ(ch.GetState(), FILECHANNEL_FAILED);
        // Nothing moves a failed channel.
        rig.inbox.clear();
        ch.OnSeek(0, rig.clientSession);
        ch.OnRecvOK(rig.clientSession);
        rig.Pump();
        EXPECT_TRUE(rig.inbox.empty());
        EXPECT_EQ(ch.GetState(), FILECHANNEL_FAILED);
        EXPECT_EQ(rig.reports.size(), 1u);
    }
}

TEST(FileSendChannel, RefusesBadSetupAndForeignSessions) {
    zmtest::TempDir dir;
    const std::string path = dir.WriteFile("up.bin", "abc").string();
    FileChannelRig rig;
    CFileSendChannel ch;
    EXPECT_FALSE(ch.Init(nullptr, rig.client.Older(), &rig.clientProc));
    EXPECT_FALSE(ch.Init(rig.Alloc(), nullptr, &rig.clientProc));
    EXPECT_FALSE(ch.Init(rig.Alloc(), rig.client.Older(), nullptr));
    const uint16_t s = rig.Connect();
    EXPECT_FALSE(rig.OpenChannel(ch, kCh, 3, path.c_str(), false));  // a send channel reads
    EXPECT_FALSE(rig.OpenChannel(ch, kCh, 3, nullptr, true));
    ASSERT_TRUE(rig.OpenChannel(ch, kCh, 3, path.c_str(), true));
    // Events of another session change nothing.
    ch.OnSessionCreated(s + 1);
    EXPECT_EQ(ch.GetState(), FILECHANNEL_OPENED);
    rig.Pump();
    rig.inbox.clear();
    ch.OnSeek(0, s + 1);
    ch.OnSessionClosed(s + 1);
    ch.OnSessionCreateFailed(s + 1);
    EXPECT_EQ(ch.GetState(), FILECHANNEL_SEEK);
    EXPECT_TRUE(rig.inbox.empty());
    EXPECT_TRUE(rig.reports.empty());

    // Without a block buffer no data can go: code 12.
    fttest::RefusingAllocator none;
    FileChannelRig rig2;
    CFileSendChannel ch2;
    rig2.Connect();
    ASSERT_TRUE(ch2.Init(&none, rig2.client.Older(), &rig2.clientProc));
    rig2.channel = &ch2;
    ASSERT_TRUE(ch2.Open(kCh, 9, 3, path.c_str(), true, false, true, rig2.clientSession, rig2.ReportRecord()));
    rig2.Pump();
    ch2.OnSeek(0, rig2.clientSession);
    EXPECT_EQ(ch2.GetErrorCode(), FILECHANNEL_ERR_NO_BUFFER);
    EXPECT_EQ(rig2.reports, std::vector<int>{FILECHANNEL_EVENT_FAILED});

    // The session fails to come up: code 2.
    FileChannelRig rig3;
    CFileSendChannel ch3;
    rig3.server.UnRegisterApplication(FileChannelRig::kApp);
    rig3.Connect();
    ASSERT_TRUE(rig3.OpenChannel(ch3, kCh, 3, path.c_str(), true));
    rig3.Pump();
    EXPECT_EQ(ch3.GetErrorCode(), FILECHANNEL_ERR_SESSION_CREATE);
    EXPECT_EQ(rig3.reports, std::vector<int>{FILECHANNEL_EVENT_FAILED});
}

// RecvStart and FileSeek(0) once the session is up; data at the current offset is written,
// data ahead asks again and writes nothing, data past the announced size is ignored, SendOK
// before the end asks again; the last byte brings RecvOK and the end.
TEST(FileRecvChannel, WritesInOrderAndAsksAgainAfterGaps) {
    zmtest::TempDir dir;
    const std::string content = RandomBytes(3000, 5);
    const std::string path = (dir.path() / "down.bin").string();
    FileChannelRig rig;
    CFileRecvChannel ch;
    rig.Connect();
    ASSERT_TRUE(rig.OpenChannel(ch, kCh, 3000, path.c_str(), false));
    rig.Pump();
    EXPECT_EQ(rig.Summary(), (Msgs{"RecvStart 7/9 keep=1", "FileSeek 7@0"}));
    rig.inbox.clear();

    rig.Data(0, content.substr(0, 1000));
    rig.Data(2000, content.substr(2000, 500));  // ahead
    rig.Data(2900, std::string(200, 'x'));       // runs past the end
    rig.Pump();
    EXPECT_EQ(rig.Summary(), Msgs{"FileSeek 7@1000"});
    EXPECT_EQ(ch.GetCurrentOffset(), 1000u);
    EXPECT_EQ(zmtest::ReadFile(path), content.substr(0, 1000));

    rig.inbox.clear();
    rig.SendOK();  // the server thinks it is done
    rig.Pump();
    EXPECT_EQ(rig.Summary(), Msgs{"FileSeek 7@1000"});
    EXPECT_TRUE(rig.reports.empty());

    rig.inbox.clear();
    rig.Data(500, content.substr(500, 500));  // a repeat: asked again, nothing rewritten
    rig.Data(1000, content.substr(1000));
    rig.Pump();
    EXPECT_EQ(rig.Summary(), (Msgs{"FileSeek 7@1000", "RecvOK 7"}));
    EXPECT_EQ(rig.reports, std::vector<int>{FILECHANNEL_EVENT_FINISHED});
    EXPECT_EQ(ch.GetState(), FILECHANNEL_DONE);
    EXPECT_TRUE(zmtest::ReadFile(path) == content);
}

TEST(FileRecvChannel, EmptySubFileFinishesWithoutData) {
    zmtest::TempDir dir;
    const std::string path = dir.WriteFile("down.bin", "old bytes").string();
    FileChannelRig rig;
    CFileRecvChannel ch;
    rig.Connect();
    ASSERT_TRUE(rig.OpenChannel(ch, kCh, 0, path.c_str(), false));
    rig.Pump();
    EXPECT_EQ(rig.Summary(), (Msgs{"RecvStart 7/9 keep=1", "FileSeek 7@0", "RecvOK 7"}));
    EXPECT_EQ(rig.reports, std::vector<int>{FILECHANNEL_EVENT_FINISHED});
    EXPECT_EQ(zmtest::ReadFile(path), "");
}

// A start refused by a full window goes out when the session can take data again.
TEST(FileRecvChannel, FullWindowDelaysTheStart) {
    zmtest::TempDir dir;
    const std::string path = (dir.path() / "down.bin").string();
    FileChannelRig rig;
    CFileRecvChannel ch;
    rig.Connect();
    ASSERT_TRUE(rig.OpenChannel(ch, kCh, 10, path.c_str(), false));
    rig.client.RefuseSends(1);
    rig.Pump();
    EXPECT_EQ(rig.Summary(), (Msgs{"RecvStart 7/9 keep=1", "FileSeek 7@0"}));
}

// How a receive channel fails: the code, one report, and later data changes nothing.
TEST(FileRecvChannel, FailuresReportOnceWithTheirCode) {
    zmtest::TempDir dir;
    const std::string fifo = (dir.path() / "down.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        std::function<void(FileChannelRig&)> server;  // after RecvStart and FileSeek
        uint32_t code;
    } cases[] = {
        {"a file that refuses every byte", "/dev/full", [](FileChannelRig& r) { r.Data(0, "0123456789"); }, 6},
        {"a folder that does not exist", (dir.path() / "no" / "down.bin").string(), nullptr, 4},
        // Written as a file, it held the transfer thread once the pipe was full.
        {"a FIFO at the download's place", fifo, [](FileChannelRig& r) { r.Data(0, "0123456789"); }, 4},
        {"a folder at the download's place", dir.str(), nullptr, 4},
        {"the session closed by the server", (dir.path() / "down.bin").string(),
         [](FileChannelRig& r) { r.server.CloseSession(r.serverSession); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileChannelRig rig;
        CFileRecvChannel ch;
        const uint16_t s = rig.Connect();
        ASSERT_TRUE(rig.OpenChannel(ch, kCh, 10, c.path.c_str(), false));
        rig.Pump();
        if (c.server) c.server(rig);
        rig.Pump();
        EXPECT_EQ(ch.GetErrorCode(), c.code);
        EXPECT_EQ(ch.GetState(), FILECHANNEL_FAILED);
        rig.inbox.clear();
        uint8_t bytes[10] = {};
        ch.OnFileData(0, bytes, 10, s);
        ch.OnSendOK(s);
        rig.Pump();
        EXPECT_TRUE(rig.inbox.empty());
        EXPECT_EQ(ch.GetState(), FILECHANNEL_FAILED);
        EXPECT_EQ(rig.reports, std::vector<int>{FILECHANNEL_EVENT_FAILED});
    }
}

TEST(FileRecvChannel, OpenRefusesBadPaths) {
    FileChannelRig rig;
    CFileRecvChannel ch;
    ASSERT_TRUE(ch.Init(rig.Alloc(), rig.client.Older(), &rig.clientProc));
    const WBASE_NOTIFY n = rig.ReportRecord();
    const std::string longest = "/" + std::string(4094, 'a');
    const std::string tooLong = "/" + std::string(4095, 'a');
    EXPECT_FALSE(ch.Open(kCh, 9, 10, "/tmp/x", true, false, true, 1, n));  // a receive channel writes
    EXPECT_FALSE(ch.Open(kCh, 9, 10, nullptr, false, false, true, 1, n));
    EXPECT_FALSE(ch.Open(kCh, 9, 10, "down.bin", false, false, true, 1, n));
    EXPECT_FALSE(ch.Open(kCh, 9, 10, tooLong.c_str(), false, false, true, 1, n));
    EXPECT_TRUE(ch.Open(kCh, 9, 10, longest.c_str(), false, false, true, 1, n));
}
