#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "tests/support/TestSupport.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/SecretStore.h"

using zmplatform::SecretStore;
using zmplatform::WriteFileAtomically;

namespace {

mode_t ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(0, ::stat(path.c_str(), &st));
    return st.st_mode & 0777;
}

size_t FilesIn(const std::filesystem::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

}  // namespace

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporaryBehind) {
    zmtest::TempDir dir;
    const std::string path = (dir.path() / "settings.xml").string();
    ASSERT_TRUE(WriteFileAtomically(path, "a much longer first content\n"));
    ASSERT_TRUE(WriteFileAtomically(path, "short\n"));
    EXPECT_EQ("short\n", zmtest::ReadFile(path));
    EXPECT_EQ(1u, FilesIn(dir.path()));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(0644u & ~mask, ModeOf(path));
}

// A file its owner narrowed is never widened by a save; a wider one gets the mode asked for.
TEST(AtomicFile, AReplacementIsNoMoreOpenThanTheFileItReplaces) {
    zmtest::TempDir dir;
    const std::string path = (dir.path() / "settings.xml").string();
    const mode_t mask = ::umask(022);
    struct Case {
        mode_t before, asked, after;
    } cases[] = {
        {0600, 0644, 0600},
        {0640, 0644, 0640},
        {0644, 0600, 0600},
        {0666, 0644, 0644},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileAtomically(path, "old"));
        ASSERT_EQ(0, ::chmod(path.c_str(), c.before));
        ASSERT_TRUE(WriteFileAtomically(path, "new", c.asked));
        EXPECT_EQ(c.after, ModeOf(path)) << std::oct << c.before << " " << c.asked;
        EXPECT_EQ("new", zmtest::ReadFile(path));
    }
    ::umask(mask);
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFileAndSaysWhy) {
    zmtest::TempDir dir;
    // A path below a regular file cannot be created, whoever runs the test (root included).
    const auto blocker = dir.WriteFile("blocker", "x");
    errno = 0;
    EXPECT_FALSE(WriteFileAtomically((blocker / "settings.xml").string(), "data"));
    EXPECT_EQ(ENOTDIR, errno);

    // A target that is a folder cannot be replaced by a file: the folder stays, no temporary
    // file is left beside it.
    std::filesystem::create_directory(dir.path() / "folder");
    EXPECT_FALSE(WriteFileAtomically((dir.path() / "folder").string(), "data"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder"));
    EXPECT_EQ(2u, FilesIn(dir.path()));
    EXPECT_FALSE(WriteFileAtomically("", "data"));
}

// A reader at any moment sees one whole version: never a truncated or half-written file.
TEST(AtomicFile, ReadersNeverSeeAPartialFileWhileItIsRewritten) {
    zmtest::TempDir dir;
    const std::string path = (dir.path() / "store.xml").string();
    const std::string a(256 * 1024, 'a'), b(256 * 1024, 'b');
    ASSERT_TRUE(WriteFileAtomically(path, a));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 60; ++i) WriteFileAtomically(path, i % 2 ? a : b);
        done = true;
    });
    int reads = 0, torn = 0;
    while (!done || reads < 20) {
        const std::string seen = zmtest::ReadFile(path);
        ++reads;
        if (seen != a && seen != b) ++torn;
    }
    writer.join();
    EXPECT_EQ(0, torn) << "of " << reads << " reads";
}

// A process killed in the middle of its writes leaves a whole old or whole new file.
TEST(AtomicFile, AWriterKilledMidWriteLeavesAWholeFile) {
    zmtest::TempDir dir;
    const std::string path = (dir.path() / "store.xml").string();
    const std::string a(512 * 1024, 'a'), b(512 * 1024, 'b');
    ASSERT_TRUE(WriteFileAtomically(path, a));
    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int i = 0;; ++i) {
            WriteFileAtomically(path, i % 2 ? a : b);
            if (i == 3) (void)!::write(ready[1], "r", 1);
        }
    }
    char c;
    ASSERT_EQ(1, ::read(ready[0], &c, 1));  // several writes are done; one is under way
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    const std::string seen = zmtest::ReadFile(path);
    EXPECT_TRUE(seen == a || seen == b) << "size " << seen.size();
}

TEST(SecretStore, KeepsSecretsInAPrivateFileAcrossInstances) {
    zmtest::TempDir dir;
    const std::string path = (dir.path() / "configData.secrets").string();
    {
        SecretStore store(path);
        EXPECT_EQ(SecretStore::FileState::Absent, store.State());
        EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is written before a secret is";
        ASSERT_TRUE(store.Set("Login/UserPwd", "p\\a\ts\ns\rw0rd"));
        ASSERT_TRUE(store.Set("Network/ProxyUserPassword", "proxy"));
    }
    EXPECT_EQ(0600u, ModeOf(path));
    SecretStore again(path);
    std::string secret;
    ASSERT_TRUE(again.Get("Login/UserPwd", secret));
    EXPECT_EQ("p\\a\ts\ns\rw0rd", secret);
    EXPECT_EQ(SecretStore::FileState::Loaded, again.State());

    // An empty secret removes its key.
    ASSERT_TRUE(again.Set("Login/UserPwd", ""));
    SecretStore third(path);
    secret = "kept";
    EXPECT_FALSE(third.Get("Login/UserPwd", secret));
    EXPECT_EQ("kept", secret);
    ASSERT_TRUE(third.Get("Network/ProxyUserPassword", secret));
    EXPECT_EQ("proxy", secret);
}

