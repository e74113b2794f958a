// The sender and receiver managers: the loss summary folded from the entries' QoS clients,
// the look-ups by key and by stream id, the data sinks, and what an erased entry no longer sees.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MediaTestSupport.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/MediaManagers.h"

namespace {

using namespace wmultiavmp;
using avqos_transfer::AVQosState;

// A sending QoS client that reports a chosen loss rate.
class LossClientS : public avqos_transfer::IAVQosClientS {
public:
    explicit LossClientS(uint32_t loss) : m_loss(loss) {}
    int32_t SetCallback(avqos_transfer::IAVQosMsgCallback*, avqos_transfer::IAVQosStateCallback*) override {
        return 0;
    }
    int32_t WriteAudioSample(const uint8_t*, uint32_t, uint32_t) override { return 0; }
    int32_t WriteVideoSample(const uint8_t*, uint32_t, bool) override { return 0; }
    int32_t WriteQosData(const uint8_t*, uint32_t, const char*, const char*) override { return 0; }
    int32_t GetQosState(AVQosState* s) override {
        s->dwLossRate = m_loss;
        return 0;
    }
    int32_t SetFEC(bool, int, int) override { return 0; }
    uint32_t GetStmID() override { return 0; }
    void SetStmID(uint32_t) override {}
    void SetNackParam(bool) override {}
    uint8_t GetMediaType() override { return 0; }
    uint32_t GetSendBitrate() override { return 0; }
    bool SendCfgMsg(const avqos_transfer::AVQosCfgMsg*) override { return true; }
    bool SendEncoderInfoMsg(const avqos_transfer::AVQosEncoderInfoMsg*) override { return true; }
    void SetStreamText(const char*) override {}
    void GetFecParam(int* k, int* r) override { *k = *r = 0; }
    void SetPeerText(const char*) override {}
    void ReportQosInfo(uint32_t*, uint32_t*, uint32_t*) override {}

private:
    uint32_t m_loss;
};

class LossClientR : public avqos_transfer::IAVQosClientR {
public:
    explicit LossClientR(uint32_t loss) : m_loss(loss) {}
    int32_t SetCallback(avqos_transfer::IAVQosMsgCallback*, avqos_transfer::IAVQosSampleCallback*) override {
        return 0;
    }
    int32_t WriteDataUnit(const uint8_t*, uint32_t) override { return 0; }
    int32_t WriteQosData(const uint8_t*, uint32_t) override { return 0; }
    int32_t GetQosState(AVQosState* s) override {
        s->dwLossRate = m_loss;
        return 0;
    }
    int32_t GetProperty(int*, char*, int, char*, int) override { return 0; }
    int32_t SetVideoWndSize(uint16_t, uint16_t) override { return 0; }
    uint32_t GetStmID() override { return 0; }
    void SetStmID(uint32_t) override {}
    void SetNackParam(bool) override {}
    void ProcessReverseTimestamp(uint32_t, uint32_t, const char*, uint32_t) override {}
    void OnReverseForceEncodeVideoKeyframe() override {}
    void OnReverseEncChanged(bool) override {}
    void SetStreamText(const char*) override {}
    void ReportQosInfo(uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*) override {}

private:
    uint32_t m_loss;
};

// Entries whose QoS client (made at an accepted login) reports the loss rate given; they count
// their destruction.
class LossSender : public CMediaSender {
public:
    LossSender(uint8_t type, const std::string& id, uint32_t loss, std::atomic<int>* destroyed = nullptr)
        : CMediaSender(SESSIONTYPE_1), m_loss(loss), m_destroyed(destroyed) {
        m_mediaType = type;
        m_mediaId = id;
    }
    ~LossSender() override {
        Stop();
        if (m_destroyed) ++*m_destroyed;
    }

protected:
    avqos_transfer::IAVQosClientS* CreateQosClient() override { return new LossClientS(m_loss); }
    void DestroyQosClient(avqos_transfer::IAVQosClientS* c) override { delete static_cast<LossClientS*>(c); }

private:
    uint32_t m_loss;
    std::atomic<int>* m_destroyed;
};

class LossReceiver : public CMediaReceiver {
public:
    LossReceiver(const std::string& user, uint8_t type, const std::string& id, uint32_t loss,
                 std::atomic<int>* destroyed = nullptr)
        : CMediaReceiver(SESSIONTYPE_1), m_loss(loss), m_destroyed(destroyed) {
        m_srcUserId = user;
        m_mediaType = type;
        m_mediaId = id;
    }
    ~LossReceiver() override {
        Stop();
        if (m_destroyed) ++*m_destroyed;
    }

protected:
    avqos_transfer::IAVQosClientR* CreateQosClient(bool) override { return new LossClientR(m_loss); }
    void DestroyQosClient(avqos_transfer::IAVQosClientR* c) override { delete static_cast<LossClientR*>(c); }

private:
    uint32_t m_loss;
    std::atomic<int>* m_destroyed;
};

// A source object that counts its references.
class CountedSource : public IUnknown {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    std::atomic<int> refs{1};
};

constexpr int32_t kUntouched = 0x5A5A5A5A;

MULTIAV_QOSSTATE Untouched() {
    MULTIAV_QOSSTATE s;
    s.nUpMaxLostRate = s.nUpMinLostRate = s.nUpAvgLostRate = kUntouched;
    s.nDownMaxLostRate = s.nDownMinLostRate = s.nDownAvgLostRate = kUntouched;
    return s;
}

class MediaManagersTest : public ::testing::Test {
protected:
    void SetUp() override { global.m_pConfigCenter = nullptr; }
    CGlobalInterface global;
};

TEST_F(MediaManagersTest, LossSummaryFoldsTheEntriesWithAQosClient) {
    struct Case {
        const char* name;
        std::vector<uint32_t> losses;  // entries with a QoS client
        int withoutClient;             // entries added before them without one
        int32_t max, min, avg;
    };
    const Case cases[] = {
        {"three", {5, 0, 10}, 0, 10, 0, 5},
        {"one", {7}, 0, 7, 7, 7},
        {"truncated average", {1, 2}, 0, 2, 1, 1},
        {"entries without a client are skipped", {9, 3}, 2, 9, 3, 6},
        {"only entries without a client", {}, 3, kUntouched, kUntouched, 0},
        {"none", {}, 0, kUntouched, kUntouched, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMediaSenderManager senders;
        CMediaReceiverManager receivers;
        int n = 0;
        for (int i = 0; i < c.withoutClient; ++i, ++n) {
            senders.AddMediaSender(new LossSender(MEDIA_TYPE_VIDEO, std::to_string(n), 50));
            receivers.AddMediaReceiver(new LossReceiver("u", MEDIA_TYPE_VIDEO, std::to_string(n), 50));
        }
        for (uint32_t loss : c.losses) {
            auto* s = new LossSender(MEDIA_TYPE_VIDEO, std::to_string(n), loss);
            s->OnLoginResult(true);
            senders.AddMediaSender(s);
            auto* r = new LossReceiver("u", MEDIA_TYPE_VIDEO, std::to_string(n), loss);
            r->SetGlobalInterface(&global);
            r->OnLoginResult(true);
            receivers.AddMediaReceiver(r);
            ++n;
        }
        MULTIAV_QOSSTATE state = Untouched();
        // The average field is added to: the caller zeroes it (here only it, to see the rest).
        state.nUpAvgLostRate = state.nDownAvgLostRate = 0;
        senders.GetQosState(&state);
        EXPECT_EQ(c.max, state.nUpMaxLostRate);
        EXPECT_EQ(c.min, state.nUpMinLostRate);
        EXPECT_EQ(c.avg, state.nUpAvgLostRate);
        EXPECT_EQ(kUntouched, state.nDownMaxLostRate) << "the sender manager writes the upload half only";
        receivers.GetQosState(&state);
        EXPECT_EQ(c.max, state.nDownMaxLostRate);
        EXPECT_EQ(c.min, state.nDownMinLostRate);
        EXPECT_EQ(c.avg, state.nDownAvgLostRate);
    }
}

TEST_F(MediaManagersTest, RatesCompareAsUnsignedNumbers) {
    // A rate above 2^31 is the largest, not a negative smallest.
    CMediaReceiverManager receivers;
    for (uint32_t loss : {3u, 0x80000001u}) {
        auto* r = new LossReceiver("u", MEDIA_TYPE_AUDIO, std::to_string(loss), loss);
        r->SetGlobalInterface(&global);
        r->OnLoginResult(true);
        receivers.AddMediaReceiver(r);
    }
    MULTIAV_QOSSTATE state{};
    receivers.GetQosState(&state);
    EXPECT_EQ(static_cast<int32_t>(0x80000001u), state.nDownMaxLostRate);
    EXPECT_EQ(3, state.nDownMinLostRate);
}

TEST_F(MediaManagersTest, ReceiversAreFoundByExactKeyAndByStreamId) {
    CMediaReceiverManager receivers;
    auto* withStream = new LossReceiver("501", MEDIA_TYPE_VIDEO, "1", 0);
    ASSERT_TRUE(withStream->SetStreamServerInfo("s-9", "t", "c", "TCP:127.0.0.1:1", false));
    auto* firstEmpty = new LossReceiver("501", MEDIA_TYPE_AUDIO, "0", 0);
    auto* secondEmpty = new LossReceiver("502", MEDIA_TYPE_AUDIO, "0", 0);
    receivers.AddMediaReceiver(withStream);
    receivers.AddMediaReceiver(firstEmpty);
    receivers.AddMediaReceiver(secondEmpty);

    EXPECT_EQ(firstEmpty, receivers.FindMediaReceiverByStreamId(""));
    EXPECT_EQ(withStream, receivers.FindMediaReceiverByStreamId("s-9"));
    EXPECT_EQ(nullptr, receivers.FindMediaReceiverByStreamId("S-9"));
    EXPECT_EQ(secondEmpty, receivers.FindMediaReceiver("502", MEDIA_TYPE_AUDIO, "0"));
    EXPECT_EQ(nullptr, receivers.FindMediaReceiver("50", MEDIA_TYPE_AUDIO, "0")) << "lengths must match";
    EXPECT_EQ(nullptr, receivers.FindMediaReceiver("501", MEDIA_TYPE_VIDEO, "0"));

    // A sink goes to the receiver of the key only; a key that matches nothing changes nothing.
    mediatest::DataSinkFake sink, other;
    receivers.SetDataSink("501", MEDIA_TYPE_AUDIO, "0", &sink, 5);
    receivers.SetDataSink("503", MEDIA_TYPE_AUDIO, "0", &other, 6);
    const uint8_t unit[] = {1, 2, 3};
    for (CMediaReceiver* r : {static_cast<CMediaReceiver*>(withStream), static_cast<CMediaReceiver*>(firstEmpty),
                              static_cast<CMediaReceiver*>(secondEmpty)})
        r->OnMediaData(unit, sizeof unit);
    ASSERT_EQ(1u, sink.units.size());
    EXPECT_EQ(5u, sink.units[0].userData);
    EXPECT_TRUE(other.units.empty());

    EXPECT_EQ(firstEmpty, receivers.FindAndEraseMediaReceiver("501", MEDIA_TYPE_AUDIO, "0"));
    EXPECT_EQ(secondEmpty, receivers.FindMediaReceiverByStreamId(""));
    EXPECT_EQ(nullptr, receivers.FindAndEraseMediaReceiver("501", MEDIA_TYPE_AUDIO, "0"));
    CMediaReceiverManager::DestroyReceiver(firstEmpty);
}

TEST_F(MediaManagersTest, AnErasedSenderIsSeenByNothing) {
    std::atomic<int> destroyed{0};
    CountedSource keptSource, erasedSource;
    auto* kept = new LossSender(MEDIA_TYPE_VIDEO, "1", 4, &destroyed);
    auto* erased = new LossSender(MEDIA_TYPE_AUDIO, "0", 90, &destroyed);
    for (auto [s, src] : {std::pair{kept, &keptSource}, std::pair{erased, &erasedSource}}) {
        src->AddRef();
        s->SetSourceObject(src);
        s->OnLoginResult(true);
    }
    {
        CMediaSenderManager senders;
        senders.AddMediaSender(erased);
        senders.AddMediaSender(kept);
        ASSERT_EQ(erased, senders.FindAndEraseMediaSender(MEDIA_TYPE_AUDIO, "0"));
        EXPECT_EQ(nullptr, senders.FindMediaSender(MEDIA_TYPE_AUDIO, "0"));

        mediatest::DataSinkFake sink;
        senders.SetDataSinkALL(&sink, 1);
        const uint8_t unit[] = {7};
        erased->OnMediaData(unit, sizeof unit);
        EXPECT_TRUE(sink.units.empty()) << "the erased sender got the sink";
        kept->OnMediaData(unit, sizeof unit);
        EXPECT_EQ(1u, sink.units.size());

        MULTIAV_QOSSTATE state{};
        senders.GetQosState(&state);
        EXPECT_EQ(4, state.nUpMaxLostRate) << "the erased sender's 90 was counted";
        EXPECT_EQ(4, state.nUpAvgLostRate);

        senders.SetDataSinkALL(nullptr, 0);
        EXPECT_EQ(1, senders.RemoveAllMediaSender());
        EXPECT_EQ(1, destroyed.load());
        EXPECT_EQ(1, keptSource.refs.load()) << "the removed sender's source was not released";
        EXPECT_EQ(2, erasedSource.refs.load()) << "the erased sender is the caller's";
    }
    EXPECT_EQ(1, destroyed.load()) << "the manager's end destroyed the erased sender";
    CMediaSenderManager::DestroySender(erased);
    EXPECT_EQ(2, destroyed.load());
    EXPECT_EQ(1, erasedSource.refs.load());
}

// A sink that stays inside its first call until released, and notes whether the caller that
// replaced it had already got control back by then.
class HeldSink : public IMediaDataSink {
public:
    void OnMediaData(uint8_t, uint8_t, const uint8_t*, uint32_t, uint32_t, uint64_t) override {
        std::unique_lock<std::mutex> lock(m);
        ++calls;
        inside = true;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
        replacedDuringCall = replaced;
        inside = false;
    }
    std::mutex m;
    std::condition_variable cv;
    int calls = 0;
    bool inside = false, released = false, replaced = false, replacedDuringCall = false;
};

TEST_F(MediaManagersTest, ReplacingASinkWaitsForADeliveryUnderWay) {
    // Once SetDataSink returns, the old sink is no longer called and may be freed: a delivery
    // that was under way on the stream's thread has returned by then.
    for (const bool sender : {false, true}) {
        SCOPED_TRACE(sender ? "sender" : "receiver");
        CMediaSenderManager senders;
        CMediaReceiverManager receivers;
        CMediaSession* entry = nullptr;
        if (sender) {
            auto* s = new LossSender(MEDIA_TYPE_AUDIO, "0", 0);
            senders.AddMediaSender(s);
            entry = s;
        } else {
            auto* r = new LossReceiver("7", MEDIA_TYPE_AUDIO, "0", 0);
            receivers.AddMediaReceiver(r);
            entry = r;
        }
        HeldSink held;
        if (sender) senders.SetDataSinkALL(&held, 1);
        else receivers.SetDataSinkALL(&held, 1);

        const uint8_t unit[] = {1, 2, 3};
        std::thread delivery([&] { entry->OnMediaData(unit, sizeof unit); });
        {
            std::unique_lock<std::mutex> lock(held.m);
            ASSERT_TRUE(held.cv.wait_for(lock, std::chrono::seconds(20), [&] { return held.inside; }));
        }
        std::atomic<bool> done{false};
        std::thread replacer([&] {
            if (sender) senders.SetDataSink(MEDIA_TYPE_AUDIO, "0", nullptr, 0);
            else receivers.SetDataSink("7", MEDIA_TYPE_AUDIO, "0", nullptr, 0);
            std::lock_guard<std::mutex> g(held.m);
            held.replaced = true;
            done = true;
        });
        // The replacement either waits for the call (right) or comes back (wrong) meanwhile.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (!done && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        {
            std::lock_guard<std::mutex> g(held.m);
            held.released = true;
            held.cv.notify_all();
        }
        delivery.join();
        replacer.join();
        EXPECT_FALSE(held.replacedDuringCall) << "SetDataSink came back while the old sink was still being called";
        entry->OnMediaData(unit, sizeof unit);
        EXPECT_EQ(1, held.calls) << "the replaced sink was called again";
    }
}

TEST_F(MediaManagersTest, ManagersDestroyTheirEntriesAtTheEnd) {
    std::atomic<int> destroyed{0};
    {
        CMediaSenderManager senders;
        CMediaReceiverManager receivers;
        senders.AddMediaSender(new LossSender(MEDIA_TYPE_AUDIO, "0", 0, &destroyed));
        receivers.AddMediaReceiver(new LossReceiver("7", MEDIA_TYPE_AUDIO, "0", 0, &destroyed));
        receivers.AddMediaReceiver(new LossReceiver("8", MEDIA_TYPE_AUDIO, "0", 0, &destroyed));
        EXPECT_EQ(1, receivers.RemoveAllMediaReceiver());
        EXPECT_EQ(2, destroyed.load());
        EXPECT_EQ(nullptr, receivers.FindMediaReceiver("7", MEDIA_TYPE_AUDIO, "0"));
    }
    EXPECT_EQ(3, destroyed.load());
}

}  // namespace
