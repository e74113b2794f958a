// Whole transfers through the component over the real session layer: the fake file server
// accepts sessions on 127.0.0.1 (zmpeer::SessionFileServer), the client's session manager
// connects to it, through a TCP relay where a test cuts the connections under the sessions.
// Files come back byte-identical (size and CRC-32), several transfers run at once, lost data
// blocks and a cut the sessions reconnect through change nothing, and a cut that ends the
// control session fails the transfer, which ContinuedFile then finishes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "tests/filetransfer/FileMPComponent.h"
#include "tests/filetransfer/FileTransferRig.h"
#include "tests/peers/filetransfer/SessionFileServer.h"
#include "tests/peers/sessionserver/HangGuard.h"
#include "tests/peers/sessionserver/TcpRelay.h"

using namespace filetransfer;
using namespace fttest;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

constexpr uint32_t kBig = 24u << 20;
const milliseconds kBound(90000);

// Size and CRC-32 of some bytes.
struct Sig {
    size_t size = 0;
    uint32_t crc = 0;
    bool operator==(const Sig& o) const { return size == o.size && crc == o.crc; }
};
std::ostream& operator<<(std::ostream& os, const Sig& s) { return os << s.size << " bytes, crc " << std::hex << s.crc; }
Sig SigOf(const std::string& bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (size_t at = 0; at < bytes.size(); at += 1u << 30)
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at),
                    static_cast<uInt>(std::min<size_t>(1u << 30, bytes.size() - at)));
    return Sig{bytes.size(), static_cast<uint32_t>(crc)};
}
Sig SigOfFile(const fs::path& path) { return SigOf(zmtest::ReadFile(path)); }

// n bytes, half of each 4 KiB random and half a repeated phrase: gzip has work both ways.
std::string Content(size_t n, unsigned seed) {
    static const std::string phrase = [] {
        std::string p;
        while (p.size() < 2048) p += "the quick file crosses the session layer; ";
        return p.substr(0, 2048);
    }();
    std::mt19937_64 gen(seed);
    std::string s(n, '\0');
    for (size_t at = 0; at < n; at += 2048) {
        const size_t k = std::min<size_t>(2048, n - at);
        if ((at / 2048) % 2 == 0) {
            for (size_t i = 0; i < k; i += 8) {
                const uint64_t v = gen();
                std::memcpy(&s[at + i], &v, std::min<size_t>(8, k - i));
            }
        } else {
            std::memcpy(&s[at], phrase.data(), k);
        }
    }
    return s;
}

// One transfer through the component and the events it reported; the transfer is stopped
// (its thread joined) before the record it reports into goes.
struct Job {
    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job() {
        if (mp && id) mp->StopFile(id);
    }
    IFileMP2* mp = nullptr;
    _GUID file{};
    uint32_t id = 0;
    EventLog events;
};

class FileTransferEndToEnd : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(files.Start());
        ASSERT_TRUE(client.Start());
        // The component releases the manager it queried: this reference leaves the manager to
        // its endpoint, which destroys it.
        client.Manager().NonDelegatingAddRef();
        component = std::make_unique<Component>(static_cast<ISessionManager*>(&client.Manager()), stack.Alloc());
        ASSERT_NE(component->mp, nullptr);
    }
    void TearDown() override {
        component.reset();  // stops every transfer before the sessions go
        client.Stop();
        files.Stop();
    }

    IFileMP2& Mp() { return *component->mp; }
    zmpeer::FakeFileServer& Server() { return files.Server(); }

    static _GUID Guid(uint32_t n) {
        _GUID g = kFileA;
        g.Data1 = 0xE2E00000u + n;
        return g;
    }
    void Upload(Job& job, uint32_t n, const fs::path& path, uint8_t compress, const std::string& link) {
        job.mp = &Mp();
        job.file = Guid(n);
        WBASE_NOTIFY notify = job.events.Record();
        job.id = Mp().StartSendFile(&job.file, 7, 99, zmpeer::SessionFileServer::kAppId, link.c_str(), compress,
                                    Wide(path.string()).c_str(), nullptr, temp.str().c_str(), &notify);
        EXPECT_NE(job.id, 0u);
    }
    void Download(Job& job, const _GUID& file, const fs::path& folder, const std::string& link) {
        job.mp = &Mp();
        job.file = file;
        WBASE_NOTIFY notify = job.events.Record();
        job.id = Mp().StartRecvFile(&job.file, 7, 99, zmpeer::SessionFileServer::kAppId, link.c_str(),
                                    Wide(folder.string()).c_str(), nullptr, false, temp.str().c_str(), &notify);
        EXPECT_NE(job.id, 0u);
    }
    // Waits for the job's end: true when it finished.
    ::testing::AssertionResult Finished(Job& job) {
        if (!job.events.WaitForEnd(kBound)) return ::testing::AssertionFailure() << "no end";
        if (job.events.Count(FILEMP_EVENT_FAILED) != 0)
            return ::testing::AssertionFailure() << "failed with " << Mp().GetErrorCode(job.id);
        return ::testing::AssertionSuccess();
    }
    // What the server stored of an upload, by announced name.
    std::map<std::string, Sig> StoredSigs(const _GUID& file) {
        std::map<std::string, Sig> out;
        for (const auto& s : Server().Stored(file)) {
            EXPECT_TRUE(s.complete) << s.name;
            out[s.name] = SigOf(s.bytes);
        }
        return out;
    }

    zmpeer::HangGuard guard{milliseconds(240000), "file transfer end to end"};
    zmpeer::SessionStack stack;
    zmpeer::SessionFileServer files{stack};
    zmpeer::SessionEndpoint client{stack, nullptr};
    std::unique_ptr<Component> component;
    zmtest::TempDir temp;
};

