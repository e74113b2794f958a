#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/security/AdvertisingIdentifier.h"
#include "platform/security/Keychain.h"
#include "support/TestSupport.h"

using zmplatform::Keychain;
using zmtest::TempDir;

TEST(Keychain, AddNeverReplacesAndItemsOutliveTheInstance) {
    TempDir dir;
    std::string path = dir.str() + "/keychain";
    {
        Keychain keychain(path);
        EXPECT_FALSE(keychain.copyGenericPassword("QPLAgent", "QPLAgentUDID"));
        EXPECT_EQ(keychain.addGenericPassword("QPLAgent", "QPLAgentUDID", "first"), Keychain::Status::Success);
        EXPECT_EQ(keychain.addGenericPassword("QPLAgent", "QPLAgentUDID", "second"), Keychain::Status::DuplicateItem);
        // Same account under another service, and a service holding a line feed, stay apart.
        EXPECT_EQ(keychain.addGenericPassword("Other", "QPLAgentUDID", "x"), Keychain::Status::Success);
        EXPECT_EQ(keychain.addGenericPassword("QPLAgent\nQPLAgentUDID", "", "y"), Keychain::Status::Success);
    }
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Keychain again(path);
    EXPECT_EQ(again.copyGenericPassword("QPLAgent", "QPLAgentUDID").value_or(""), "first");
    EXPECT_EQ(again.copyGenericPassword("Other", "QPLAgentUDID").value_or(""), "x");
    EXPECT_EQ(again.deleteGenericPassword("Other", "QPLAgentUDID"), Keychain::Status::Success);
    EXPECT_EQ(again.deleteGenericPassword("Other", "QPLAgentUDID"), Keychain::Status::ItemNotFound);
}

// On a first launch the data folder may not be there yet: the first add makes it, so that an
// identifier stored then is the one read on the next launch.
TEST(Keychain, FirstAddMakesTheMissingFolder) {
    TempDir dir;
    std::string path = dir.str() + "/data/zmeeting/keychain";
    {
        Keychain keychain(path);
        EXPECT_EQ(keychain.addGenericPassword("QPLAgent", "QPLAgentUDID", "first"), Keychain::Status::Success);
    }
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Keychain(path).copyGenericPassword("QPLAgent", "QPLAgentUDID").value_or(""), "first");
}

TEST(Keychain, FileOthersMayReadIsRefusedAndReplacedByAPrivateOne) {
    TempDir dir;
    std::string path = dir.str() + "/keychain";
    {
        Keychain keychain(path);
        ASSERT_EQ(keychain.addGenericPassword("QPLAgent", "QPLAgentUDID", "planted?"), Keychain::Status::Success);
    }
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    Keychain keychain(path);
    EXPECT_FALSE(keychain.copyGenericPassword("QPLAgent", "QPLAgentUDID"));
    EXPECT_EQ(keychain.addGenericPassword("QPLAgent", "QPLAgentUDID", "fresh"), Keychain::Status::Success);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Keychain(path).copyGenericPassword("QPLAgent", "QPLAgentUDID").value_or(""), "fresh");
}

TEST(Keychain, ConcurrentFirstAddsLeaveExactlyOneWinner) {
    TempDir dir;
    Keychain keychain(dir.str() + "/keychain");
    std::atomic<int> successes{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            if (keychain.addGenericPassword("s", "a", "v" + std::to_string(i)) == Keychain::Status::Success)
                ++successes;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(successes.load(), 1);
    EXPECT_TRUE(keychain.copyGenericPassword("s", "a"));
}

TEST(AdvertisingIdentifier, ZeroUuidUntilSet) {
    auto& id = zmplatform::AdvertisingIdentifier::shared();
    EXPECT_EQ(id.uuidString(), "00000000-0000-0000-0000-000000000000");
    id.set("");
    EXPECT_EQ(id.uuidString(), "");
    id.reset();
    EXPECT_EQ(id.uuidString(), zmplatform::AdvertisingIdentifier::kZero);
}
