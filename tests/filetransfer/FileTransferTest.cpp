// Uploads and downloads end to end against the fake file server over the in-process session
// pair: the transfer thread, its sessions and channels, the sub-file table, packing, pause,
// resume and the results a caller sees.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "framecore/base/WTime.h"
#include "tests/filetransfer/FileTestLog.h"
#include "tests/filetransfer/FileTransferRig.h"
#include "tests/peers/sessionserver/RecordingSessions.h"

using namespace filetransfer;
using namespace fttest;
namespace fs = std::filesystem;

namespace {

// Files of a folder by relative path.
std::map<std::string, std::string> ReadTree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) out[fs::relative(entry.path(), root).string()] = zmtest::ReadFile(entry.path());
    return out;
}

// Waits until the receiver has handled n not-ready replies: the log line comes first in the
// handling, and a getter waits for the handling (it takes the transfer's state lock).
bool HandledNotReady(const CapturedFileLog& log, CFileTransfer& t, size_t n) {
    const bool seen = zmtest::WaitUntil([&] {
        size_t count = 0;
        for (const std::string& line : log.Lines()) count += line.find("Result=8199") != std::string::npos;
        return count >= n;
    });
    t.GetErrorCode();
    return seen;
}

class TestClockScope {
public:
    TestClockScope() { WBASELIB::TestClock::Install(true); }
    ~TestClockScope() { WBASELIB::TestClock::Uninstall(); }
};

// A two-file job whose server holds the second sub-file: an upload of the files from up/ or a
// download of them into "down", started and followed until the first sub-file is done and
// the second asked for.
struct JobHeldAtSecondFile {
    explicit JobHeldAtSecondFile(bool up) : upload(up) {}
    const bool upload;
    TransferRig rig;
    zmtest::TempDir src;
    EventLog events;
    CFileSender sender;
    CFileReceiver receiver;
    CFileTransfer& transfer = upload ? static_cast<CFileTransfer&>(sender) : receiver;
    const fs::path down = rig.temp.path() / "down";

    void Start(const std::string& name1, const std::string& bytes1, const std::string& name2,
               const std::string& bytes2) {
        src.WriteFile("up/" + name1, bytes1);
        src.WriteFile("up/" + name2, bytes2);
        rig.Server().ServeFiles(kFileB, {{name1, bytes1, false, false}, {name2, bytes2, false, false}});
        rig.Server().Hold(false, 1);
        if (upload)
            ASSERT_EQ(rig.StartUpload(sender, kFileA, (src.path() / "up").string(), 0, events), S_OK);
        else
            ASSERT_EQ(rig.StartDownload(receiver, kFileB, down.string(), events), S_OK);
        ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_SUBFILEFINISHED));
        ASSERT_TRUE(zmtest::WaitUntil([&] {
            return (upload ? rig.Server().SendReqs(1) : rig.Server().RecvReqs(1)) == 1;
        }));
    }
};

// A download of one sub-file on the test clock whose first `notReady` requests the server
// answers 0x2007, and the log its handling writes.
struct NotReadyDownload {
    TestClockScope clock;
    CapturedFileLog log;
    TransferRig rig;
    EventLog events;
    CFileReceiver receiver;

    void Start(uint32_t notReady) {
        rig.Server().ServeFiles(kFileB, {{"f", "data", false, false}});
        rig.Server().SetNotReady(notReady);
        ASSERT_EQ(rig.StartDownload(receiver, kFileB, (rig.temp.path() / "d").string(), events), S_OK);
    }
    // Whether n not-ready replies have been handled (bounded wait).
    bool Handled(size_t n) { return HandledNotReady(log, receiver, n); }
};

}  // namespace

// A folder goes up with lower-cased names, each folder's files before its sub-folders', and
// comes back byte for byte, packed or not; the packed copies travel as gzip data.
TEST(FileTransfer, FolderUploadsAndDownloadsBackIdentical) {
    for (uint8_t compress : {0, 1}) {
        SCOPED_TRACE(compress ? "gzip" : "plain");
        TransferRig rig;
        const std::string big = RandomBytes(3 * 1024 * 1024 + 17, 5);
        zmtest::TempDir src;
        src.WriteFile("up/C.txt", "see");
        src.WriteFile("up/A/B.txt", std::string(100000, 'b'));
        src.WriteFile("up/A/Deep/Big.bin", big);
        {
            EventLog events;
            CFileSender sender;
            ASSERT_EQ(rig.StartUpload(sender, kFileA, (src.path() / "up").string(), compress, events), S_OK);
            ASSERT_TRUE(events.WaitForEnd());
            ASSERT_EQ(events.Count(FILEMP_EVENT_FINISHED), 1) << sender.GetErrorCode();
            EXPECT_EQ(events.Count(FILEMP_EVENT_FILEURL), 1);
            EXPECT_EQ(events.Count(FILEMP_EVENT_SUBFILEFINISHED), 3);
            const auto stored = rig.Server().Stored(kFileA);
            ASSERT_EQ(stored.size(), 3u);
            EXPECT_EQ(stored[0].name, "c.txt");
            EXPECT_EQ(stored[1].name, "a/b.txt");
            EXPECT_EQ(stored[2].name, "a/deep/big.bin");
            EXPECT_EQ(rig.Server().MainNameAnnounced(), "c.txt");
            for (const auto& s : stored) {
                EXPECT_TRUE(s.complete) << s.name;
                EXPECT_EQ(s.compressed, compress != 0);
                EXPECT_EQ(s.bytes.substr(0, 2) == "\x1f\x8b", compress != 0) << s.name;
            }
            char url[128];
            ASSERT_TRUE(sender.GetFileUrl(url, sizeof(url)));
            EXPECT_EQ(std::string(url), "http://files.test/" + CFileTransfer::GuidText(kFileA));
        }
        EventLog events;
        CFileReceiver receiver;
        const fs::path down = rig.temp.path() / "down";
        ASSERT_EQ(rig.StartDownload(receiver, kFileA, down.string(), events), S_OK);
        ASSERT_TRUE(events.WaitForEnd());
        ASSERT_EQ(events.Count(FILEMP_EVENT_FINISHED), 1) << receiver.GetErrorCode();
        const auto tree = ReadTree(down);
        ASSERT_EQ(tree.size(), 3u);
        EXPECT_EQ(tree.at("c.txt"), "see");
        EXPECT_EQ(tree.at("a/b.txt"), std::string(100000, 'b'));
        EXPECT_TRUE(tree.at("a/deep/big.bin") == big);
        uint32_t total = 0, done = 0;
        receiver.GetProgress(&total, &done);
        EXPECT_EQ(done, total);
        WSUBFILEITEM item;
        ASSERT_EQ(receiver.GetSubFileInfo(2, &item), S_OK);
        EXPECT_EQ(item.dwTransferred, item.dwFileSize);
        EXPECT_EQ(receiver.GetSubFileInfo(3, &item), E_INVALIDARG);
        EXPECT_EQ(receiver.GetSubFileInfo(0, nullptr), E_POINTER);
    }
}

