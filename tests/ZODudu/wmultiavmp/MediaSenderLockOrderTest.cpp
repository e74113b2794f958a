// The media sender against a real video processor and a real sending QoS client, both of its
// paths into the processor running at once: the server's QoS payload (an SVC decode ability,
// which the QoS client turns into EnableSvcEncode on the source while the sender holds its QoS
// lock) and the processor's own listener calls (OnEncoderParamChange and the ladder's
// OnBandwidthAdaptationRange, made with the processor's lock held). The sender must not take its
// QoS lock in the listener calls, or the two threads wait for each other; ThreadSanitizer
// reports the inverted order even when the timing spares the run. What the listener was told
// still reaches the QoS client and the congestion controller, on the sender's tick.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "MediaTestSupport.h"
#include "ZODudu/WVideo/VideoProcessor.h"
#include "ZODudu/wmultiavmp/AVAutoAdjustParam.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/MediaSender.h"
#include "framecore/base/WTime.h"
#include "peers/fakecomponents/FakeEncSources.h"
#include "support/FakeConfigCenter.h"

namespace {

using mediatest::Bytes;
using mediatest::Tlv;
using namespace wmultiavmp;

// The camera source as the video device forwards to its processor: the sender's bandwidth and
// SVC calls and the listener go to the real processor; the rest is the recording fake.
class ProcessorSource : public fakeav::FakeVideoEncSource {
public:
    ProcessorSource() : processor(7, nullptr, &ProcessorSource::Drop) {}
    HRESULT EnableSvcEncode(bool enable) override {
        ++svcCalls;
        processor.EnableSvcEncode(enable);
        return S_OK;
    }
    HRESULT SetVideoBitRate(uint32_t bitsPerSecond) override {
        processor.SetVideoBitRate(long(bitsPerSecond));
        return FakeVideoEncSource::SetVideoBitRate(bitsPerSecond);
    }
    HRESULT SetBandwidthAdaptationRangeChangeCallBack(IVideoEncoderChange* listener) override {
        processor.SetBandwidthAdaptationRangeChangeCallBack(listener);
        return S_OK;
    }
    static int Drop(void*, VideoFrame*) { return 0; }

    WVideo::CVideoProcessor processor;
    std::atomic<int> svcCalls{0};
};

// Brings the two threads together once: each waits (a few seconds at most) until the other has
// arrived, so that the sender's thread is inside its QoS lock while the processor's caller is
// inside the processor's lock; then both go on. Later arrivals pass at once.
class Rendezvous {
public:
    void Arrive(int side) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_met) return;
        m_here[side] = true;
        m_cv.notify_all();
        m_cv.wait_for(lock, std::chrono::seconds(5), [this] { return m_here[0] && m_here[1]; });
        m_met = true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_here[2] = {false, false};
    bool m_met = false;
};
Rendezvous* g_rendezvous = nullptr;

// Hands the processor's listener calls to the sender, first meeting the sender's thread.
class MeetingListener : public IVideoEncoderChange {
public:
    explicit MeetingListener(IVideoEncoderChange* target) : m_target(target) {}
    int OnBandwidthAdaptationRange(uint32_t minBitrate, uint32_t maxBitrate, uint32_t curBitrate) override {
        if (g_rendezvous != nullptr) g_rendezvous->Arrive(1);
        return m_target->OnBandwidthAdaptationRange(minBitrate, maxBitrate, curBitrate);
    }
    int OnEncoderParamChange(const Video_Encoder_Param& param) override {
        if (g_rendezvous != nullptr) g_rendezvous->Arrive(1);
        return m_target->OnEncoderParamChange(param);
    }

private:
    IVideoEncoderChange* m_target;
};

// Records the encoder descriptions the sender hands its QoS client.
class RecordingSender : public CMediaSender {
public:
    using CMediaSender::CMediaSender;
    ~RecordingSender() override { Stop(); }
    std::vector<avqos_transfer::AVQosEncoderInfoMsg> Infos() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_infos;
    }

