// Packing and unpacking of sub-files, the task list's order, Stop in the middle of a packing,
// and the folder helper.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "filetransfer/FileTaskThread.h"
#include "support/TestSupport.h"
#include "tests/filetransfer/FileTestLog.h"

using namespace filetransfer;

namespace {

std::string PackableBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() % 7);  // compressible, not trivially so
    return s;
}

// Unpacks a gzip file with zlib directly.
std::string Gunzip(const std::string& path) {
    gzFile gz = gzopen(path.c_str(), "rb");
    if (!gz) return "<cannot open>";
    std::string out;
    char buf[4096];
    int n;
    while ((n = gzread(gz, buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
    gzclose(gz);
    return n < 0 ? "<error>" : out;
}

// A transfer's queue and pool, as the task threads report into them.
struct ResultQueue {
    FileMPMsgPool pool{100};
    FileMPMsgQueue queue{1000};
    ResultQueue() { queue.SetAllocator(&pool); }
    // (event, index) of the next result, waiting a bounded while; {-1, -1} when none came.
    std::pair<int, int> Next(uint32_t waitMs = 5000) {
        FILEMP_MSG* m = queue.PopMsg(waitMs);
        if (!m) return {-1, -1};
        EXPECT_EQ(m->nMsg, FILEMP_MSG_FILE_TASK);
        std::pair<int, int> r{static_cast<int>(m->wParam), static_cast<int>(m->lParam)};
        pool.Free(m);
        return r;
    }
};

// gzip data of size zero bytes, written with zlib directly.
std::string PackedZeros(size_t size) {
    std::string out(compressBound(static_cast<uLong>(size)) + 64, '\0');
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    const std::string zeros(size, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

// Packed files unpack to the same bytes, empty ones included; plain data passes the unpacking
// unchanged; truncated gzip data fails it.
TEST(FileStaging, PackAndUnpackRoundTrip) {
    zmtest::TempDir dir;
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"one block", PackableBytes(FILETASK_BLOCK_SIZE, 1)},
        {"several blocks and a tail", PackableBytes(3 * FILETASK_BLOCK_SIZE + 17, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.WriteFile("in.bin", c.content).string();
        const std::string packed = (dir.path() / "packed.gz").string();
        uint64_t taken = 99;
        ASSERT_TRUE(CFileEncryptThread::EncryptFile(in.c_str(), packed.c_str(), 1, nullptr, &taken));
        EXPECT_EQ(taken, c.content.size());
        EXPECT_TRUE(Gunzip(packed) == c.content);
        const std::string head = zmtest::ReadFile(packed).substr(0, 2);
        EXPECT_EQ(head, "\x1f\x8b");

        // The download lands where the unpacked file belongs; the work copy is gone after.
        const std::string final = dir.WriteFile("final.bin", zmtest::ReadFile(packed)).string();
        const std::string work = (dir.path() / "work.gz").string();
        uint64_t written = 99;
        ASSERT_TRUE(CFileDecryptThread::DecryptFileEx(work.c_str(), final.c_str(), 1, &written));
        EXPECT_EQ(written, c.content.size());
        EXPECT_TRUE(zmtest::ReadFile(final) == c.content);
        EXPECT_FALSE(std::filesystem::exists(work));
    }

    const std::string plain = "not gzip at all\n" + PackableBytes(70000, 3);
    const std::string final = dir.WriteFile("plain.bin", plain).string();
    const std::string work = (dir.path() / "plain.work").string();
    ASSERT_TRUE(CFileDecryptThread::DecryptFileEx(work.c_str(), final.c_str(), 1));
    EXPECT_TRUE(zmtest::ReadFile(final) == plain);

    const std::string in = dir.WriteFile("in.bin", PackableBytes(100000, 4)).string();
    const std::string packed = (dir.path() / "packed.gz").string();
    ASSERT_TRUE(CFileEncryptThread::EncryptFile(in.c_str(), packed.c_str(), 1, nullptr));
    const std::string whole = zmtest::ReadFile(packed);
    // Damaged downloads fail the unpacking, however much of them unpacked.
    auto flipped = [&](size_t at) {
        std::string d = whole;
        d[at] = static_cast<char>(d[at] ^ 0x55);
        return d;
    };
    const struct {
        const char* name;
        std::string data;
    } damaged[] = {
        {"cut in half", whole.substr(0, whole.size() / 2)},
        {"last byte missing", whole.substr(0, whole.size() - 1)},
        {"header only", whole.substr(0, 10)},
        {"deflate data changed", flipped(whole.size() / 2)},
        {"checksum changed", flipped(whole.size() - 6)},
        {"length changed", flipped(whole.size() - 2)},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        const std::string cut = dir.WriteFile("cut.bin", d.data).string();
        EXPECT_FALSE(CFileDecryptThread::DecryptFileEx(work.c_str(), cut.c_str(), 1));
    }
}


// An unpacking stops at a ratio of the packed size (with a floor for small files) and where
// the disk would keep less than the reserve free: the file is refused and what it had written
// removed. Within the bounds it unpacks whole.
TEST(FileStaging, UnpackingIsBoundedByRatioAndFreeSpace) {
    zmtest::TempDir dir;
    const std::string bomb = PackedZeros(8u << 20);
    ASSERT_LT(bomb.size(), 40000u);
    const std::string small = PackedZeros(200000);
    const uint64_t kHuge = UINT64_MAX / 4;
    const struct {
        const char* name;
        const std::string* data;
        UnpackLimits limits;
        bool ok;
        uint64_t size;
    } cases[] = {
        {"bomb over the ratio", &bomb, {100, 1u << 20, 0}, false, 0},
        {"bomb under a higher ratio", &bomb, {2000, 1u << 20, 0}, true, 8u << 20},
        {"bomb under the floor", &bomb, {1, 16u << 20, 0}, true, 8u << 20},
        {"small file under the floor", &small, {1, 1u << 20, 0}, true, 200000},
        {"the disk would fill", &small, {1000, 1u << 20, kHuge}, false, 0},
        {"defaults", &bomb, UnpackLimits(), true, 8u << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string final = dir.WriteFile("bomb.bin", *c.data).string();
        const std::string work = (dir.path() / "bomb.work").string();
        uint64_t written = 0;
        EXPECT_EQ(CFileDecryptThread::DecryptFileEx(work.c_str(), final.c_str(), 1, &written, nullptr, c.limits), c.ok);
        EXPECT_FALSE(std::filesystem::exists(work));
        if (c.ok) {
            EXPECT_EQ(written, c.size);
            EXPECT_EQ(std::filesystem::file_size(final), c.size);
        } else {
            EXPECT_LE(written, std::max<uint64_t>(c.data->size() * c.limits.maxRatio, c.limits.floorBytes));
            EXPECT_FALSE(std::filesystem::exists(final));
        }
    }
}

// Packed copies and work copies are new private files: a link planted where they go is
// replaced, and the file it points at stays as it was. Work folders are private, never the
// same twice, and go with everything in them without following a link out.
TEST(FileStaging, WorkFilesAndFoldersDoNotFollowPlantedLinks) {
    namespace fs = std::filesystem;
    zmtest::TempDir dir;
    const std::string victim = dir.WriteFile("victim.txt", "keep me").string();
    const std::string in = dir.WriteFile("in.bin", PackableBytes(50000, 9)).string();
    const std::string packed = (dir.path() / "packed.gz").string();
    const std::string work = (dir.path() / "work.gz").string();
    fs::create_symlink(victim, packed);
    fs::create_symlink(victim, work);

    ASSERT_TRUE(CFileEncryptThread::EncryptFile(in.c_str(), packed.c_str(), 1, nullptr));
    long unused = 0;
    ASSERT_TRUE(CFileDecryptThread::CopyFileEx(in.c_str(), work.c_str(), unused));
    EXPECT_EQ(zmtest::ReadFile(victim), "keep me");
    for (const std::string& made : {packed, work}) {
        struct stat st;
        ASSERT_EQ(::lstat(made.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << made;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << made;
    }
    EXPECT_TRUE(Gunzip(packed) == zmtest::ReadFile(in));
    EXPECT_TRUE(zmtest::ReadFile(work) == zmtest::ReadFile(in));

    const std::string root = (dir.path() / "root" / "level").string();
    const std::string a = MakePrivateFolder(root, "Recv-x-");
    const std::string b = MakePrivateFolder(root, "Recv-x-");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(root + "/Recv-x-", 0), 0u) << a;
    EXPECT_EQ(a.back(), '/');
    struct stat st;
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(MakePrivateFolder((dir.path() / "victim.txt").string(), "Recv-").empty());

    ASSERT_EQ(CreateDir((a + "sub/deeper").c_str()), 0);
    std::ofstream(a + "sub/deeper/f") << "x";
    fs::create_symlink(dir.path(), a + "sub/out");
    RemoveTree(a);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    EXPECT_EQ(zmtest::ReadFile(victim), "keep me");
    EXPECT_TRUE(fs::exists(in));
    RemoveTree(a);  // gone already: nothing happens
}

// A link planted at a download's place before it is unpacked is not written through: the
// unpacking fails, the file the link names keeps its content and the work copy goes.
TEST(FileStaging, UnpackingDoesNotWriteThroughALinkAtTheDownloadsPlace) {
    namespace fs = std::filesystem;
    zmtest::TempDir dir;
    const std::string victim = dir.WriteFile("victim.txt", "keep me").string();
    const std::string link = (dir.path() / "link.bin").string();
    const std::string work = (dir.path() / "work.gz").string();
    fs::create_symlink(victim, link);
    EXPECT_FALSE(CFileDecryptThread::DecryptFileEx(work.c_str(), link.c_str(), 1));
    EXPECT_EQ(zmtest::ReadFile(victim), "keep me");
    EXPECT_FALSE(fs::exists(work));
}

TEST(FileStaging, MissingFilesAndPathsFail) {
    zmtest::TempDir dir;
    const std::string missing = (dir.path() / "missing").string();
    const std::string out = (dir.path() / "out").string();
    const std::string noFolder = (dir.path() / "no" / "out").string();
    const std::string in = dir.WriteFile("in.bin", "abc").string();
    EXPECT_FALSE(CFileEncryptThread::EncryptFile(nullptr, out.c_str(), 1, nullptr));
    EXPECT_FALSE(CFileEncryptThread::EncryptFile(missing.c_str(), out.c_str(), 1, nullptr));
    EXPECT_FALSE(CFileEncryptThread::EncryptFile(in.c_str(), noFolder.c_str(), 1, nullptr));
    EXPECT_FALSE(CFileDecryptThread::DecryptFileEx(nullptr, in.c_str(), 1));
    EXPECT_FALSE(CFileDecryptThread::DecryptFileEx(out.c_str(), missing.c_str(), 1));
    EXPECT_FALSE(CFileDecryptThread::DecryptFileEx(noFolder.c_str(), in.c_str(), 1));
    EXPECT_EQ(zmtest::ReadFile(in), "abc");  // untouched when the copy could not be made
}

// Through the threads: each result reaches the transfer's queue as (203, event, index).
TEST(FileStaging, ThreadsReportIntoTheTransferQueue) {
    zmtest::TempDir dir;
    ResultQueue results;
    const std::string content = PackableBytes(50000, 5);
    const std::string in = dir.WriteFile("in.bin", content).string();
    const std::string packed = (dir.path() / "packed.gz").string();
    CFileEncryptThread packer;
    packer.SetNotifyTarget(&results.pool, &results.queue);
    ASSERT_TRUE(packer.Start(FILEMP_MSG_FILE_TASK));
    packer.AddTask(4, in.c_str(), packed.c_str(), -1);
    EXPECT_EQ(results.Next(), std::make_pair(FILETASK_EVENT_DONE, 4));
    packer.AddTask(5, (dir.path() / "missing").string().c_str(), packed.c_str(), -1);
    EXPECT_EQ(results.Next(), std::make_pair(FILETASK_EVENT_FAILED, 5));
    EXPECT_EQ(packer.GetTaskCount(), 0u);
    packer.Stop();

    CFileDecryptThread unpacker;
    unpacker.SetNotifyTarget(&results.pool, &results.queue);
    const std::string work = (dir.path() / "work.gz").string();
    unpacker.AddTask(6, work.c_str(), packed.c_str(), -1);  // waits until started
    ASSERT_TRUE(unpacker.Start(FILEMP_MSG_FILE_TASK));
    EXPECT_EQ(results.Next(), std::make_pair(FILETASK_EVENT_DONE, 6));
    EXPECT_TRUE(zmtest::ReadFile(packed) == content);
    unpacker.Stop();
    // Stopped threads start again.
    ASSERT_TRUE(unpacker.Start(FILEMP_MSG_FILE_TASK));
    unpacker.AddTask(7, work.c_str(), packed.c_str(), -1);
    EXPECT_EQ(results.Next(), std::make_pair(FILETASK_EVENT_DONE, 7));
}

namespace {

// Runs tasks one at a time as the test lets them through, noting what ran.
class GatedTaskThread : public CFileTaskThread {
public:
    ~GatedTaskThread() override {
        Open(1000);
        Stop();
    }
    void Open(int n) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_permits += n;
        m_cond.notify_all();
    }
    // Waits until count tasks have begun.
    bool WaitStarted(size_t count) {
        std::unique_lock<std::mutex> g(m_mutex);
        return m_cond.wait_for(g, std::chrono::seconds(5), [&] { return ran.size() >= count; });
    }
    std::vector<std::string> Ran() {
        std::lock_guard<std::mutex> g(m_mutex);
        return ran;
    }

protected:
    bool ExcuteTask(FileTask& task) override {
        std::unique_lock<std::mutex> g(m_mutex);
        ran.push_back(std::to_string(task.dwFileIndex) + ":" + task.strInput);
        m_cond.notify_all();
        m_cond.wait(g, [&] { return m_permits > 0; });
        --m_permits;
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_permits = 0;
    std::vector<std::string> ran;
};

}  // namespace

// Highest priority first, first come first served among equals; a raised task runs next; a
// new task for an index replaces the old one, waiting or running (the replaced run is not
// reported, its replacement is).
TEST(FileTaskThread, PriorityOrderAndReplacement) {
    ResultQueue results;
    GatedTaskThread t;
    t.SetNotifyTarget(&results.pool, &results.queue);
    ASSERT_TRUE(t.Start(FILEMP_MSG_FILE_TASK));
    t.AddTask(0, "a", "", -1);
    ASSERT_TRUE(t.WaitStarted(1));  // 0 runs and holds
    t.AddTask(1, "b", "", -1);
    t.AddTask(2, "c", "", -1);
    t.AddTask(3, "d", "", -1);
    t.AddTask(4, "e", "", -1);
    EXPECT_TRUE(t.SetTaskPriority(3, 100));
    EXPECT_TRUE(t.SetTaskPriority(4, 99));
    EXPECT_TRUE(t.SetTaskPriority(1, -1));  // unchanged: keeps its place
    EXPECT_FALSE(t.SetTaskPriority(9, 100));
    t.AddTask(2, "c2", "", -1);  // replaces the waiting 2
    t.AddTask(0, "a2", "", -1);  // replaces the running 0
    EXPECT_EQ(t.GetTaskCount(), 5u);
    t.RemoveTask(1);
    t.Open(1000);
    ASSERT_TRUE(t.WaitStarted(5));
    std::vector<int> reported;
    for (int i = 0; i < 4; ++i) reported.push_back(results.Next().second);
    EXPECT_EQ(t.Ran(), (std::vector<std::string>{"0:a", "3:d", "4:e", "2:c2", "0:a2"}));
    EXPECT_EQ(reported, (std::vector<int>{3, 4, 2, 0}));
    EXPECT_EQ(results.Next(0), std::make_pair(-1, -1));
    EXPECT_EQ(t.GetTaskCount(), 0u);
}

namespace {
template <class Thread>
class Inspectable : public Thread {
public:
    bool StopRequested() const { return this->m_bTaskStop.load(); }
};
using InspectableEncryptThread = Inspectable<CFileEncryptThread>;


}  // namespace

// Stop in the middle of a long packing ends it after the block at hand, and nothing is
// reported. The worker is held after its second block until the stop flag is up, so the
// packing is mid-way for certain; not one block more is taken after it.
TEST(FileTaskThread, StopInterruptsAPackingWithoutAReport) {
    zmtest::TempDir dir;
    const std::string content = PackableBytes(8 * FILETASK_BLOCK_SIZE, 3);
    const std::string input = dir.WriteFile("in.bin", content).string();
    const std::string packed = (dir.path() / "packed.gz").string();
    ResultQueue results;
    InspectableEncryptThread t;
    std::mutex lock;
    std::vector<uint64_t> blocks;  // bytes taken after each block
    t.SetBlockHook([&](uint64_t total) {
        size_t n = 0;
        {
            std::lock_guard<std::mutex> g(lock);
            blocks.push_back(total);
            n = blocks.size();
        }
        if (n == 2) {
            EXPECT_TRUE(zmtest::WaitUntil([&] { return t.StopRequested(); }));
        }
    });
    t.SetNotifyTarget(&results.pool, &results.queue);
    ASSERT_TRUE(t.Start(FILEMP_MSG_FILE_TASK));
    t.AddTask(1, input.c_str(), packed.c_str(), -1);
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        std::lock_guard<std::mutex> g(lock);
        return blocks.size() >= 2;
    }));
    t.Stop();
    EXPECT_EQ(blocks, (std::vector<uint64_t>{FILETASK_BLOCK_SIZE, 2 * FILETASK_BLOCK_SIZE}))
        << "the packing ran on after Stop";
    EXPECT_EQ(results.Next(0), std::make_pair(-1, -1));
    EXPECT_FALSE(t.IsStarted());
    EXPECT_EQ(t.GetTaskCount(), 0u);
    EXPECT_TRUE(Gunzip(packed) == content.substr(0, 2 * FILETASK_BLOCK_SIZE));
}

// Stop in the middle of an unpacking ends it too, without a report: a small download can unpack
// to far more than was downloaded. The worker is held after its second block until the stop
// flag is up, so the unpacking is mid-way for certain; not one block more comes after it.
TEST(FileTaskThread, StopInterruptsAnUnpackingWithoutAReport) {
    zmtest::TempDir dir;
    constexpr size_t kUnpacked = 16u << 20;
    const std::string download = dir.WriteFile("download.bin", PackedZeros(kUnpacked)).string();
    const std::string work = (dir.path() / "work.gz").string();
    ResultQueue results;
    Inspectable<CFileDecryptThread> t;
    std::mutex lock;
    std::vector<uint64_t> blocks;  // bytes unpacked after each block
    t.SetBlockHook([&](uint64_t total) {
        size_t n = 0;
        {
            std::lock_guard<std::mutex> g(lock);
            blocks.push_back(total);
            n = blocks.size();
        }
        if (n == 2) {
            EXPECT_TRUE(zmtest::WaitUntil([&] { return t.StopRequested(); }));
        }
    });
    t.SetNotifyTarget(&results.pool, &results.queue);
    ASSERT_TRUE(t.Start(FILEMP_MSG_FILE_TASK));
    t.AddTask(1, work.c_str(), download.c_str(), -1);
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        std::lock_guard<std::mutex> g(lock);
        return blocks.size() >= 2;
    }));
    t.Stop();
    EXPECT_EQ(blocks, (std::vector<uint64_t>{FILETASK_BLOCK_SIZE, 2 * FILETASK_BLOCK_SIZE}))
        << "the unpacking ran on after Stop";
    EXPECT_EQ(std::filesystem::file_size(download), 2 * FILETASK_BLOCK_SIZE);
    EXPECT_EQ(results.Next(0), std::make_pair(-1, -1));
    EXPECT_EQ(t.GetTaskCount(), 0u);
    // The work copy goes however the unpacking ends (a stopped download is fetched again).
    EXPECT_FALSE(std::filesystem::exists(work));
}

// Something other than a regular file at a download's place when it is to be unpacked, or in
// an upload's place when it is to be packed, fails the task at once: a FIFO nobody writes held
// the worker in its open for ever (and with it every later sub-file and the transfer's Stop).
// The thing planted stays as it was; no work copy or packed copy is left.
TEST(FileTaskThread, AnythingButARegularFileToPackOrUnpackFailsAtOnce) {
    namespace fs = std::filesystem;
    ::signal(SIGPIPE, SIG_IGN);
    struct Case {
        const char* what;
        std::function<void(const std::string&)> plant;
        fs::file_type type;
    } cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, fs::file_type::fifo},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }, fs::file_type::directory},
        {"a socket",
         [](const std::string& p) {
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un a{};
             a.sun_family = AF_UNIX;
             ASSERT_LT(p.size(), sizeof(a.sun_path));
             std::memcpy(a.sun_path, p.c_str(), p.size());
             ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
             ::close(s);
         },
         fs::file_type::socket},
        {"a link to a FIFO",
         [](const std::string& p) {
             ASSERT_EQ(::mkfifo((p + ".fifo").c_str(), 0600), 0);
             fs::create_symlink(p + ".fifo", p);
         },
         fs::file_type::symlink},
    };
    for (const bool packing : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(packing ? "packing from " : "unpacking into ") + c.what);
            zmtest::TempDir dir;
            const std::string place = (dir.path() / "d").string();
            const std::string work = (dir.path() / "work.gz").string();
            c.plant(place);
            ResultQueue results;
            Inspectable<CFileDecryptThread> unpacker;
            InspectableEncryptThread packer;
            CFileTaskThread& t = packing ? static_cast<CFileTaskThread&>(packer) : unpacker;
            t.SetNotifyTarget(&results.pool, &results.queue);
            ASSERT_TRUE(t.Start(FILEMP_MSG_FILE_TASK));
            if (packing)
                t.AddTask(4, place.c_str(), work.c_str(), -1);
            else
                t.AddTask(4, work.c_str(), place.c_str(), -1);
            const std::pair<int, int> result = results.Next(10000);
            EXPECT_EQ(result, std::make_pair(FILETASK_EVENT_FAILED, 4));
            if (result.first < 0 && c.type != fs::file_type::directory) {
                // Held in the FIFO: a reader and a writer that come and go let it out, so that the
                // thread can be stopped.
                const std::string fifo = c.type == fs::file_type::symlink ? place + ".fifo" : place;
                const int r = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
                const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (w >= 0) ::close(w);
                t.Stop();
                if (r >= 0) ::close(r);
            }
            t.Stop();
            EXPECT_EQ(fs::symlink_status(place).type(), c.type);
            EXPECT_FALSE(fs::exists(work));
        }
    }
}

// CreateDir makes every level, takes "//" as "/", is silent for folders that exist and says
// why it could not make one.
TEST(FileCreateDir, MakesEveryLevel) {
    zmtest::TempDir dir;
    fttest::CapturedFileLog log;
    const std::string base = dir.str();
    EXPECT_EQ(CreateDir((base + "/a//b").c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(base + "/a"));
    EXPECT_TRUE(std::filesystem::is_directory(base + "/a/b"));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"CreateDir access:" + base + "/a.\n",
                                                     "CreateDir access:" + base + "/a/b.\n"}));
    log.Clear();
    EXPECT_EQ(CreateDir((base + "/a/b/").c_str()), 0);
    EXPECT_EQ(CreateDir((base + "/a///b").c_str()), 0);
    EXPECT_TRUE(log.Lines().empty());

    dir.WriteFile("file", "x");
    EXPECT_EQ(CreateDir((base + "/file/c").c_str()), -1);
    EXPECT_EQ(log.Lines().back(), "CreateDir mkdir:" + std::to_string(ENOTDIR) + ".\n");
    EXPECT_EQ(CreateDir(("/" + std::string(4095, 'd')).c_str()), -1);
    EXPECT_EQ(CreateDir(nullptr), -1);
}