// Start results and failures before anything is sent.
TEST(FileTransfer, UploadStartFailures) {
    TransferRig rig;
    zmtest::TempDir src;
    src.WriteFile("one.txt", "1");
    {
        // A regular file named without a folder.
        const fs::path here = fs::current_path();
        fs::current_path(src.path());
        CapturedFileLog log;
        EventLog events;
        CFileSender sender;
        EXPECT_EQ(rig.StartUpload(sender, kFileA, "one.txt", 0, events), E_INVALIDARG);
        EXPECT_TRUE(log.Has("CFileSender::Start return E_INVALIDARG."));
        fs::current_path(here);
    }
    // A file past 4 GiB (sparse here) has no size the wire can carry: it is not offered, not
    // sent cut short.
    fs::create_directories(src.path() / "huge");
    { std::ofstream(src.path() / "huge" / "h.bin"); }
    fs::resize_file(src.path() / "huge" / "h.bin", (uint64_t{1} << 32) + 5);
    for (const std::string& path : {(src.path() / "missing").string(), (src.path() / "empty").string(),
                                    (src.path() / "huge").string(), (src.path() / "huge" / "h.bin").string()}) {
        fs::create_directories(src.path() / "empty");
        EventLog events;
        CFileSender sender;
        ASSERT_EQ(rig.StartUpload(sender, kFileA, path, 0, events), S_OK);
        ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_FAILED));
        EXPECT_EQ(sender.GetErrorCode(), FILEMP_ERR_NO_FILE) << path;
    }
}

// Names the server gives must stay inside the folder: each is refused with code 12 and
// nothing is written elsewhere.
TEST(FileTransfer, UnsafeDownloadNamesFailWithoutWritingOutside) {
    TransferRig rig;
    const fs::path outside = rig.temp.path() / "outside";
    fs::create_directories(outside);
    const std::string absolute = (outside / "x").string();
    const std::vector<std::string> names = {"../x",  absolute, "a/../../x", "./x", "a//x",
                                            "a\\x", "l/x",    "l",          std::string(1100, 'n'),
                                            std::string("x\0../../x", 9)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 40));
        rig.Server().ServeFiles(kFileB, {{"x", "data", false, false}});
        rig.Server().OverrideName(0, name);
        const fs::path down = rig.temp.path() / "down";
        fs::remove_all(down);
        fs::create_directories(down);
        fs::create_directory_symlink(outside, down / "l");
        EventLog events;
        CFileReceiver receiver;
        ASSERT_EQ(rig.StartDownload(receiver, kFileB, down.string(), events), S_OK);
        ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_FAILED));
        EXPECT_EQ(receiver.GetErrorCode(), FILEMP_ERR_LOCAL);
        EXPECT_EQ(events.Count(FILEMP_EVENT_FINISHED), 0);
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_FALSE(fs::exists(rig.temp.path() / "x"));
    }
    // A link that stays inside the folder is followed.
    rig.Server().OverrideName(0, "in/x");
    const fs::path down = rig.temp.path() / "down2";
    fs::create_directories(down / "real");
    fs::create_directory_symlink(down / "real", down / "in");
    EventLog events;
    CFileReceiver receiver;
    ASSERT_EQ(rig.StartDownload(receiver, kFileB, down.string(), events), S_OK);
    ASSERT_TRUE(events.WaitForEnd());
    EXPECT_EQ(events.Count(FILEMP_EVENT_FINISHED), 1) << receiver.GetErrorCode();
    EXPECT_EQ(zmtest::ReadFile(down / "real" / "x"), "data");
}