TEST(SecretStore, RefusesAFileOthersMayReadAndReplacesItAtTheNextChange) {
    zmtest::TempDir dir;
    const auto path = dir.WriteFile("configData.secrets", "zm-secrets 1\nLogin/UserPwd\texposed\n");
    struct Case {
        mode_t mode;
        bool refused;
    } cases[] = {{0600, false}, {0400, false}, {0640, true}, {0604, true}, {0660, true}, {0606, true}};
    for (const Case& c : cases) {
        ASSERT_EQ(0, ::chmod(path.c_str(), c.mode));
        SecretStore store(path.string());
        std::string secret;
        EXPECT_EQ(!c.refused, store.Get("Login/UserPwd", secret)) << std::oct << c.mode;
        EXPECT_EQ(c.refused ? SecretStore::FileState::Refused : SecretStore::FileState::Loaded, store.State());
        EXPECT_EQ(c.refused, !store.Reason().empty());
    }

    ASSERT_EQ(0, ::chmod(path.c_str(), 0644));
    SecretStore store(path.string());
    ASSERT_EQ(SecretStore::FileState::Refused, store.State());
    ASSERT_TRUE(store.Set("Login/UserPwd", ""));  // even a change to nothing replaces it
    EXPECT_EQ(0600u, ModeOf(path));
    EXPECT_EQ("zm-secrets 1\n", zmtest::ReadFile(path)) << "the exposed secret is gone";
}

// A file that could not be read for a while (no descriptor left, say) still holds the other
// secrets: a change made meanwhile is kept in memory, and the file is read again before it is
// rewritten, never replaced by the one secret set since.
TEST(SecretStore, AFileThatCouldNotBeReadIsReadAgainBeforeItIsRewritten) {
    zmtest::TempDir dir;
    const std::string path = (dir.path() / "configData.secrets").string();
    {
        SecretStore first(path);
        ASSERT_TRUE(first.Set("Network/ProxyUserPassword", "proxy"));
    }
    SecretStore store(path);
    rlimit limit{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &limit));
    rlimit none = limit;
    none.rlim_cur = 0;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &none));
    const SecretStore::FileState state = store.State();
    const bool setWithoutDescriptors = store.Set("Login/UserPwd", "first");
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &limit));
    EXPECT_EQ(SecretStore::FileState::Unreadable, state);
    EXPECT_FALSE(setWithoutDescriptors);

    ASSERT_TRUE(store.Set("Login/UserPwd", "second"));
    EXPECT_EQ(SecretStore::FileState::Loaded, store.State());
    SecretStore again(path);
    std::string secret;
    ASSERT_TRUE(again.Get("Network/ProxyUserPassword", secret)) << zmtest::ReadFile(path);
    EXPECT_EQ("proxy", secret);
    ASSERT_TRUE(again.Get("Login/UserPwd", secret));
    EXPECT_EQ("second", secret);
}

TEST(SecretStore, RefusesWhatIsNoRegularFile) {
    zmtest::TempDir dir;
    const auto target = dir.WriteFile("elsewhere", "zm-secrets 1\nk\tv\n");
    ::chmod(target.c_str(), 0600);
    const auto link = dir.path() / "linked.secrets";
    std::filesystem::create_symlink(target, link);
    std::filesystem::create_directory(dir.path() / "folder.secrets");
    const auto fifo = dir.path() / "fifo.secrets";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    for (const auto& path : {link, dir.path() / "folder.secrets", fifo}) {
        SecretStore store(path.string());
        std::string secret;
        EXPECT_FALSE(store.Get("k", secret)) << path;
        EXPECT_EQ(SecretStore::FileState::Refused, store.State()) << path;
    }
}

TEST(SecretStore, ReaderSkipsLinesThatDoNotFollowTheFormat) {
    struct Case {
        const char* text;
        std::map<std::string, std::string> secrets;
    } cases[] = {
        {"", {}},
        {"k\tv\n", {}},                                   // no header: not a file of this store
        {"zm-secrets 2\nk\tv\n", {}},                     // a later format is not guessed at
        {"zm-secrets 1\nk\tv", {{"k", "v"}}},             // no final line end
        {"zm-secrets 1\nno tab\nk\tv\n", {{"k", "v"}}},
        {"zm-secrets 1\n\tv\nk\t\n", {}},                 // empty key or value
        {"zm-secrets 1\nk\tbad\\x\nk2\tend\\\n", {}},     // unknown or unfinished escape
        {"zm-secrets 1\na\\tb\tc\\\\d\n", {{"a\tb", "c\\d"}}},
        {"zm-secrets 1\nk\tfirst\nk\tsecond\n", {{"k", "second"}}},
        {"zm-secrets 1\nk\tv\tw\n", {{"k", "v\tw"}}},     // only the first tab separates
    };
    for (const Case& c : cases) EXPECT_EQ(c.secrets, SecretStore::Parse(c.text)) << c.text;
    const std::map<std::string, std::string> all = {{"a\tb\\", "\r\n\t\\"}, {"plain", "text"}};
    EXPECT_EQ(all, SecretStore::Parse(SecretStore::Format(all)));
}
