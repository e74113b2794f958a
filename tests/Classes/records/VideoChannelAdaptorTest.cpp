// The participant's video-channel adaptor: what it answers over a manager, that it owns and frees
// the copies the user converter hands it, and that without a manager it touches nothing.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Classes/records/RecordConverters.h"

namespace {

VideoChannel Channel(uint8_t id, uint8_t state, const char* name, uint8_t recv = 0) {
    VideoChannel channel;
    channel.bID = id;
    channel.bState = state;
    channel.strName = name;
    channel.strExtName = std::string("ext-") + name;
    channel.nCapDevIndex = 10 + id;
    channel.nOperation = 20 + id;
    channel.bHasVideo = 1;
    channel.bRecvVideo = recv;
    return channel;
}

// A manager with channel 1 (waiting), 2 (done, received) and 3 (done).
CVideoChannelManager* ThreeChannels() {
    auto* manager = new CVideoChannelManager();
    manager->AddChannel(Channel(1, 1, "one"));
    manager->AddChannel(Channel(2, 2, "two", 1));
    manager->AddChannel(Channel(3, 2, "three"));
    return manager;
}

// Counts its own deletions.
class CountedManager : public CVideoChannelManager {
public:
    explicit CountedManager(int* deaths) : m_deaths(deaths) {}
    ~CountedManager() override { ++*m_deaths; }

private:
    int* m_deaths;
};

// Records what ClearStateDone reports, and is the writer while it lives.
class RecordingWriter : public IUserVideoStateWriter {
public:
    RecordingWriter() { CVideoChannelManager::SetStateWriter(this); }
    ~RecordingWriter() { CVideoChannelManager::SetStateWriter(nullptr); }
    void WriteUserVideoState(uint32_t user, uint8_t channel, uint8_t state) override {
        written.emplace_back(user, channel, state);
    }
    std::vector<std::tuple<uint32_t, uint8_t, uint8_t>> written;
};

TEST(VideoChannelAdaptorTest, OperationsOverAManager) {
    struct Case {
        const char* name;
        std::function<void(VideoChannelMgrAdaptor&)> check;
    };
    const Case cases[] = {
        {"states, with 255 for a missing id",
         [](VideoChannelMgrAdaptor& a) {
             EXPECT_EQ(a.getChannelState(1), 1);
             EXPECT_EQ(a.getChannelState(2), 2);
             EXPECT_EQ(a.getChannelState(9), 255);
             EXPECT_TRUE(a.hasStateDone());
             EXPECT_TRUE(a.hasStateWaiting());
             EXPECT_TRUE(a.setChannelState(1, 2));
             EXPECT_FALSE(a.hasStateWaiting());
             EXPECT_FALSE(a.setChannelState(9, 2));
             EXPECT_EQ(a.getChannelCount(), 3u);
         }},
        {"receive flags",
         [](VideoChannelMgrAdaptor& a) {
             EXPECT_TRUE(a.isRecvVideo(2));
             EXPECT_FALSE(a.isRecvVideo(1));
             EXPECT_FALSE(a.isRecvVideo(9));
             EXPECT_TRUE(a.isRecvVideo());
             a.rmvChannel(2);
             EXPECT_FALSE(a.isRecvVideo());
             EXPECT_EQ(a.getChannelCount(), 2u);
         }},
        {"adding over an existing id replaces the channel, name included",
         [](VideoChannelMgrAdaptor& a) {
             VideoChannelObj record;
             record.bID = 2;
             record.bState = 1;
             record.strName = "renamed";
             a.addChannel(&record);
             a.addChannel(nullptr);
             EXPECT_EQ(a.getChannelCount(), 3u);
             VideoChannel stored;
             ASSERT_TRUE(a.videoChannelManager()->GetChannel(2, stored));
             EXPECT_EQ(stored.strName, "renamed");
             EXPECT_EQ(stored.strExtName, "");  // both texts replaced
             EXPECT_EQ(stored.bState, 1);
             EXPECT_EQ(stored.nCapDevIndex, 0);
         }},
        {"reading a missing id zeroes the numbers and keeps the name",
         [](VideoChannelMgrAdaptor& a) {
             VideoChannelObj record;
             record.nCapDevIndex = record.nOperation = 5;
             record.bID = record.bState = record.bHasVideo = record.bRecvVideo = 5;
             record.strName = "mine";
             EXPECT_FALSE(a.getChannel(9, &record));
             EXPECT_EQ(std::make_tuple(record.nCapDevIndex, record.nOperation, record.bID, record.bState,
                                       record.bHasVideo, record.bRecvVideo),
                       std::make_tuple(0, 0, uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0)));
             EXPECT_EQ(record.strName, "mine");
             EXPECT_TRUE(a.getChannel(3, &record));
             EXPECT_EQ(record.strName, "three");
             EXPECT_EQ(record.nCapDevIndex, 13);
             EXPECT_FALSE(a.getChannel(3, nullptr));
         }},
        {"modifying keeps the key and needs a channel and a record",
         [](VideoChannelMgrAdaptor& a) {
             VideoChannelObj record;
             record.bID = 7;
             record.strName = "moved";
             EXPECT_TRUE(a.motifyChannel(3, &record));
             VideoChannel stored;
             ASSERT_TRUE(a.videoChannelManager()->GetChannel(3, stored));
             EXPECT_EQ(stored.strName, "moved");
             EXPECT_EQ(a.getChannelState(7), 255);
             EXPECT_FALSE(a.motifyChannel(9, &record));
             EXPECT_FALSE(a.motifyChannel(1, nullptr));
             ASSERT_TRUE(a.videoChannelManager()->GetChannel(1, stored));
             EXPECT_EQ(stored.strName, "one");
         }},
        {"device index, virtual device, clear",
         [](VideoChannelMgrAdaptor& a) {
             EXPECT_TRUE(a.setChannelDevIndex(1, 42));
             EXPECT_FALSE(a.setChannelDevIndex(9, 42));
             VideoChannelObj record;
             a.getChannel(1, &record);
             EXPECT_EQ(record.nCapDevIndex, 42);
             EXPECT_EQ(a.getCurVirtualDev(), -1);
             a.setCurVirtualDev(4);
             EXPECT_EQ(a.getCurVirtualDev(), 4);
             a.operateAllChannel(3);
             EXPECT_EQ(a.getChannelCount(), 3u);
             a.clear();
             EXPECT_EQ(a.getChannelCount(), 0u);
             EXPECT_FALSE(a.hasVideo());
             auto map = a.getChannelMap();
             ASSERT_NE(map, nullptr);
             EXPECT_TRUE(map->empty());
         }},
        {"the channel map is a new copy",
         [](VideoChannelMgrAdaptor& a) {
             auto map = a.getChannelMap();
             ASSERT_NE(map, nullptr);
             ASSERT_EQ(map->size(), 3u);
             EXPECT_EQ(map->at(2)->strName, "two");
             map->at(2)->strName = "changed";
             EXPECT_EQ(a.getChannelMap()->at(2)->strName, "two");
             EXPECT_TRUE(a.hasVideo());
         }},
        {"clearing the done channels reports state 0 for each and keeps the map",
         [](VideoChannelMgrAdaptor& a) {
             RecordingWriter writer;
             a.clearStateDone(0x100000007ull);
             using W = std::tuple<uint32_t, uint8_t, uint8_t>;
             EXPECT_EQ(writer.written, (std::vector<W>{W(7, 2, 0), W(7, 3, 0)}));
             EXPECT_EQ(a.getChannelState(2), 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoChannelMgrAdaptor adaptor;
        adaptor.setVideoChannelManager(ThreeChannels());
        c.check(adaptor);
    }
}

TEST(VideoChannelAdaptorTest, WithoutAManagerNothingIsTouched) {
    VideoChannelMgrAdaptor adaptor;
    RecordingWriter writer;
    VideoChannelObj record;
    record.bID = 1;
    record.nCapDevIndex = 5;
    record.strName = "kept";
    adaptor.addChannel(&record);
    adaptor.rmvChannel(1);
    adaptor.clear();
    adaptor.clearStateDone(7);
    adaptor.setCurVirtualDev(3);
    EXPECT_FALSE(adaptor.motifyChannel(1, &record));
    EXPECT_FALSE(adaptor.getChannel(1, &record));
    EXPECT_EQ(record.nCapDevIndex, 5);  // a record is not even zeroed
    EXPECT_FALSE(adaptor.setChannelState(1, 2));
    EXPECT_FALSE(adaptor.setChannelDevIndex(1, 2));
    EXPECT_FALSE(adaptor.isRecvVideo(1));
    EXPECT_FALSE(adaptor.isRecvVideo());
    EXPECT_FALSE(adaptor.hasStateDone());
    EXPECT_FALSE(adaptor.hasStateWaiting());
    EXPECT_FALSE(adaptor.hasVideo());
    EXPECT_EQ(adaptor.getChannelState(1), 255);
    EXPECT_EQ(adaptor.getChannelCount(), 0u);
    EXPECT_EQ(adaptor.getCurVirtualDev(), -1);
    EXPECT_EQ(adaptor.getChannelMap(), nullptr);
    EXPECT_EQ(adaptor.videoChannelManager(), nullptr);
    EXPECT_TRUE(writer.written.empty());
}

TEST(VideoChannelAdaptorTest, OwnsOneManagerAndFreesTheOneItReplaces) {
    int deaths = 0;
    {
        VideoChannelMgrAdaptor adaptor;
        auto* first = new CountedManager(&deaths);
        adaptor.setVideoChannelManager(first);
        adaptor.setVideoChannelManager(first);  // the same one is kept, not freed
        EXPECT_EQ(deaths, 0);
        adaptor.setVideoChannelManager(new CountedManager(&deaths));
        EXPECT_EQ(deaths, 1);
    }
    EXPECT_EQ(deaths, 2);  // the adaptor frees the one it holds
}

TEST(VideoChannelAdaptorTest, EachUserConversionHandsTheRecordANewCopy) {
    RoomUserInfo user;
    user.dwUserID = 5;
    user.vclMgr.AddChannel(Channel(1, 2, "cam"));
    user.vclMgr.SetCurVirtualDev(6);
    user.nDefVideoDevID = 3;

    int deaths = 0;
    RoomUserInfoObj record;
    EXPECT_EQ(record.vclMgr->videoChannelManager(), nullptr);
    record.vclMgr->setVideoChannelManager(new CountedManager(&deaths));
    const VideoChannelMgrAdaptor* adaptor = record.vclMgr.get();

    ASSERT_TRUE(ConvertRoomUserInfoToObj(user, &record));
    EXPECT_EQ(deaths, 1);  // the manager held before is freed
    EXPECT_EQ(record.vclMgr.get(), adaptor);  // the record keeps its adaptor
    const CVideoChannelManager* copy = record.vclMgr->videoChannelManager();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &user.vclMgr);
    VideoChannel stored;
    ASSERT_TRUE(copy->GetChannel(1, stored));
    EXPECT_EQ(stored.strExtName, "ext-cam");  // both texts copied
    EXPECT_EQ(record.vclMgr->getCurVirtualDev(), 6);

    user.vclMgr.Clear();  // the copy answers the state at conversion
    EXPECT_EQ(record.vclMgr->getChannelCount(), 1u);

    ASSERT_TRUE(ConvertRoomUserInfoToObj(user, &record));
    EXPECT_EQ(record.vclMgr->getChannelCount(), 0u);

    // Written back: the adaptor's channels replace the user's, the default device stays.
    record.vclMgr->setCurVirtualDev(8);
    VideoChannelObj added;
    added.bID = 4;
    added.strName = "new";
    record.vclMgr->addChannel(&added);
    RoomUserInfo target;
    target.nDefVideoDevID = 11;
    target.vclMgr.AddChannel(Channel(9, 1, "old"));
    record.nDefVideoDevID = 1;
    ASSERT_TRUE(ConvertObjToRoomUserInfo(&record, target));
    EXPECT_EQ(target.nDefVideoDevID, 11);
    EXPECT_EQ(target.vclMgr.GetCurVirtualDev(), 8);
    EXPECT_EQ(target.vclMgr.GetChannelCount(), 1u);
    EXPECT_EQ(target.vclMgr.GetChannelState(9), 255);
    EXPECT_TRUE(target.vclMgr.GetChannel(4, stored));

    // A record never filled from the core leaves the user's channels as they are.
    RoomUserInfoObj screenMade;
    ASSERT_TRUE(ConvertObjToRoomUserInfo(&screenMade, target));
    EXPECT_EQ(target.vclMgr.GetChannelCount(), 1u);
    EXPECT_EQ(target.vclMgr.GetCurVirtualDev(), 8);
}

TEST(VideoChannelAdaptorTest, ChannelMapsAndRecordDictionaries) {
    CVideoChannelManager::ChannelMap core;
    core[1] = Channel(1, 2, "one");
    core[2] = Channel(2, 1, "two");
    VideoChannelObjMap records;
    auto other = std::make_shared<VideoChannelObj>();
    other->strName = "other";
    records[7] = other;
    records[1] = std::make_shared<VideoChannelObj>();
    ASSERT_TRUE(ConvertVideoChannelMapToDictionary(core, &records));
    ASSERT_EQ(records.size(), 3u);  // entries of other ids stay
    EXPECT_EQ(records[1]->strName, "one");
    EXPECT_EQ(records[7], other);

    records[0x100000005LL] = std::make_shared<VideoChannelObj>();
    records[0x100000005LL]->strName = "five";
    records[8] = nullptr;
    ASSERT_TRUE(ConvertDictionaryToVideoChannelMap(&records, core));
    ASSERT_EQ(core.size(), 4u);  // 1, 2, 5, 7: the empty entry is skipped
    EXPECT_EQ(core.at(5).strName, "five");
    EXPECT_EQ(core.at(1).strExtName, "");  // the second text starts empty
    EXPECT_EQ(core.count(8), 0u);

    const VideoChannelObjMap empty;
    ASSERT_TRUE(ConvertDictionaryToVideoChannelMap(&empty, core));
    EXPECT_TRUE(core.empty());
    core[1] = Channel(1, 2, "one");
    EXPECT_FALSE(ConvertDictionaryToVideoChannelMap(nullptr, core));
    EXPECT_EQ(core.size(), 1u);
    EXPECT_FALSE(ConvertVideoChannelMapToDictionary(core, nullptr));
}

}  // namespace