// Server results map to the caller's error codes; Bye and a closed control session give 3.
TEST(FileTransfer, ServerResultsAndEndsOfTheControlSession) {
    struct Case {
        const char* what;
        uint16_t loginResult;
        uint16_t requestResult;
        uint32_t code;
    };
    const Case cases[] = {{"login 8198", 8198, 0, 7},  {"login 8193", 8193, 0, 13}, {"login 4101", 4101, 0, 11},
                          {"request 4103", 0, 4103, 8}, {"request 4099", 0, 4099, 9}, {"request 4102", 0, 4102, 10},
                          {"request 8195", 0, 8195, 12}, {"request 7", 0, 7, 1}};
    for (bool upload : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (upload ? " up" : " down"));
            TransferRig rig;
            rig.Server().ServeFiles(kFileB, {{"f", "data", false, false}});
            rig.Server().SetLoginResult(c.loginResult);
            rig.Server().SetRequestResult(c.requestResult);
            EventLog events;
            CFileSender sender;
            CFileReceiver receiver;
            const std::string src = rig.temp.WriteFile("src/f", "data").parent_path().string();
            if (upload)
                ASSERT_EQ(rig.StartUpload(sender, kFileA, src, 0, events), S_OK);
            else
                ASSERT_EQ(rig.StartDownload(receiver, kFileB, (rig.temp.path() / "d").string(), events), S_OK);
            // A download refused with 8193 logs in again first (see the test below); the
            // others fail at once.
            if (!upload && c.loginResult == FILE_RESULT_NO_FILE) continue;
            ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_FAILED));
            EXPECT_EQ(upload ? sender.GetErrorCode() : receiver.GetErrorCode(), c.code);
            EXPECT_EQ(events.Count(FILEMP_EVENT_FAILED), 1);
        }
    }
    for (bool bye : {true, false}) {
        SCOPED_TRACE(bye ? "bye" : "closed");
        TransferRig rig;
        rig.Server().Hold(false, 0);
        const std::string src = rig.temp.WriteFile("src/f", "data").parent_path().string();
        EventLog events;
        CFileSender sender;
        ASSERT_EQ(rig.StartUpload(sender, kFileA, src, 0, events), S_OK);
        ASSERT_TRUE(zmtest::WaitUntil([&] { return rig.Server().SendReqs(0) == 1; }));
        if (bye)
            rig.Server().SayBye();
        else
            rig.Server().CloseControlSessions();
        ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_FAILED));
        EXPECT_EQ(sender.GetErrorCode(), FILEMP_ERR_SESSION_CLOSED);
    }
}

// A control session lost mid-transfer fails with 3; a restart logs in again and finishes the
// job: finished sub-files are not asked for again, an upload goes on from the offset the
// server names, a download asks again for what is unfinished.
TEST(FileTransfer, RestartAfterALostControlSessionFinishesTheJob) {
    for (bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        JobHeldAtSecondFile job(upload);
        const std::string first = RandomBytes(70000, 1), second = RandomBytes(300000, 2);
        ASSERT_NO_FATAL_FAILURE(job.Start("1.bin", first, "sub/2.bin", second));
        job.rig.Server().CloseControlSessions();
        ASSERT_TRUE(job.events.WaitFor(FILEMP_EVENT_FAILED));
        EXPECT_EQ(job.transfer.GetErrorCode(), FILEMP_ERR_SESSION_CLOSED);
        job.rig.Server().Release();
        if (upload) job.rig.Server().SetStored(kFileA, 1, second.substr(0, 100000));
        const uint64_t before = job.rig.Server().DataBytesReceived();
        ASSERT_EQ(job.transfer.Restart(), S_OK);
        ASSERT_TRUE(job.events.WaitFor(FILEMP_EVENT_FINISHED));
        EXPECT_EQ(job.transfer.GetErrorCode(), 0u);
        EXPECT_EQ(job.rig.Server().Logins(), 2u);
        if (upload) {
            EXPECT_EQ(job.rig.Server().SendReqs(0), 1u);
            EXPECT_EQ(job.rig.Server().SendReqs(1), 2u);
            EXPECT_EQ(job.rig.Server().DataBytesReceived() - before, second.size() - 100000);
            const auto stored = job.rig.Server().Stored(kFileA);
            ASSERT_EQ(stored.size(), 2u);
            EXPECT_TRUE(stored[0].bytes == first);
            EXPECT_TRUE(stored[1].bytes == second);
        } else {
            EXPECT_EQ(job.rig.Server().RecvReqs(0), 1u);
            EXPECT_EQ(job.rig.Server().RecvReqs(1), 2u);
            EXPECT_TRUE(zmtest::ReadFile(job.down / "1.bin") == first);
            EXPECT_TRUE(zmtest::ReadFile(job.down / "sub" / "2.bin") == second);
        }
    }
}

// Pause and resume: an upload keeps its login, a download logs in again and keeps its table.
TEST(FileTransfer, PauseAndResume) {
    for (bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        JobHeldAtSecondFile job(upload);
        const std::string a = RandomBytes(5000, 3), b = RandomBytes(9000, 4);
        ASSERT_NO_FATAL_FAILURE(job.Start("a", a, "b", b));
        const uint16_t control = job.transfer.GetControlSession();
        job.transfer.Stop(false);
        EXPECT_EQ(job.transfer.GetControlSession(), upload ? control : 0);
        EXPECT_EQ(job.transfer.GetSubFileCount(), 2u);
        job.rig.Server().Release();
        ASSERT_EQ(job.transfer.Restart(), S_OK);
        ASSERT_TRUE(job.events.WaitFor(FILEMP_EVENT_FINISHED));
        EXPECT_EQ(job.events.Count(FILEMP_EVENT_FAILED), 0);
        EXPECT_EQ(job.rig.Server().Logins(), upload ? 1u : 2u);
        EXPECT_EQ(job.events.Count(FILEMP_EVENT_SUBFILEFINISHED), 2);
        if (!upload) {
            EXPECT_TRUE(zmtest::ReadFile(job.down / "b") == b);
        }
        job.transfer.Stop(true);
        EXPECT_EQ(job.transfer.GetControlSession(), 0);
        // A paused download left its control session with a Bye as well.
        const uint32_t byes = upload ? 1 : 2;
        EXPECT_TRUE(zmtest::WaitUntil([&] { return job.rig.Server().Byes() == byes; })) << job.rig.Server().Byes();
    }
}

