// A 2 Mbit/s video stream and an audio stream from a media sender to a media receiver through the
// fake media server on loopback (UDP sessions), 10 s per loss profile on the server's relay, with
// the QoS layer's FEC and NACK on and, as the yardstick, off. Prints per profile the frames
// delivered, the packets restored by FEC and by NACK (counted by the relay), the residual frame
// loss, the p50/p99 delay from production to the receiver, and the ratio of frames delivered.
//
//   bench_media_stream [seconds per profile, default 10] [repetitions, default 3]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/avqostransfer/AVQosManager.h"
#include "ZODudu/wmultiavmp/AVAutoAdjustParam.h"
#include "ZODudu/wmultiavmp/BaseSession.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "ZODudu/wmultiavmp/MediaReceiver.h"
#include "ZODudu/wmultiavmp/MediaSender.h"
#include "peers/fakecomponents/FakeEncSources.h"
#include "peers/mediaserver/MediaServer.h"
#include "support/FakeConfigCenter.h"

namespace {

using namespace wmultiavmp;
using Clock = std::chrono::steady_clock;

constexpr int kVideoFps = 25;
constexpr size_t kVideoFrameBytes = 2000000 / 8 / kVideoFps;  // 2 Mbit/s
constexpr size_t kAudioFrameBytes = 80;                          // 32 kbit/s in 20 ms frames

// A sending QoS client whose FEC stays off whatever the sender asks: the yardstick's sender.
class NoFecClient : public avqos_transfer::IAVQosClientS {
public:
    explicit NoFecClient(avqos_transfer::IAVQosClientS* inner) : m(inner) { m->SetFEC(false, 4, 0); }
    ~NoFecClient() override { AVQosDestroyClientS(m); }
    int32_t SetCallback(avqos_transfer::IAVQosMsgCallback* a, avqos_transfer::IAVQosStateCallback* b) override {
        return m->SetCallback(a, b);
    }
    int32_t WriteAudioSample(const uint8_t* d, uint32_t l, uint32_t ms) override { return m->WriteAudioSample(d, l, ms); }
    int32_t WriteVideoSample(const uint8_t* d, uint32_t l, bool k) override { return m->WriteVideoSample(d, l, k); }
    int32_t WriteQosData(const uint8_t* d, uint32_t l, const char* c, const char* s) override {
        return m->WriteQosData(d, l, c, s);
    }
    int32_t GetQosState(avqos_transfer::AVQosState* s) override { return m->GetQosState(s); }
    int32_t SetFEC(bool, int, int) override { return 0; }
    uint32_t GetStmID() override { return m->GetStmID(); }
    void SetStmID(uint32_t id) override { m->SetStmID(id); }
    void SetNackParam(bool on) override { m->SetNackParam(on); }
    uint8_t GetMediaType() override { return m->GetMediaType(); }
    uint32_t GetSendBitrate() override { return m->GetSendBitrate(); }
    bool SendCfgMsg(const avqos_transfer::AVQosCfgMsg* c) override { return m->SendCfgMsg(c); }
    bool SendEncoderInfoMsg(const avqos_transfer::AVQosEncoderInfoMsg* i) override { return m->SendEncoderInfoMsg(i); }
    void SetStreamText(const char* t) override { m->SetStreamText(t); }
    void GetFecParam(int* k, int* r) override { m->GetFecParam(k, r); }
    void SetPeerText(const char* t) override { m->SetPeerText(t); }
    void ReportQosInfo(uint32_t* a, uint32_t* b, uint32_t* c) override { m->ReportQosInfo(a, b, c); }

private:
    avqos_transfer::IAVQosClientS* m;
};

class BenchSender : public CMediaSender {
public:
    BenchSender(SESSIONTYPE type, bool fec) : CMediaSender(type), m_fec(fec) {}
    ~BenchSender() override { Stop(); }

protected:
    avqos_transfer::IAVQosClientS* CreateQosClient() override {
        avqos_transfer::IAVQosClientS* c = CMediaSender::CreateQosClient();
        return m_fec || c == nullptr ? c : new NoFecClient(c);
    }
    void DestroyQosClient(avqos_transfer::IAVQosClientS* c) override {
        if (m_fec) CMediaSender::DestroyQosClient(c);
        else delete c;
    }

private:
    const bool m_fec;
};

// Frames by their V1 timestamp: when produced, when they reached the receiver.
class Arrivals : public IMediaDataSink {
public:
    void Produced(uint8_t type, uint32_t ts) {
        std::lock_guard<std::mutex> g(m);
        sent[type][ts] = Clock::now();
    }
    void OnMediaData(uint8_t type, uint8_t, const uint8_t* d, uint32_t l, uint32_t, uint64_t) override {
        const auto now = Clock::now();
        if (l < 8) return;
        uint64_t w = 0;
        for (int i = 0; i < 8; ++i) w |= uint64_t(d[i]) << (8 * i);
        const uint32_t ts = type == MEDIA_TYPE_VIDEO ? uint32_t(w >> 32) & ((1u << 27) - 1)
                                                     : uint32_t(w >> 16) & ((1u << 27) - 1);
        std::lock_guard<std::mutex> g(m);
        auto it = sent[type].find(ts);
        if (it == sent[type].end() || got[type].count(ts) != 0) return;
        got[type][ts] = std::chrono::duration<double, std::milli>(now - it->second).count();
    }
    std::mutex m;
    std::map<uint8_t, std::map<uint32_t, Clock::time_point>> sent;
    std::map<uint8_t, std::map<uint32_t, double>> got;
};

struct Profile {
    const char* name;
    zmpeer::MediaServer::Stage stage;
};

struct Result {
    size_t produced = 0, delivered = 0;
    uint32_t lost = 0, byFec = 0, byNack = 0;
    double p50 = 0, p99 = 0;
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

Result Run(const Profile& profile, bool repair, int seconds, uint64_t seed) {
    zmpeer::SessionStack stack;
    zmpeer::MediaServer server(stack, seed);
    zmpeer::SessionEndpoint client(stack, [](const zmpeer::SessionEvent&) {});
    Result result;
    if (!stack.Ok() || !server.Start() || !client.Start()) {
        std::fprintf(stderr, "the session stack did not start\n");
        return result;
    }
    zmtest::FakeConfigCenter config;
    config.bools["avcore.trans.qos.nack"] = repair;
    config.bools["avcore.trans.videoheader.v1"] = true;
    config.bools["avcore.trans.audioheader.v1"] = true;
    CGlobalInterface global;
    global.m_pSessionManager = &client.Manager();
    global.m_pConfigCenter = &config;
    CSessionExecutorCenter::GetInstance().CheckInit(&client.Manager());
    fakeav::FakeVideoEncSource video;
    fakeav::FakeAudioEncSource audio;
    Arrivals arrivals;
    const std::string link = server.AddrLink("UDP");
    std::vector<std::unique_ptr<BenchSender>> senders;
    std::vector<std::unique_ptr<CMediaReceiver>> receivers;
    for (uint8_t type : {MEDIA_TYPE_VIDEO, MEDIA_TYPE_AUDIO}) {
        const std::string stream = type == MEDIA_TYPE_VIDEO ? "900" : "901";
        auto s = std::make_unique<BenchSender>(SESSIONTYPE_1, repair);
        s->SetGlobalInterface(&global);
        s->SetClientVersion(true);
        s->m_mediaType = type;
        s->m_mediaId = type == MEDIA_TYPE_VIDEO ? "1" : "0";
        s->SetStreamServerInfo(stream.c_str(), "token", "client", link, true);
        if (type == MEDIA_TYPE_VIDEO) s->InitVideo(&video);
        else s->InitAudio(&audio);
        s->Start(zmpeer::MediaServer::kAppId, link.c_str(), 0);
        auto r = std::make_unique<CMediaReceiver>(SESSIONTYPE_1);
        r->SetGlobalInterface(&global);
        r->SetClientVersion(true);
        r->m_mediaType = type;
        r->m_mediaId = s->m_mediaId;
        r->SetStreamServerInfo(stream.c_str(), "token", "client", link, false);
        r->SetDataSink(&arrivals, 0);
        r->Start(zmpeer::MediaServer::kAppId, link.c_str(), 0);
        r->StartRecv(0, 0);
        senders.push_back(std::move(s));
        receivers.push_back(std::move(r));
    }
    const auto ready = Clock::now() + std::chrono::seconds(10);
    avqos_transfer::AVQosState state;
    while (Clock::now() < ready) {
        bool all = true;
        for (size_t i = 0; i < 2; ++i)
            all = all && senders[i]->IsCapturing() && receivers[i]->GetQosState(&state);
        if (all) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server.SetStage(profile.stage);
    video.ForceEncodeVideoKeyFrame();
    const auto start = Clock::now();
    const int ticks = seconds * 50;  // 20 ms: one audio frame, a video frame every other tick
    for (int t = 0; t < ticks; ++t) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * t));
        if (t % 2 == 0) {
            const auto v = video.Produce(kVideoFrameBytes);
            uint64_t w = 0;
            for (int i = 0; i < 8; ++i) w |= uint64_t(v[i]) << (8 * i);
            arrivals.Produced(MEDIA_TYPE_VIDEO, uint32_t(w >> 32) & ((1u << 27) - 1));
        }
        const auto a = audio.Produce(kAudioFrameBytes);
        uint64_t w = 0;
        for (int i = 0; i < 6; ++i) w |= uint64_t(a[i]) << (8 * i);
        arrivals.Produced(MEDIA_TYPE_AUDIO, uint32_t(w >> 16) & ((1u << 27) - 1));
    }
    // Late repairs and retransmissions settle.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto recovered = server.Recovered();
    receivers.clear();
    senders.clear();
    CSessionExecutorCenter::GetInstance().Destroy();
    client.Stop();
    server.Stop();
    std::vector<double> delays;
    {
        std::lock_guard<std::mutex> g(arrivals.m);
        for (auto& [type, frames] : arrivals.sent) result.produced += frames.size();
        for (auto& [type, frames] : arrivals.got)
            for (auto& [ts, ms] : frames) delays.push_back(ms);
    }
    result.delivered = delays.size();
    result.lost = recovered.lost;
    result.byFec = recovered.byFec;
    result.byNack = recovered.byNack;
    result.p50 = Percentile(delays, 0.5);
    result.p99 = Percentile(delays, 0.99);
    return result;
}