protected:
    // The real client, wrapped so that what it is asked to send is seen.
    class Client : public avqos_transfer::IAVQosClientS {
    public:
        Client(IAVQosClientS* real, RecordingSender* owner) : m_real(real), m_owner(owner) {}
        IAVQosClientS* Real() { return m_real; }
        int32_t SetCallback(avqos_transfer::IAVQosMsgCallback* m, avqos_transfer::IAVQosStateCallback* s) override {
            return m_real->SetCallback(m, s);
        }
        int32_t WriteAudioSample(const uint8_t* d, uint32_t l, uint32_t duration) override {
            return m_real->WriteAudioSample(d, l, duration);
        }
        int32_t WriteVideoSample(const uint8_t* d, uint32_t l, bool key) override {
            return m_real->WriteVideoSample(d, l, key);
        }
        int32_t WriteQosData(const uint8_t* d, uint32_t l, const char* c, const char* s) override {
            if (g_rendezvous != nullptr) g_rendezvous->Arrive(0);
            return m_real->WriteQosData(d, l, c, s);
        }
        int32_t GetQosState(avqos_transfer::AVQosState* state) override { return m_real->GetQosState(state); }
        int32_t SetFEC(bool autoFec, int k, int r) override { return m_real->SetFEC(autoFec, k, r); }
        uint32_t GetStmID() override { return m_real->GetStmID(); }
        void SetStmID(uint32_t id) override { m_real->SetStmID(id); }
        void SetNackParam(bool on) override { m_real->SetNackParam(on); }
        uint8_t GetMediaType() override { return m_real->GetMediaType(); }
        uint32_t GetSendBitrate() override { return m_real->GetSendBitrate(); }
        bool SendCfgMsg(const avqos_transfer::AVQosCfgMsg* c) override { return m_real->SendCfgMsg(c); }
        bool SendEncoderInfoMsg(const avqos_transfer::AVQosEncoderInfoMsg* i) override {
            {
                std::lock_guard<std::mutex> g(m_owner->m_mutex);
                m_owner->m_infos.push_back(*i);
            }
            return m_real->SendEncoderInfoMsg(i);
        }
        void SetStreamText(const char* t) override { m_real->SetStreamText(t); }
        void GetFecParam(int* k, int* r) override { m_real->GetFecParam(k, r); }
        void SetPeerText(const char* t) override { m_real->SetPeerText(t); }
        void ReportQosInfo(uint32_t* a, uint32_t* b, uint32_t* c) override { m_real->ReportQosInfo(a, b, c); }

    private:
        IAVQosClientS* m_real;
        RecordingSender* m_owner;
    };
    avqos_transfer::IAVQosClientS* CreateQosClient() override {
        avqos_transfer::IAVQosClientS* real = CMediaSender::CreateQosClient();
        return real != nullptr ? new Client(real, this) : nullptr;
    }
    void DestroyQosClient(avqos_transfer::IAVQosClientS* client) override {
        auto* wrapper = static_cast<Client*>(client);
        CMediaSender::DestroyQosClient(wrapper->Real());
        delete wrapper;
    }

private:
    std::mutex m_mutex;
    std::vector<avqos_transfer::AVQosEncoderInfoMsg> m_infos;
};

// Ends the process with a message when the threads do not finish: a deadlock cannot be joined.
class Watchdog {
public:
    explicit Watchdog(const char* what) : m_thread([this, what] {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cv.wait_for(lock, std::chrono::seconds(60), [this] { return m_done; })) {
            std::fprintf(stderr, "DEADLOCK: %s did not finish\n", what);
            std::fflush(stderr);
            std::_Exit(3);
        }
    }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::thread m_thread;
};

class MediaSenderLockOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        CAVAutoAdjustParam::InitParam();
        global.m_pSessionManager = &manager;
        global.m_pZbpAv = &zbpAv;
        global.m_pConfigCenter = &config;
        config.bools["avcore.trans.qos.bwadp"] = true;
        config.bools["avcore.trans.qos.bwest"] = true;
        sender = std::make_unique<RecordingSender>(SESSIONTYPE_1);
        sender->SetGlobalInterface(&global);
        sender->SetClientVersion(true);
        sender->m_mediaType = MEDIA_TYPE_VIDEO;
        sender->m_mediaId = "1";
        sender->m_localStmId = 9;
        sender->SetStreamServerInfo("4242", "token", "client", "", true);
        sender->InitVideo(&source);
        ASSERT_TRUE(sender->CreateSession(1, "TCP:127.0.0.1:1", 0, WBASE_NOTIFY{}));
        sender->OnSessionCreated(sender->GetSessionID());
        Bytes reply = Tlv(SS_MSG_SEND_LOGIN_REP, {{SS_TAG_RESULT, {0}}});
        sender->OnSessionData(reply.data(), uint32_t(reply.size()), sender->GetSessionID());
    }
    void TearDown() override {
        sender.reset();
        source.processor.SetBandwidthAdaptationRangeChangeCallBack(nullptr);
        WBASELIB::TestClock::Uninstall();
    }
    // The server's SVC decode ability record, as the QoS client reads it.
    static Bytes SvcAbility(bool support) { return Bytes{0x03, 4, 0, uint8_t(support ? 1 : 0)}; }

    mediatest::SessionManagerFake manager;
    mediatest::ZbpAvFake zbpAv;
    zmtest::FakeConfigCenter config;
    CGlobalInterface global;
    ProcessorSource source;
    std::unique_ptr<RecordingSender> sender;
};

TEST_F(MediaSenderLockOrderTest, QosPayloadsAndTheProcessorsListenerCallsRunAtOnce) {
    ASSERT_TRUE(sender->IsCapturing());
    constexpr int kRounds = 400;
    std::atomic<bool> go{false};
    Rendezvous rendezvous;
    g_rendezvous = &rendezvous;
    MeetingListener listener(sender.get());
    {
        Watchdog watchdog("the QoS payloads and the processor's listener calls");
        // The sender's thread: payloads from the server, and its tick.
        std::thread network([&] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i) {
                const Bytes payload = SvcAbility(i % 2 == 0);
                sender->OnNetQosData(payload.data(), uint32_t(payload.size()));
                sender->SendMsgData();
            }
        });
        // The processor's callers: a listener (re)registration tells the encoder settings, a
        // minimum bit rate tells the ladder's range, both under the processor's lock. The first
        // listener call meets the first payload inside the sender's QoS lock.
        std::thread processor([&] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i) {
                source.processor.SetBandwidthAdaptationRangeChangeCallBack(&listener);
                source.processor.SetVideoMinBitRate(100000 + (i % 2) * 1000);
            }
        });
        go.store(true);
        network.join();
        processor.join();
    }
    g_rendezvous = nullptr;
    source.processor.SetBandwidthAdaptationRangeChangeCallBack(sender.get());
    EXPECT_EQ(kRounds, source.svcCalls.load()) << "every payload reached the processor";
    // What the listener was told reached the QoS client on the sender's tick.
    sender->SendMsgData();
    EXPECT_FALSE(sender->Infos().empty());
}

TEST_F(MediaSenderLockOrderTest, TheListenersNewsReachesTheQosClientOnTheTick) {
    const size_t before = sender->Infos().size();
    Video_Encoder_Param param{};
    param.cTemporalLayerNum = 1;
    param.cSpatialLayerNum = 2;
    param.cQualityLayerNum = 1;
    param.svcInfo.wWidth[0] = 320, param.svcInfo.wHeight[0] = 180, param.svcInfo.dwBitrate[0] = 200000;
    param.svcInfo.wWidth[1] = 640, param.svcInfo.wHeight[1] = 360, param.svcInfo.dwBitrate[1] = 600000;
    Video_Encoder_Param older = param;
    older.svcInfo.dwBitrate[1] = 500000;
    sender->OnEncoderParamChange(older);
    sender->OnEncoderParamChange(param);
    sender->SendMsgData();
    const auto infos = sender->Infos();
    ASSERT_EQ(before + 1, infos.size()) << "only the latest settings are sent, once";
    EXPECT_EQ(800, infos.back().bitrates[1]);
    sender->SendMsgData();
    EXPECT_EQ(before + 1, sender->Infos().size()) << "nothing new, nothing sent";
}

}  // namespace