// With skip-existing, a local file at least as large as the sub-file counts as done without
// a channel; a smaller one is downloaded.
TEST(FileTransfer, SkipExistingCountsBigEnoughFiles) {
    TransferRig rig;
    rig.Server().ServeFiles(kFileB, {{"big", std::string(1000, 'n'), false, false},
                                     {"small", std::string(1000, 's'), false, false}});
    const fs::path down = rig.temp.path() / "down";
    rig.temp.WriteFile("down/big", std::string(1200, 'o'));
    rig.temp.WriteFile("down/small", std::string(999, 'o'));
    EventLog events;
    CFileReceiver receiver;
    ASSERT_EQ(rig.StartDownload(receiver, kFileB, down.string(), events, nullptr, true), S_OK);
    ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_FINISHED));
    EXPECT_EQ(zmtest::ReadFile(down / "big"), std::string(1200, 'o'));
    EXPECT_EQ(zmtest::ReadFile(down / "small"), std::string(1000, 's'));
    EXPECT_EQ(rig.Server().DataBytesSent(), 1000u);
    EXPECT_EQ(events.Count(FILEMP_EVENT_SUBFILEFINISHED), 2);
}

// A sub-file that is not ready yet is asked for again after 200 ms (test clock).
TEST(FileTransfer, NotReadyIsAskedAgainLater) {
    NotReadyDownload job;
    ASSERT_NO_FATAL_FAILURE(job.Start(2));
    for (uint32_t n = 1; n <= 2; ++n) {
        ASSERT_TRUE(job.Handled(n));
        EXPECT_EQ(job.rig.Server().RecvReqs(0), n);
        EXPECT_EQ(job.events.Count(FILEMP_EVENT_FINISHED), 0);
        WBASELIB::TestClock::Advance(FILE_RETRY_MS);
    }
    ASSERT_TRUE(job.events.WaitFor(FILEMP_EVENT_FINISHED));
    EXPECT_EQ(job.rig.Server().RecvReqs(0), 3u);
}

// A download of kFileB, which the server does not have yet, started under the test clock.
struct MissingFileDownload {
    MissingFileDownload() { started = rig.StartDownload(receiver, kFileB, folder().string(), events); }
    fs::path folder() const { return rig.temp.path() / "d"; }
    TestClockScope clock;
    CapturedFileLog log;
    TransferRig rig;
    EventLog events;
    CFileReceiver receiver;
    HRESULT started = E_FAIL;
};

// A download whose file is not on the server yet (its sender has not logged in to upload it)
// logs in again every FILE_LOGIN_RETRY_MS (test clock) and finishes once the file is there;
// refused FILE_LOGIN_RETRIES times more, it fails with the login's error.
TEST(FileTransfer, ADownloadAskedBeforeItsUploadLogsInAgainForAWhile) {
    struct Case {
        const char* what;
        uint32_t servedAfter;  // refusals before the file is there; 0: never
    };
    const Case cases[] = {{"there at the first retry", 1},
                          {"there at the last retry", FILE_LOGIN_RETRIES},
                          {"never there", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MissingFileDownload job;
        ASSERT_EQ(job.started, S_OK);
        auto& [clock, log, rig, events, receiver, started] = job;
        auto refusals = [&] {
            size_t count = 0;
            for (const std::string& line : log.Lines()) count += line.find("Login retry") != std::string::npos;
            return count;
        };
        const uint32_t last = c.servedAfter != 0 ? c.servedAfter : FILE_LOGIN_RETRIES;
        for (uint32_t n = 1; n <= last; ++n) {
            // The retry is armed once the refusal is logged.
            ASSERT_TRUE(zmtest::WaitUntil([&] { return refusals() == n; })) << n;
            EXPECT_EQ(events.Count(FILEMP_EVENT_FAILED), 0);
            if (n == c.servedAfter) rig.Server().ServeFiles(kFileB, {{"f", "data", false, false}});
            WBASELIB::TestClock::Advance(FILE_LOGIN_RETRY_MS);
        }
        if (c.servedAfter != 0) {
            ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_FINISHED));
            EXPECT_EQ(zmtest::ReadFile(rig.temp.path() / "d" / "f"), "data");
        } else {
            ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_FAILED));
            EXPECT_EQ(receiver.GetErrorCode(), 13u);
        }
        EXPECT_EQ(rig.Server().Logins(), last + 1);
        EXPECT_EQ(refusals(), last);
    }
}

// A restarted download logs in at once, and a refusal then pauses again as at the first try:
// restarted during the pause, or after its retries ran out and it failed.
TEST(FileTransfer, ARestartedDownloadLogsInAtOnceWithItsRetriesAnew) {
    for (const bool exhausted : {false, true}) {
        SCOPED_TRACE(exhausted ? "after the retries ran out" : "during the pause");
        MissingFileDownload job;
        ASSERT_EQ(job.started, S_OK);
        auto& [clock, log, rig, events, receiver, started] = job;
        const uint32_t refused = exhausted ? FILE_LOGIN_RETRIES + 1 : 1;
        for (uint32_t n = 1; n < refused; ++n) {
            ASSERT_TRUE(zmtest::WaitUntil([&] { return log.Has("Login retry = " + std::to_string(n) + "."); }));
            WBASELIB::TestClock::Advance(FILE_LOGIN_RETRY_MS);
        }
        if (exhausted) {
            ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_FAILED));
        } else {
            ASSERT_TRUE(zmtest::WaitUntil([&] { return log.Has("Login retry = 1."); }));
        }
        ASSERT_EQ(rig.Server().Logins(), refused);
        log.Clear();
        ASSERT_EQ(receiver.Restart(), S_OK);
        // No clock step: the login does not wait for the pause.
        ASSERT_TRUE(zmtest::WaitUntil([&] { return log.Has("Login retry = 1."); }));
        EXPECT_EQ(rig.Server().Logins(), refused + 1);
        rig.Server().ServeFiles(kFileB, {{"f", "data", false, false}});
        WBASELIB::TestClock::Advance(FILE_LOGIN_RETRY_MS);
        ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_FINISHED));
        EXPECT_EQ(zmtest::ReadFile(rig.temp.path() / "d" / "f"), "data");
        EXPECT_EQ(rig.Server().Logins(), refused + 2);
    }
}

