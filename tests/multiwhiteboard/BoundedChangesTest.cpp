// The bounded list of own whiteboard changes: the oldest go once too many are kept or their
// bytes pass the bound, the newest always stays, and the bytes follow every removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multiwhiteboard/BoundedChanges.h"

using multiwhiteboard::BoundedChanges;

namespace {

TEST(BoundedChanges, TheOldestGoByCountOrBytesAndTheNewestStays) {
    struct Push {
        std::string item;
        size_t bytes;
    };
    const struct Case {
        const char* what;
        size_t mostCount, mostBytes;
        std::vector<Push> pushes;
        std::vector<std::string> kept;
        size_t bytes;
        size_t dropped;  // by all pushes
    } cases[] = {
        {"within both bounds", 3, 100, {{"a", 10}, {"b", 20}, {"c", 30}}, {"a", "b", "c"}, 60, 0},
        {"one too many", 3, 100, {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}}, {"b", "c", "d"}, 3, 1},
        {"bytes over the bound", 100, 50, {{"a", 20}, {"b", 20}, {"c", 20}}, {"b", "c"}, 40, 1},
        {"bytes exactly at the bound", 100, 60, {{"a", 20}, {"b", 20}, {"c", 20}}, {"a", "b", "c"}, 60, 0},
        {"a large change pushes out many", 100, 50, {{"a", 5}, {"b", 5}, {"c", 5}, {"d", 45}}, {"c", "d"}, 50, 2},
        {"larger than the bound alone", 100, 50, {{"a", 5}, {"big", 80}}, {"big"}, 80, 1},
        {"and the next one pushes it out", 100, 50, {{"a", 5}, {"big", 80}, {"b", 5}}, {"b"}, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoundedChanges<std::string> list(c.mostCount, c.mostBytes);
        size_t dropped = 0;
        for (const Push& p : c.pushes) dropped += list.Push(p.item, p.bytes);
        EXPECT_EQ(list.Items(), c.kept);
        EXPECT_EQ(list.Size(), c.kept.size());
        EXPECT_EQ(list.Bytes(), c.bytes);
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(list.Front(), c.kept.front());
    }
}

// A flood of large changes (a server that never answers) stays within the bound, and what is
// taken off or cleared gives its bytes back.
TEST(BoundedChanges, AFloodOfLargeChangesStaysWithinTheBound) {
    constexpr size_t kMostBytes = 4u << 20;
    BoundedChanges<std::string> list(65536, kMostBytes);
    const std::string big(300000, 'x');
    for (int i = 0; i < 200; i++) {
        list.Push(big + std::to_string(i), big.size());
        ASSERT_LE(list.Bytes(), kMostBytes);
    }
    EXPECT_EQ(list.Size(), kMostBytes / big.size());
    EXPECT_EQ(list.Items().back(), big + "199");
    list.PopFront();
    EXPECT_EQ(list.Bytes(), (kMostBytes / big.size() - 1) * big.size());
    list.Clear();
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.Bytes(), 0u);
    list.Push("a", 1);
    EXPECT_EQ(list.Bytes(), 1u);
}

}  // namespace