void Print(const char* what, const Result& r) {
    const double residual = r.produced ? 100.0 * double(r.produced - r.delivered) / double(r.produced) : 0;
    std::printf("  %-18s %6zu of %6zu frames  lost pkts %5u  FEC %5u  NACK %5u  residual %6.2f %%  delay p50 %7.1f ms  "
                "p99 %7.1f ms\n",
                what, r.delivered, r.produced, r.lost, r.byFec, r.byNack, residual, r.p50, r.p99);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    char documents[] = "/tmp/zm_media_stream_XXXXXX";
    if (::mkdtemp(documents) != nullptr) ::setenv("ZM_DOCUMENTS_DIR", documents, 1);
    CAVAutoAdjustParam::InitParam();
    AVQosInit(nullptr, nullptr, true);
    const Profile profiles[] = {
        {"no loss", {}},
        {"2 % random loss", {0.02}},
        {"5 % random loss", {0.05}},
        {"10 % random loss", {0.10}},
        {"5 % loss in bursts", {0, 0, 0, 0.01, 5}},
    };
    std::printf("2 Mbit/s video (25 fps) and 32 kbit/s audio over UDP through the relay, %d s per profile\n",
                seconds);
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    uint64_t seed = 1;
    for (const Profile& p : profiles) {
        std::printf("%s\n", p.name);
        std::vector<double> ratios;
        for (int rep = 0; rep < repetitions; ++rep, ++seed) {
            const Result with = Run(p, true, seconds, seed);
            const Result without = Run(p, false, seconds, seed);
            Print("FEC and NACK", with);
            Print("neither (yardstick)", without);
            ratios.push_back(without.delivered ? double(with.delivered) / double(without.delivered) : 0.0);
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("  frames delivered, with / without: min %.3f, median %.3f over %d runs\n", ratios.front(),
                    ratios[ratios.size() / 2], repetitions);
    }
    AVQosRelease();
    return 0;
}