// Progress at most once a second while the total is known and nothing failed.
TEST(FileTransfer, ProgressOncePerSecondWithoutErrors) {
    NotReadyDownload job;
    ASSERT_NO_FATAL_FAILURE(job.Start(1000000));
    // Each retry shows that the thread has looked at the clock since the last advance.
    size_t asked = 1;
    ASSERT_TRUE(job.Handled(asked));
    auto step = [&](uint32_t ms) {
        WBASELIB::TestClock::Advance(ms);
        ++asked;
        ASSERT_TRUE(job.Handled(asked));
    };
    for (int i = 0; i < 4; ++i) step(200);
    EXPECT_EQ(job.events.Count(FILEMP_EVENT_PROGRESS), 0);
    step(200);
    ASSERT_TRUE(job.events.WaitFor(FILEMP_EVENT_PROGRESS));
    for (int i = 0; i < 4; ++i) step(200);
    EXPECT_EQ(job.events.Count(FILEMP_EVENT_PROGRESS), 1);
    step(200);
    ASSERT_TRUE(job.events.WaitFor(FILEMP_EVENT_PROGRESS, 2));
    EXPECT_EQ(job.events.All().back().second, 2u);  // the file id, high word 0
}

// No progress while the total is 0, nor once the transfer failed.
TEST(FileTransfer, NoProgressWithoutATotalOrAfterAnError) {
    TestClockScope clock;
    for (bool failed : {false, true}) {
        TransferRig rig;
        rig.Server().ServeFiles(kFileB, {{"f", "", false, false}});
        if (failed) rig.Server().SetLoginResult(8198);
        rig.Server().Hold(false, 0);
        EventLog events;
        CFileReceiver receiver;
        ASSERT_EQ(rig.StartDownload(receiver, kFileB, (rig.temp.path() / "d").string(), events), S_OK);
        ASSERT_TRUE(zmtest::WaitUntil([&] { return rig.Server().Logins() == 1; }));
        if (failed) {
            ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_FAILED));
        }
        for (int i = 0; i < 5; ++i) {
            WBASELIB::TestClock::Advance(1000);
            // Asking for a sub-file goes through the thread's queue: once handled, the thread
            // has passed its clock check for this advance.
            receiver.TransferSubFile(0, 0, false);
            ASSERT_TRUE(zmtest::WaitUntil([&] { return receiver.GetErrorCode() == (failed ? 7u : 0u); }));
        }
        WBASELIB::Sleep(20);
        EXPECT_EQ(events.Count(FILEMP_EVENT_PROGRESS), 0);
    }
}

// A preferred sub-file with a range and a limit: only that window is transferred.
TEST(FileTransfer, PreferredSubFileWithALimitedRange) {
    TransferRig rig;
    std::vector<zmpeer::FakeFileServer::SubFile> files;
    for (int i = 0; i < 6; ++i) files.push_back({"f" + std::to_string(i), std::string(100 + i, 'a' + i), false, false});
    rig.Server().ServeFiles(kFileB, files);
    rig.Server().Hold(true, 1000);
    EventLog events;
    CFileReceiver receiver;
    const fs::path down = rig.temp.path() / "d";
    ASSERT_EQ(rig.StartDownload(receiver, kFileB, down.string(), events), S_OK);
    // The control session is up, so the thread runs; the preference is queued before the held
    // login reply.
    ASSERT_TRUE(zmtest::WaitUntil([&] { return rig.Server().SessionsSeen().size() == 1; }));
    receiver.TransferSubFile(3, 1, true);
    rig.Server().Release();
    ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_SUBFILEFINISHED, 3));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return rig.Server().RecvReqs(2) + rig.Server().RecvReqs(4) == 2; }));
    std::set<uint32_t> done;
    for (auto& [event, param] : events.All())
        if (event == FILEMP_EVENT_SUBFILEFINISHED) done.insert(param >> 16);
    EXPECT_EQ(done, (std::set<uint32_t>{2, 3, 4}));
    EXPECT_EQ(rig.Server().RecvReqs(0) + rig.Server().RecvReqs(1) + rig.Server().RecvReqs(5), 0u);
    EXPECT_EQ(events.Count(FILEMP_EVENT_FINISHED), 0);
}

// Later channels run on the sessions earlier ones left: a download of many sub-files uses
// the control session and one channel session.
TEST(FileTransfer, LaterChannelsReuseSpareSessions) {
    TransferRig rig;
    std::vector<zmpeer::FakeFileServer::SubFile> files;
    for (int i = 0; i < 5; ++i) files.push_back({"f" + std::to_string(i), RandomBytes(60000, i), false, false});
    rig.Server().ServeFiles(kFileB, files);
    EventLog events;
    CFileReceiver receiver;
    ASSERT_EQ(rig.StartDownload(receiver, kFileB, (rig.temp.path() / "d").string(), events), S_OK);
    ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_FINISHED));
    EXPECT_EQ(rig.Server().SessionsSeen().size(), 2u);
    EXPECT_NE(receiver.GetSpareSession(0) | receiver.GetSpareSession(1), 0);
}

