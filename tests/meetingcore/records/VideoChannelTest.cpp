#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "meetingcore/records/VideoChannel.h"

namespace {

VideoChannel Channel(uint8_t id, uint8_t state, uint8_t recv = 0, const char* name = "cam") {
    VideoChannel ch;
    ch.bID = id;
    ch.bState = state;
    ch.bRecvVideo = recv;
    ch.nCapDevIndex = 100 + id;
    ch.strName = name;
    return ch;
}

struct RecordingWriter : IUserVideoStateWriter {
    std::vector<std::tuple<uint32_t, uint8_t, uint8_t>> writes;
    void WriteUserVideoState(uint32_t user, uint8_t id, uint8_t state) override { writes.emplace_back(user, id, state); }
};

class VideoChannelManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        mgr.AddChannel(Channel(1, 2, 1, "front"));
        mgr.AddChannel(Channel(2, 1, 0, "rear"));
        mgr.AddChannel(Channel(5, 0, 0, "usb"));
    }
    void TearDown() override { CVideoChannelManager::SetStateWriter(nullptr); }
    CVideoChannelManager mgr;
};

}  // namespace

TEST_F(VideoChannelManagerTest, LookupsAnswerForKnownAndUnknownIds) {
    EXPECT_EQ(mgr.GetChannelCount(), 3u);
    EXPECT_EQ(mgr.GetChannelState(1), 2);
    EXPECT_EQ(mgr.GetChannelState(2), 1);
    EXPECT_EQ(mgr.GetChannelState(5), 0);
    EXPECT_TRUE(mgr.IsRecvVideo(1));
    EXPECT_FALSE(mgr.IsRecvVideo(2));
    EXPECT_TRUE(mgr.IsRecvVideo());
    EXPECT_TRUE(mgr.HasStateDone());
    EXPECT_TRUE(mgr.HasStateWaiting());

    VideoChannel got;
    ASSERT_TRUE(mgr.GetChannel(2, got));
    EXPECT_EQ(got.strName, "rear");
    EXPECT_EQ(got.nCapDevIndex, 102);

    // An id never added: a clear "no" from every operation, and nothing created.
    for (uint8_t unknown : {uint8_t(0), uint8_t(3), uint8_t(255)}) {
        VideoChannel untouched = Channel(77, 1, 1, "keep");
        EXPECT_EQ(mgr.GetChannelState(unknown), 255);
        EXPECT_FALSE(mgr.IsRecvVideo(unknown));
        EXPECT_FALSE(mgr.GetChannel(unknown, untouched));
        EXPECT_EQ(untouched.bID, 77);
        EXPECT_EQ(untouched.strName, "keep");
        EXPECT_FALSE(mgr.SetChannelState(unknown, 2));
        EXPECT_FALSE(mgr.SetChannelDevIndex(unknown, 9));
        EXPECT_FALSE(mgr.ModifyChannel(unknown, Channel(unknown, 2)));
        EXPECT_FALSE(mgr.RemoveChannel(unknown));
    }
    EXPECT_EQ(mgr.GetChannelCount(), 3u);
}

TEST_F(VideoChannelManagerTest, ModificationsChangeOnlyTheNamedChannel) {
    ASSERT_TRUE(mgr.SetChannelState(5, 2));
    ASSERT_TRUE(mgr.SetChannelDevIndex(5, -3));
    VideoChannel got;
    ASSERT_TRUE(mgr.GetChannel(5, got));
    EXPECT_EQ(got.bState, 2);
    EXPECT_EQ(got.nCapDevIndex, -3);
    EXPECT_EQ(mgr.GetChannelState(1), 2);

    // Adding an existing id overwrites every field, both texts included.
    VideoChannel again = Channel(1, 0, 0, "renamed");
    again.strExtName = "second";
    mgr.AddChannel(again);
    ASSERT_TRUE(mgr.GetChannel(1, got));
    EXPECT_EQ(got.strName, "renamed");
    EXPECT_EQ(got.strExtName, "second");
    EXPECT_EQ(got.bState, 0);
    EXPECT_EQ(mgr.GetChannelCount(), 3u);

    ASSERT_TRUE(mgr.RemoveChannel(2));
    EXPECT_FALSE(mgr.HasStateWaiting());
    EXPECT_EQ(mgr.GetChannelCount(), 2u);
    mgr.Clear();
    EXPECT_EQ(mgr.GetChannelCount(), 0u);
    EXPECT_FALSE(mgr.HasStateDone());
    EXPECT_FALSE(mgr.IsRecvVideo());
}

TEST_F(VideoChannelManagerTest, ModifyKeepsTheKeyButStoresTheNewIdByte) {
    ASSERT_TRUE(mgr.ModifyChannel(2, Channel(9, 2, 1, "moved")));
    EXPECT_EQ(mgr.GetChannelState(9), 255);
    VideoChannel got;
    ASSERT_TRUE(mgr.GetChannel(2, got));
    EXPECT_EQ(got.bID, 9);
    EXPECT_EQ(got.strName, "moved");
    EXPECT_EQ(mgr.GetChannelMap().count(2), 1u);
}

TEST_F(VideoChannelManagerTest, ClearStateDoneReportsOnlyOpenChannelsAndKeepsLocalStates) {
    RecordingWriter writer;
    CVideoChannelManager::SetStateWriter(&writer);
    mgr.AddChannel(Channel(8, 2));
    mgr.ClearStateDone(42);
    ASSERT_EQ(writer.writes.size(), 2u);
    EXPECT_EQ(writer.writes[0], std::make_tuple(42u, uint8_t(1), uint8_t(0)));
    EXPECT_EQ(writer.writes[1], std::make_tuple(42u, uint8_t(8), uint8_t(0)));
    EXPECT_EQ(mgr.GetChannelState(1), 2);
    EXPECT_EQ(mgr.GetChannelState(8), 2);

    // Without a writer nothing is sent and nothing breaks.
    CVideoChannelManager::SetStateWriter(nullptr);
    mgr.ClearStateDone(42);
    EXPECT_EQ(writer.writes.size(), 2u);
}

TEST(VideoChannelManager, CopiesAreIndependent) {
    CVideoChannelManager a;
    EXPECT_EQ(a.GetCurVirtualDev(), -1);
    a.SetCurVirtualDev(2);
    a.AddChannel(Channel(1, 2));
    CVideoChannelManager b = a;
    b.SetChannelState(1, 0);
    b.GetChannelMap().clear();
    EXPECT_EQ(b.GetCurVirtualDev(), 2);
    EXPECT_EQ(a.GetChannelState(1), 2);
    EXPECT_EQ(a.GetChannelCount(), 1u);
}