// A folder (C.txt, A/B.txt), a 24 MiB file and a 4 MiB one go up three at once and come back
// three at once, byte-identical, packed and not; the folder's files are announced in order
// with lower-cased names, the first as the main name.
TEST_F(FileTransferEndToEnd, ThreeAtOnceUpAndBackIdentical) {
    const std::string big1 = Content(kBig, 1), big2 = Content((4u << 20) + 12345, 2);
    const fs::path folder = temp.WriteFile("src/folder/C.txt", "see").parent_path();
    temp.WriteFile("src/folder/A/B.txt", Content(70000, 3));
    const fs::path file1 = temp.WriteFile("src/one/Big1.bin", big1);
    const fs::path file2 = temp.WriteFile("src/two/Big2.bin", big2);
    const std::map<std::string, Sig> want = {{"C.txt", SigOfFile(folder / "C.txt")},
                                             {"A/B.txt", SigOfFile(folder / "A" / "B.txt")}};
    for (uint8_t compress : {0, 1}) {
        SCOPED_TRACE(compress ? "gzip" : "plain");
        const std::string link = files.AddrLink();
        Job up[3];
        Upload(up[0], 10 + compress, folder, compress, link);
        Upload(up[1], 20 + compress, file1, compress, link);
        Upload(up[2], 30 + compress, file2, compress, link);
        for (Job& job : up) ASSERT_TRUE(Finished(job));
        const auto stored = Server().Stored(up[0].file);
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored[0].name, "c.txt");
        EXPECT_EQ(stored[1].name, "a/b.txt");
        EXPECT_EQ(Server().MainNameAnnounced(up[0].file), "c.txt");
        for (const auto& s : stored) EXPECT_EQ(s.compressed, compress != 0) << s.name;
        if (!compress) {
            EXPECT_EQ(StoredSigs(up[1].file).at("Big1.bin"), SigOf(big1));
            EXPECT_EQ(StoredSigs(up[2].file).at("Big2.bin"), SigOf(big2));
        }

        const fs::path back = temp.path() / (compress ? "back-gzip" : "back-plain");
        Job down[3];
        for (int i = 0; i < 3; ++i) Download(down[i], up[i].file, back / std::to_string(i), link);
        for (Job& job : down) ASSERT_TRUE(Finished(job));
        EXPECT_EQ(SigOfFile(back / "0" / "c.txt"), want.at("C.txt"));
        EXPECT_EQ(SigOfFile(back / "0" / "a" / "b.txt"), want.at("A/B.txt"));
        EXPECT_EQ(SigOfFile(back / "1" / "Big1.bin"), SigOf(big1));
        EXPECT_EQ(SigOfFile(back / "2" / "Big2.bin"), SigOf(big2));
    }
}

// With 5 % of the data blocks lost each way (seeded) and every connection cut once while
// data flows, an upload and a download running at once still arrive identical: the sessions
// reconnect through the relay and the channels ask again for what is missing.
TEST_F(FileTransferEndToEnd, LostBlocksAndACutTheSessionsSurvive) {
    zmpeer::TcpRelay relay(files.TcpPort());
    const std::string link = files.AddrLink(relay.Port());
    const std::string upBytes = Content(4u << 20, 4), downBytes = Content(4u << 20, 5);
    const fs::path src = temp.WriteFile("src/big.bin", upBytes);
    const _GUID served = Guid(40);
    Server().ServeFiles(served, {{"big.bin", downBytes, false, true}});
    zmpeer::FakeFileServer::Faults faults;
    faults.seed = 3;  // loses the 6th block down and the 11th up on the first pass
    faults.dropData = 0.05;
    Server().SetFaults(faults);
    // Both stop part way, so that the cut comes while both are under way.
    Server().Stall("big.bin", 3u << 19);

    Job up, down;
    Upload(up, 41, src, 0, link);
    Download(down, served, temp.path() / "down", link);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return Server().Stalled() == 2; }, kBound));
    const int connections = relay.Accepted();
    Server().Unstall();
    relay.Cut();
    ASSERT_TRUE(Finished(up));
    ASSERT_TRUE(Finished(down));
    EXPECT_GT(relay.Accepted(), connections);
    EXPECT_EQ(StoredSigs(up.file).at("big.bin"), SigOf(upBytes));
    EXPECT_EQ(SigOfFile(temp.path() / "down" / "big.bin"), SigOf(downBytes));
    // Blocks were lost (and sent again) both ways.
    EXPECT_GT(Server().DroppedBlocks(false), 0u);
    EXPECT_GT(Server().DroppedBlocks(true), 0u);
    EXPECT_EQ(Server().Logins(), 2u);
}