// Lost, repeated and early data blocks and an early end of data still give the whole file,
// packed or not.
TEST(FileTransfer, DownloadSurvivesDataFaults) {
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "gzip" : "plain");
        TransferRig rig;
        const std::string bytes = RandomBytes(2 * 1024 * 1024 + 5, 9);
        std::string stored = bytes;
        if (packed) {
            const fs::path plain = rig.temp.WriteFile("plain", bytes);
            const std::string gz = (rig.temp.path() / "plain.gz").string();
            ASSERT_TRUE(CFileEncryptThread::EncryptFile(plain.c_str(), gz.c_str(), 1, nullptr));
            stored = zmtest::ReadFile(gz);
        }
        rig.Server().ServeFiles(kFileB, {{"f.bin", stored, packed, true}});
        zmpeer::FakeFileServer::Faults faults;
        faults.seed = 42;
        faults.dropData = 0.05;
        faults.repeatData = 0.05;
        faults.earlyData = 0.05;
        faults.earlySendOK = true;
        rig.Server().SetFaults(faults);
        EventLog events;
        CFileReceiver receiver;
        const fs::path down = rig.temp.path() / "down";
        ASSERT_EQ(rig.StartDownload(receiver, kFileB, down.string(), events, "Saved.bin"), S_OK);
        ASSERT_TRUE(events.WaitForEnd());
        ASSERT_EQ(events.Count(FILEMP_EVENT_FINISHED), 1) << receiver.GetErrorCode();
        EXPECT_TRUE(zmtest::ReadFile(down / "Saved.bin") == bytes);
        EXPECT_GT(rig.Server().DataBytesSent(), stored.size());
    }
}

// Each event of a session announces itself to the transfer's thread; while the thread is
// busy, the announcements of a fast download pile up by the thousand. They must not crowd
// out the one report a channel makes when it ends: the download still finishes.
TEST(FileTransfer, ABusyThreadStillHearsItsChannelEnd) {
    // A receiver whose thread the test can hold at its state lock; its thread ends before
    // the object stops being a HeldReceiver.
    struct HeldReceiver : CFileReceiver {
        ~HeldReceiver() override { Stop(true); }
        void Hold() { m_stateLock.Lock(); }
        void Free() { m_stateLock.UnLock(); }
    };
    TransferRig rig;
    const uint32_t block = 4096;
    const std::string bytes = RandomBytes((FILEMP_QUEUE_CAPACITY + 200) * block, 8);
    rig.Server().ServeFiles(kFileB, {{"big", bytes, false, false}});
    rig.Server().SetDownloadBlock(block);
    EventLog events;
    HeldReceiver receiver;
    // The first block goes; the rest, over a thousand, while the thread is held.
    rig.Server().Stall("big", block);
    ASSERT_EQ(rig.StartDownload(receiver, kFileB, (rig.temp.path() / "d").string(), events), S_OK);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return rig.Server().Stalled() == 1; }));
    receiver.Hold();
    rig.Server().Unstall();
    const bool sent = zmtest::WaitUntil([&] { return rig.Server().DataBytesSent() == bytes.size(); });
    receiver.Free();
    ASSERT_TRUE(sent);
    ASSERT_TRUE(events.WaitForEnd());
    EXPECT_EQ(events.Count(FILEMP_EVENT_FINISHED), 1) << receiver.GetErrorCode();
    EXPECT_TRUE(zmtest::ReadFile(rig.temp.path() / "d" / "big") == bytes);
}

// The packing thread reports each packed file through the transfer's queue; with more files
// than the queue holds and the transfer's thread busy, no report may be lost: the upload of
// 1,200 small packed files still finishes.
TEST(FileTransfer, EveryPackedFileIsHeardOfWhenTheQueueIsFull) {
    struct HeldSender : CFileSender {
        ~HeldSender() override { Stop(true); }
        void Hold() { m_stateLock.Lock(); }
        void Free() { m_stateLock.UnLock(); }
    };
    TransferRig rig;
    zmtest::TempDir src;
    const uint32_t files = FILEMP_QUEUE_CAPACITY + 200;
    for (uint32_t i = 0; i < files; ++i) src.WriteFile("up/f" + std::to_string(i), std::to_string(i));
    EventLog events;
    HeldSender sender;
    ASSERT_EQ(rig.StartUpload(sender, kFileA, (src.path() / "up").string(), 1, events), S_OK);
    auto packed = [&] {
        size_t n = 0;
        for (auto& entry : fs::recursive_directory_iterator(rig.temp.path()))
            n += entry.is_regular_file();
        return n;
    };
    ASSERT_TRUE(zmtest::WaitUntil([&] { return packed() > 0; }));
    // While the thread is held, more files are packed than the queue can hold reports of (a
    // thousand files take longer than the usual bound under a sanitizer on a busy machine).
    sender.Hold();
    const bool overflowed =
        zmtest::WaitUntil([&] { return packed() > FILEMP_QUEUE_CAPACITY + 10; }, std::chrono::seconds(60));
    sender.Free();
    ASSERT_TRUE(overflowed);
    ASSERT_TRUE(events.WaitForEnd()) << events.Count(FILEMP_EVENT_SUBFILEFINISHED) << " of " << files
                                     << " sub-files, " << rig.Server().Stored(kFileA).size() << " stored, "
                                     << packed() << " packed";
    EXPECT_EQ(events.Count(FILEMP_EVENT_FINISHED), 1) << sender.GetErrorCode();
    EXPECT_EQ(rig.Server().Stored(kFileA).size(), files);
}

// The session layer may announce an event after CloseSession has returned (it calls out once
// it has left its locks, on its own thread). Such a late announcement for a transfer that has
// been destroyed in the meantime must be dropped, not handed to the freed object.
TEST(FileTransfer, AnAnnouncementAfterTheTransferIsGoneIsDropped) {
    // Sessions are made and closed; the notify records handed in are kept.
    zmpeer::RecordingSessions sessions;
    TransferRig rig;
    EventLog events;
    auto receiver = std::make_unique<CFileReceiver>();
    ASSERT_TRUE(receiver->Init(&sessions, rig.Alloc()));
    ASSERT_EQ(receiver->Start(kFileB, 2, 7, 99, zmpeer::LoopbackFileServer::kAppId, "127.0.0.1:1",
                              (rig.temp.path() / "d").string().c_str(), nullptr, false, events.Record()),
              S_OK);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !sessions.Notifies().empty(); }));
    const WBASE_NOTIFY control = sessions.Notifies().front();
    ASSERT_EQ(control.nNotifyMode, WBASE_NOTIFYMODE_CALLBACK);
    ASSERT_NE(control.pCallback, nullptr);
    // While the transfer lives its announcements are taken.
    EXPECT_EQ(control.pCallback(control.nMsgID, 0, 1, 0, control.dwUserData), 1);
    receiver.reset();
    // The transfer closed its session and is gone: a late announcement finds nobody.
    EXPECT_EQ(control.pCallback(control.nMsgID, 0, 1, 0, control.dwUserData), 0);
}

namespace {

// gzip data of bytes at a deflate level, made with zlib directly.
std::string GzipOf(const std::string& bytes, int level) {
    std::string out(compressBound(static_cast<uLong>(bytes.size())) + 64, '\0');
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Entries right below a folder, by name.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> out;
    for (auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// Packed copies of an upload and work copies of a download live in one private folder under
// the temporary root, and nothing of them is left once the transfer has finished, has been
// stopped or has failed (before anyone calls Stop).
TEST(FileTransfer, NoPackedCopyIsLeftHoweverTheTransferEnds) {
    enum class End { Finished, Stopped, Failed };
    for (bool upload : {true, false}) {
        for (End end : {End::Finished, End::Stopped, End::Failed}) {
            SCOPED_TRACE(std::string(upload ? "upload " : "download ") +
                         (end == End::Finished ? "finished" : end == End::Stopped ? "stopped" : "failed"));
            TransferRig rig;
            zmtest::TempDir src;
            EventLog events;
            CFileSender sender;
            CFileReceiver receiver;
            CFileTransfer& transfer = upload ? static_cast<CFileTransfer&>(sender) : receiver;
            const std::string a = RandomBytes(5000, 3) + std::string(30000, 'a');
            const std::string b = RandomBytes(7000, 4) + std::string(30000, 'b');
            src.WriteFile("up/a", a);
            src.WriteFile("up/sub/b", b);
            rig.Server().ServeFiles(kFileB, {{"a", GzipOf(a, 1), true, false}, {"sub/b", GzipOf(b, 1), true, false}});
            if (end != End::Finished) rig.Server().Hold(false, 1);
            if (upload)
                ASSERT_EQ(rig.StartUpload(sender, kFileA, (src.path() / "up").string(), 1, events), S_OK);
            else
                ASSERT_EQ(rig.StartDownload(receiver, kFileB, (src.path() / "down").string(), events), S_OK);
            if (end == End::Finished) {
                ASSERT_TRUE(events.WaitForEnd());
                ASSERT_EQ(events.Count(FILEMP_EVENT_FINISHED), 1) << transfer.GetErrorCode();
                if (!upload) {
                    EXPECT_TRUE(zmtest::ReadFile(src.path() / "down" / "sub" / "b") == b);
                }
            } else {
                ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_SUBFILEFINISHED));
                ASSERT_TRUE(zmtest::WaitUntil([&] {
                    return (upload ? rig.Server().SendReqs(1) : rig.Server().RecvReqs(1)) == 1;
                }));
                // Mid-way: one private folder, named after the file but not guessable.
                const auto names = NamesIn(rig.temp.path());
                ASSERT_EQ(names.size(), 1u);
                const std::string prefix = std::string(upload ? "Send-" : "Recv-") +
                                           CFileTransfer::GuidText(upload ? kFileA : kFileB) + "-";
                EXPECT_EQ(names[0].rfind(prefix, 0), 0u) << names[0];
                EXPECT_EQ(names[0].find('['), std::string::npos) << names[0];
                struct stat st;
                ASSERT_EQ(::lstat((rig.temp.path() / names[0]).c_str(), &st), 0);
                EXPECT_TRUE(S_ISDIR(st.st_mode));
                EXPECT_EQ(st.st_mode & 0777, 0700u);
                if (upload) {
                    // The first sub-file's packed copy went with it; the second's waits, private.
                    const fs::path packed = rig.temp.path() / names[0] / "sub" / "b";
                    EXPECT_FALSE(fs::exists(rig.temp.path() / names[0] / "a"));
                    ASSERT_EQ(::lstat(packed.c_str(), &st), 0);
                    EXPECT_EQ(st.st_mode & 0777, 0600u);
                }
                if (end == End::Stopped) {
                    transfer.Stop(true);
                } else {
                    rig.Server().CloseControlSessions();
                    ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_FAILED));
                    transfer.GetErrorCode();  // the failure has been handled
                }
            }
            EXPECT_TRUE(NamesIn(rig.temp.path()).empty()) << NamesIn(rig.temp.path())[0];
            rig.Server().Release();
        }
    }
}