// A cut after which the server no longer knows the control session fails the transfer with
// code 3; ContinuedFile logs in again and finishes it: finished sub-files are not asked for
// again, the upload goes on from the offset the server's FileSeek names, the download asks
// again for the unfinished sub-file only (and gets it from the start).
TEST_F(FileTransferEndToEnd, ACutEndingTheControlSessionFailsAndContinuedFileFinishes) {
    const std::string big = Content(4u << 20, 6), small = Content(70000, 7);
    const uint32_t stallAt = 3u << 19;
    for (bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        zmpeer::FakeFileServer& server = Server();
        zmpeer::TcpRelay relay(files.TcpPort());
        const std::string link = files.AddrLink(relay.Port());
        const fs::path src = temp.path() / (upload ? "up" : "unused");
        const fs::path down = temp.path() / "down";
        Job job;
        server.Stall("a/big.bin", stallAt);
        if (upload) {
            temp.WriteFile("up/C.txt", "see");
            temp.WriteFile("up/A/B.txt", small);
            temp.WriteFile("up/A/Big.bin", big);
            Upload(job, 50, src, 0, link);
        } else {
            Download(job, Guid(50), down, link);
        }
        ASSERT_TRUE(job.events.WaitFor(FILEMP_EVENT_SUBFILEFINISHED, 2, kBound));
        ASSERT_TRUE(zmtest::WaitUntil([&] { return server.Stalled() > 0; }, kBound));
        // Which row the big file is depends on the folder's order; the two others are done.
        uint32_t bigIndex = 0;
        for (uint32_t i = 0; i < 3; ++i) {
            WSUBFILEITEM item;
            ASSERT_EQ(Mp().GetSubFileInfo(job.id, i, &item), S_OK);
            if (item.dwTransferred != item.dwFileSize) bigIndex = i;
        }
        ASSERT_NE(bigIndex, 0u);

        relay.Cut();
        server.CloseControlSessions();
        ASSERT_TRUE(job.events.WaitFor(FILEMP_EVENT_FAILED, 1, kBound));
        EXPECT_EQ(Mp().GetErrorCode(job.id), FILEMP_ERR_SESSION_CLOSED);
        server.Unstall();
        const uint64_t receivedBefore = server.DataBytesReceived(), sentBefore = server.DataBytesSent();
        const size_t seeksBefore = server.UploadSeeks().size();
        size_t storedBefore = 0;
        for (const auto& s : server.Stored(job.file))
            if (s.name == "a/big.bin") storedBefore = s.bytes.size();

        ASSERT_EQ(Mp().ContinuedFile(job.id), S_OK);
        ASSERT_TRUE(job.events.WaitFor(FILEMP_EVENT_FINISHED, 1, kBound));
        EXPECT_EQ(Mp().GetErrorCode(job.id), 0u);
        EXPECT_EQ(server.Logins(), upload ? 2u : 4u);  // the download follows the upload's two
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t asked = upload ? server.SendReqs(i) : server.RecvReqs(i);
            EXPECT_EQ(asked, i == bigIndex ? 2u : 1u) << "row " << i;
        }
        if (upload) {
            const std::vector<uint32_t> seeks = server.UploadSeeks();
            ASSERT_GT(seeks.size(), seeksBefore);
            EXPECT_EQ(seeks[seeksBefore], storedBefore);
            EXPECT_GE(storedBefore, stallAt);
            EXPECT_EQ(server.DataBytesReceived() - receivedBefore, big.size() - storedBefore);
            const auto sigs = StoredSigs(job.file);
            EXPECT_EQ(sigs.at("c.txt"), SigOf("see"));
            EXPECT_EQ(sigs.at("a/b.txt"), SigOf(small));
            EXPECT_EQ(sigs.at("a/big.bin"), SigOf(big));
        } else {
            EXPECT_EQ(server.DataBytesSent() - sentBefore, big.size());
            EXPECT_EQ(SigOfFile(down / "c.txt"), SigOf("see"));
            EXPECT_EQ(SigOfFile(down / "a" / "b.txt"), SigOf(small));
            EXPECT_EQ(SigOfFile(down / "a" / "big.bin"), SigOf(big));
        }
        server.Unstall();
    }
}

}  // namespace