// The work folder's old name could be guessed: a link planted under it (to another folder) is
// not followed, on the way up or down, and the planted link is left alone.
TEST(FileTransfer, APlantedLinkInTheTemporaryRootIsNotFollowed) {
    TestClockScope clock;
    TransferRig rig;
    zmtest::TempDir other;
    const fs::path victim = other.path() / "victim";
    fs::create_directories(victim);
    const std::string tick = "-[" + std::to_string(static_cast<int>(WBASELIB::GetTickCount())) + "]";
    const std::string up = "Send-" + CFileTransfer::GuidText(kFileA) + tick;
    const std::string down = "Recv-" + CFileTransfer::GuidText(kFileB) + tick;
    fs::create_directory_symlink(victim, rig.temp.path() / up);
    fs::create_directory_symlink(victim, rig.temp.path() / down);
    const std::string bytes = RandomBytes(3000, 8) + std::string(40000, 'z');
    zmtest::TempDir src;
    src.WriteFile("up/plan.bin", bytes);
    rig.Server().ServeFiles(kFileB, {{"plan.bin", GzipOf(bytes, 6), true, false}});
    {
        EventLog events;
        CFileSender sender;
        ASSERT_EQ(rig.StartUpload(sender, kFileA, (src.path() / "up").string(), 1, events), S_OK);
        ASSERT_TRUE(events.WaitForEnd());
        ASSERT_EQ(events.Count(FILEMP_EVENT_FINISHED), 1) << sender.GetErrorCode();
    }
    {
        EventLog events;
        CFileReceiver receiver;
        ASSERT_EQ(rig.StartDownload(receiver, kFileB, (src.path() / "down").string(), events), S_OK);
        ASSERT_TRUE(events.WaitForEnd());
        ASSERT_EQ(events.Count(FILEMP_EVENT_FINISHED), 1) << receiver.GetErrorCode();
        EXPECT_TRUE(zmtest::ReadFile(src.path() / "down" / "plan.bin") == bytes);
    }
    EXPECT_TRUE(NamesIn(victim).empty());
    EXPECT_EQ(NamesIn(rig.temp.path()), (std::vector<std::string>{down, up}));
}

// A download that unpacks to far more than a packed file can honestly hold is refused: the
// transfer fails with the packing error instead of finishing, and leaves nothing behind. The
// same download within a raised bound finishes.
TEST(FileTransfer, AGzipBombDownloadFailsInsteadOfFinishing) {
    const std::string zeros(32u << 20, '\0');
    const std::string bomb = GzipOf(zeros, 9);
    ASSERT_LT(bomb.size(), 64000u);
    for (bool raised : {false, true}) {
        SCOPED_TRACE(raised ? "raised bound" : "default bounds");
        TransferRig rig;
        zmtest::TempDir dest;
        rig.Server().ServeFiles(kFileB, {{"small.txt", GzipOf("hello", 1), true, false},
                                         {"bomb.bin", bomb, true, false}});
        EventLog events;
        CFileReceiver receiver;
        if (raised) receiver.SetUnpackLimits(UnpackLimits{2000, 16u << 20, 0});
        ASSERT_EQ(rig.StartDownload(receiver, kFileB, dest.str(), events), S_OK);
        ASSERT_TRUE(events.WaitForEnd());
        if (raised) {
            EXPECT_EQ(events.Count(FILEMP_EVENT_FINISHED), 1) << receiver.GetErrorCode();
            EXPECT_EQ(fs::file_size(dest.path() / "bomb.bin"), zeros.size());
            continue;
        }
        EXPECT_EQ(events.Count(FILEMP_EVENT_FAILED), 1);
        EXPECT_EQ(receiver.GetErrorCode(), FILEMP_ERR_PACKING);
        EXPECT_FALSE(fs::exists(dest.path() / "bomb.bin"));
        EXPECT_EQ(zmtest::ReadFile(dest.path() / "small.txt"), "hello");
        receiver.Stop(true);
        EXPECT_EQ(events.Count(FILEMP_EVENT_FINISHED), 0);
        EXPECT_TRUE(NamesIn(rig.temp.path()).empty());
    }
}

// An empty sub-file is made without a channel, and only as a regular file: a FIFO or a folder
// at its place fails the download with the open error at once. A FIFO nobody reads held the
// transfer thread in the open, and Stop with it, for ever.
TEST(FileTransfer, AnEmptySubFileAtAFifoOrFolderFailsAtOnce) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
    } cases[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferRig rig;
        const fs::path down = rig.temp.path() / "down";
        fs::create_directories(down);
        c.plant(down / "empty");
        rig.Server().ServeFiles(kFileB, {{"empty", "", false, false}, {"full", "data", false, false}});
        EventLog events;
        CFileReceiver receiver;
        // Should the open hang, a reader lets it go (before the receiver's end) so that the test
        // fails rather than stalls.
        struct Release {
            fs::path fifo;
            ~Release() {
                const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            }
        } release{down / "empty"};
        ASSERT_EQ(rig.StartDownload(receiver, kFileB, down.string(), events), S_OK);
        ASSERT_TRUE(events.WaitFor(FILEMP_EVENT_FAILED, 1, std::chrono::milliseconds(5000)));
        EXPECT_EQ(receiver.GetErrorCode(), FILEMP_ERR_NO_FILE);
        EXPECT_EQ(events.Count(FILEMP_EVENT_FINISHED), 0);
        receiver.Stop(true);
    }
}
