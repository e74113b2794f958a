// Screen sharing end to end on 127.0.0.1: a 1080p H.264 stream at 25 frames per second from the
// screen-share host (own session, WriteRawH264) through the fake screen-share server to a viewer
// (VncViewMP on its own session, drawing into the in-memory window that hands I420 frames to its
// data sink), beside the yardstick a user would pick for the same job: the same coded frames as
// plain session messages over the same two hops (sender -> relay server -> receiver, real session
// managers on both), decoded by the same codec on arrival. Also the codec's decode time alone.
//
// Each frame has an intended send time (start + n x 40 ms); the sending thread waits for it and
// then hands the frame over (WriteRawH264, or the session sends). Latency is counted from the
// intended send time to the frame's arrival: OnVncFrame of the viewer (the frame is known by a
// number drawn into the picture's top row), or the plain receiver's decode of its last piece. So
// a sender that falls behind shows in the figures. CPU per frame is the process's CPU time over a
// run divided by the frames sent (both paths live in the process; the idle one costs little).
//
// The host paces its pushes by its frame-rate ladder; before the runs its viewers' feedback moves
// it to the top (25 fps, the stream's rate), as a viewer on a quiet network would after a while.
// Runs of both paths take turns; every figure is given as best (min) and median over the runs,
// with the ratio lines ours / plain.
//
//   bench_screenshare_e2e [--runs N] [--frames N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/ROdaVU/DavEduzoModule.h"
#include "ZODudu/ROdaVU/VncHostMP.h"
#include "ZODudu/ROdaVU/VncViewMP.h"
#include "ZODudu/WVideo/VideoCode/VideoCoder.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/Video.h"
#include "bench/common/BenchCommon.h"
#include "bench/common/I420Format.h"
#include "framecore/framework/IMemoryAllocator.h"
#include "tests/peers/screenshare/FramedLink.h"
#include "tests/peers/screenshare/ScreenShareServer.h"
#include "tests/peers/screenshare/ServiceFactory.h"
#include "tests/peers/sessionserver/SessionServer.h"
#include "tests/support/FakeConfigCenter.h"
#include "tests/support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kW = 1920, kH = 1080, kFps = 25, kCodecId = 3;
constexpr int kMarkBits = 16, kMarkSide = 64;  // the frame number, one 64 x 64 block per bit
constexpr uint32_t kPiece = 64512;              // plain messages: bytes of a frame per message
constexpr uint16_t kPlainApp = 0x44;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// A desktop: a soft background, two windows of text-like lines, one of them scrolling, a moving
// pointer-sized box, and the frame number in the top and bottom rows.
void DrawDesktop(std::vector<uint8_t>& pic, int n) {
    uint8_t* y = pic.data();
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c) y[size_t(r) * kW + c] = uint8_t(60 + (r + c) * 60 / (kW + kH));
    const auto window = [&](int x0, int y0, int w, int h, int scroll) {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const int line = (r + scroll) % 18;
                const bool ink = line < 11 && ((c * 7 + (r + scroll) / 18 * 13) % 23) < 12 && c % 9 != 0;
                y[size_t(y0 + r) * kW + x0 + c] = ink ? 40 : 230;
            }
    };
    window(200, 150, 900, 700, 0);
    window(1150, 250, 640, 760, 3 * n);
    const int bx = 300 + (n * 17) % 1200, by = 880 + (n * 5) % 150;
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 40; ++c) y[size_t(by + r) * kW + bx + c] = 16;
    // In the top and the bottom row: the number reads the same when a path turns the picture over.
    for (int b = 0; b < kMarkBits; ++b)
        for (int r = 0; r < kMarkSide; ++r)
            for (int c = 0; c < kMarkSide; ++c) {
                const uint8_t v = ((n >> b) & 1) ? 235 : 16;
                y[size_t(r) * kW + b * kMarkSide + c] = v;
                y[size_t(kH - 1 - r) * kW + b * kMarkSide + c] = v;
            }
    std::memset(pic.data() + size_t(kW) * kH, 128, size_t(kW) * kH / 2);
}

// The frame number drawn into an I420 picture's top row; -1 when the picture is too small.
int ReadMark(const uint8_t* i420, uint32_t w, uint32_t h) {
    if (w < uint32_t(kMarkBits * kMarkSide) || h < uint32_t(kMarkSide)) return -1;
    int n = 0;
    for (int b = 0; b < kMarkBits; ++b)
        if (i420[size_t(kMarkSide / 2) * w + b * kMarkSide + kMarkSide / 2] > 128) n |= 1 << b;
    return n;
}

// The coded stream: frame 0 a key frame, the rest following frames; the numbers 0 .. frames-1.
std::vector<std::string> EncodeStream(int frames) {
    std::vector<std::string> out;
    Video_Encoder_Param p{};
    p.nEncoderID = kCodecId;
    p.nEncoderMode = 0;
    p.nFrameRate = kFps;
    p.nVBRQuality = 80;
    p.nQuality = 80;
    p.nKeyFrameInterval = 100 * kFps;
    p.nBitRate = rfb::VideoEncoder::bitRate(kW, kH, 80, kFps);
    p.cTemporalLayerNum = 1;
    p.cSpatialLayerNum = 1;
    p.cQualityLayerNum = 1;
    VCodecHandle codec = VIDEO_Encode_StartCompress2(p, zmbench::I420Format(kW, kH), true);
    if (!VIDEO_Codec_IsValid(codec)) return out;
    std::vector<uint8_t> pic(size_t(kW) * kH * 3 / 2), coded(size_t(kW) * kH * 2);
    for (int n = 0; n < frames; ++n) {
        DrawDesktop(pic, n);
        Video_Code_Frame f{};
        f.pData = pic.data();
        f.nDataLen = uint32_t(pic.size());
        f.pOutBuf = coded.data();
        f.nOutDataLen = uint32_t(coded.size());
        f.bKeyFrame = n == 0 ? 1 : 0;
        if (!VIDEO_Encode_Compress(codec, f) || f.nOutDataLen == 0) break;
        out.emplace_back(reinterpret_cast<const char*>(coded.data()), f.nOutDataLen);
    }
    VIDEO_Encode_StopCompress(codec);
    return out;
}

// Arrival times by frame number for one run; the waiting side is woken per arrival.
class Arrivals {
public:
    void Begin(Clock::time_point start, int frames) {
        std::lock_guard<std::mutex> g(m_lock);
        m_start = start;
        m_at.assign(size_t(frames), Clock::time_point{});
        m_count = 0;
        m_open = true;
    }
    void Arrived(int n) {
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_open || n < 0 || size_t(n) >= m_at.size() || m_at[size_t(n)] != Clock::time_point{}) return;
        m_at[size_t(n)] = now;
        m_count++;
        m_cv.notify_all();
    }
    // Waits until the last frame arrived or `grace` passed since the last intended send; then
    // the latencies (ms from the intended send time) of the frames that arrived.
    std::vector<double> End(Clock::time_point lastIntended, Clock::duration grace, int* arrived) {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait_until(g, lastIntended + grace, [&] { return !m_at.empty() && m_at.back() != Clock::time_point{}; });
        m_open = false;
        std::vector<double> lat;
        for (size_t n = 0; n < m_at.size(); ++n)
            if (m_at[n] != Clock::time_point{})
                lat.push_back(Ms(m_at[n] - (m_start + std::chrono::milliseconds(40) * int(n))));
        *arrived = m_count;
        return lat;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    Clock::time_point m_start;
    std::vector<Clock::time_point> m_at;
    int m_count = 0;
    bool m_open = false;
};

// The viewer's data sink: each I420 frame's number is an arrival.
class ViewerSink : public IVNCDataSink {
public:
    explicit ViewerSink(Arrivals* a) : m_arrivals(a) {}
    void OnVncFrame(uint32_t w, uint32_t h, uint32_t bytes, unsigned char* data) override {
        if (bytes >= size_t(w) * h) m_arrivals->Arrived(ReadMark(data, w, h));
        frames++;
    }
    void OnVncVideoData(unsigned char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool) override {}
    void OnVncImageRect(unsigned char*, uint32_t) override {}
    std::atomic<int> frames{0};

private:
    Arrivals* m_arrivals;
};

// The host's events: the ladder's frame rate and the login.
struct HostEvents {
    static int OnEvent(uint32_t, uint64_t w, int64_t, uint32_t event, uint64_t user) {
        auto* self = reinterpret_cast<HostEvents*>(static_cast<uintptr_t>(user));
        if (event == vnchost::kVncHostLoggedIn) self->loggedIn = true;
        if (event == vnchost::kVncHostLadder) self->fps = int(w);
        return 1;
    }
    WBASE_NOTIFY Notify() {
        WBASE_NOTIFY n{};
        n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        n.pCallback = &HostEvents::OnEvent;
        n.nMsgID = 1;
        n.dwUserData = reinterpret_cast<uintptr_t>(this);
        return n;
    }
    std::atomic<bool> loggedIn{false};
    std::atomic<int> fps{0};
};

const _GUID kShare = {0x5A5A0003, 0x1111, 0x2222, {1, 3, 5, 7, 9, 11, 13, 15}};

// Ours: host -> fake screen-share server -> viewer, every one on the real session layer.
class SharedScreen {
public:
    SharedScreen(zmpeer::SessionStack& stack, Arrivals* arrivals)
        : m_server(stack, rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0), {rfb::encodingVideo}),
          m_hostClient(stack, [](const zmpeer::SessionEvent&) {}),
          m_viewClient(stack, [](const zmpeer::SessionEvent&) {}),
          m_sink(arrivals) {}
    ~SharedScreen() {
        if (m_viewer) {
            m_viewer->StopView();
            m_viewer->Release();
        }
        if (m_host) {
            m_host->StopHost();
            m_host->Release();
        }
        m_viewClient.Stop();
        m_hostClient.Stop();
        m_server.Stop();
    }

    // Everything logged in and the ladder at 25 fps; false (with what failed) otherwise.
    bool Start(std::string* why) {
        if (!m_server.Start() || !m_hostClient.Start() || !m_viewClient.Start()) return Fail(why, "sessions");
        if (WDllCreateComponent_DavEduzo(CLSID_VncHostMP, IID_IVncHostMP, nullptr, &m_factory,
                                         reinterpret_cast<void**>(&m_host)) != S_OK)
            return Fail(why, "host");
        // The components release the managers they queried: these references stay with the endpoints.
        m_hostClient.Manager().NonDelegatingAddRef();
        WBASE_NOTIFY n = m_hostEvents.Notify();
        m_host->Initialize(reinterpret_cast<IUnknown*>(static_cast<ISessionManager*>(&m_hostClient.Manager())), &n,
                           nullptr, nullptr);
        VNCHostConfig c;
        c.nShareMode = kVncShareH264;
        c.rcShare = {0, 0, kW, kH};
        c.nQualityBias = 1;  // the video ladder: up to 25 fps
        if (m_host->StartHost(kShare, 4242, 0xABCD, sspeer::ScreenShareServer::kAppId, m_server.AddrLink().c_str(),
                              &c) != S_OK)
            return Fail(why, "StartHost");
        if (!zmtest::WaitUntil([&] { return m_hostEvents.loggedIn.load() && m_server.ViewerInSession(); },
                               std::chrono::seconds(30)))
            return Fail(why, "host login");

        if (WDllCreateComponent_DavEduzo(CLSID_VncViewMP, IID_IVncViewMP, nullptr, &m_factory,
                                         reinterpret_cast<void**>(&m_viewer)) != S_OK)
            return Fail(why, "viewer");
        m_viewClient.Manager().NonDelegatingAddRef();
        m_viewer->Initialize(reinterpret_cast<IUnknown*>(static_cast<ISessionManager*>(&m_viewClient.Manager())),
                             nullptr);
        m_viewer->SetCustomRender(2, &m_sink);
        VNCViewConfig_S vc;
        if (m_viewer->StartView(kShare, 7001, 4242, 0x77, sspeer::ScreenShareServer::kAppId,
                                m_server.AddrLink().c_str(), &vc) != S_OK)
            return Fail(why, "StartView");
        if (!zmtest::WaitUntil([&] { return m_server.Viewers() >= 1; }, std::chrono::seconds(30)))
            return Fail(why, "viewer login");

        // The ladder climbs one step per feedback asking for more once the host's send queue
        // has been empty for 15 s.
        std::printf("moving the host's ladder to 25 fps (about 16 s)...\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(15500));
        for (int i = 0; i < 12 && m_hostEvents.fps.load() != kFps; ++i) {
            m_server.SendFeedback(uint16_t(m_server.Viewers() + 1), 0, 0, 1);
            zmtest::WaitUntil([&] { return false; }, std::chrono::milliseconds(50));
        }
        if (m_hostEvents.fps.load() != kFps) return Fail(why, "the host's ladder stayed below 25 fps");
        return true;
    }
    void Send(const std::string& frame) {
        m_host->WriteRawH264(reinterpret_cast<const uint8_t*>(frame.data()), uint32_t(frame.size()));
    }
    int HostFps() const { return m_hostEvents.fps.load(); }

private:
    static bool Fail(std::string* why, const char* what) {
        *why = what;
        return false;
    }

    // The factory offers the framing's buffer allocator and a configuration centre without keys;
    // it makes no component (the host's sound share is left out).
    sspeer::UnusedAllocator m_allocator;
    zmtest::FakeConfigCenter m_config;
    sspeer::ServiceFactory m_factory{&m_allocator, &m_config};
    sspeer::ScreenShareServer m_server;
    zmpeer::SessionEndpoint m_hostClient;
    zmpeer::SessionEndpoint m_viewClient;
    HostEvents m_hostEvents;
    ViewerSink m_sink;
    IVncHostMP* m_host = nullptr;
    IVncViewMP* m_viewer = nullptr;
};

// The yardstick: the same coded frames as plain session messages (an 8-byte header: frame
// number, piece, pieces), sender -> relay -> receiver, decoded by the same codec on arrival.
class PlainMessages {
public:
    PlainMessages(zmpeer::SessionStack& stack, Arrivals* arrivals)
        : m_arrivals(arrivals),
          m_receiver(stack, [this](const zmpeer::SessionEvent& e) { OnReceiver(e); }),
          m_relay(stack, [this](const zmpeer::SessionEvent& e) { OnRelay(e); }),
          m_sender(stack, [this](const zmpeer::SessionEvent& e) { OnSender(e); }) {}
    ~PlainMessages() {
        m_sender.Stop();
        m_relay.Stop();
        m_receiver.Stop();
        VIDEO_Decode_StopDecompress(m_codec);
    }
    bool Start(std::string* why) {
        m_codec = VIDEO_Decode_StartDecompress(kCodecId, zmbench::I420Format(kW, kH));
        m_picture.resize(size_t(kW) * kH * 3 / 2);
        if (!VIDEO_Codec_IsValid(m_codec)) return Fail(why, "decoder");
        if (!m_receiver.Start(kPlainApp, 0) || !m_relay.Start(kPlainApp, 0) || !m_sender.Start())
            return Fail(why, "sessions");
        m_toReceiver = m_relay.Connect(m_receiver.AddrLink("TCP"), SESSIONTYPE(0), kPlainApp);
        m_toRelay = m_sender.Connect(m_relay.AddrLink("TCP"), SESSIONTYPE(0), kPlainApp);
        if (m_toReceiver == 0 || m_toRelay == 0) return Fail(why, "connect");
        if (!zmtest::WaitUntil([&] { return m_up.load() >= 2; }, std::chrono::seconds(30)))
            return Fail(why, "sessions up");
        return true;
    }
    void Send(int n, const std::string& frame) {
        const uint16_t pieces = uint16_t((frame.size() + kPiece - 1) / kPiece);
        std::string m;
        for (uint16_t i = 0; i < pieces; ++i) {
            const size_t at = size_t(i) * kPiece;
            const size_t len = std::min<size_t>(kPiece, frame.size() - at);
            m.resize(8 + len);
            const uint32_t number = uint32_t(n);
            std::memcpy(&m[0], &number, 4);
            std::memcpy(&m[4], &i, 2);
            std::memcpy(&m[6], &pieces, 2);
            std::memcpy(&m[8], frame.data() + at, len);
            // A full send queue: again once it drained (the wait counts in the latency).
            while (m_sender.Send(m_toRelay, m) != S_OK) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

private:
    static bool Fail(std::string* why, const char* what) {
        *why = what;
        return false;
    }
    void OnSender(const zmpeer::SessionEvent& e) {
        if (e.code == SESSION_EVENT_CREATED) m_up++;
    }
    void OnRelay(const zmpeer::SessionEvent& e) {
        if (e.code == SESSION_EVENT_CREATED) m_up++;
        if (e.code == SESSION_EVENT_DATA && e.session != m_toReceiver)
            while (m_relay.Send(m_toReceiver, e.data) != S_OK) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    void OnReceiver(const zmpeer::SessionEvent& e) {
        if (e.code != SESSION_EVENT_DATA || e.data.size() < 8) return;
        uint32_t number = 0;
        uint16_t piece = 0, pieces = 0;
        std::memcpy(&number, e.data.data(), 4);
        std::memcpy(&piece, e.data.data() + 4, 2);
        std::memcpy(&pieces, e.data.data() + 6, 2);
        if (piece == 0) m_frame.clear();
        m_frame.append(e.data, 8, std::string::npos);
        if (piece + 1 != pieces) return;
        Video_Code_Frame f{};
        f.pData = reinterpret_cast<unsigned char*>(m_frame.data());
        f.nDataLen = uint32_t(m_frame.size());
        f.pOutBuf = m_picture.data();
        f.nOutDataLen = uint32_t(m_picture.size());
        f.bKeyFrame = number == 0 ? 1 : 0;
        if (VIDEO_Decode_Decompress(m_codec, f)) m_arrivals->Arrived(int(number));
    }

    Arrivals* m_arrivals;
    zmpeer::SessionServer m_receiver;
    zmpeer::SessionServer m_relay;
    zmpeer::SessionEndpoint m_sender;
    std::atomic<uint16_t> m_toReceiver{0};
    uint16_t m_toRelay = 0;
    std::atomic<int> m_up{0};
    VCodecHandle m_codec{};
    std::string m_frame;
    std::vector<uint8_t> m_picture;
};

struct RunFigures {
    std::vector<double> p50, p99, cpu, arrived;  // per run: ms, ms, CPU ms per frame sent, share arrived
};

// One run: the frames at their intended times from this thread; the figures of the run.
template <class SendFn>
void Run(const std::vector<std::string>& stream, Arrivals& arrivals, SendFn send, RunFigures* out) {
    const int frames = int(stream.size());
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(20);
    arrivals.Begin(start, frames);
    const double cpu0 = ProcessCpuMs();
    for (int n = 0; n < frames; ++n) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(40) * n);
        send(n, stream[size_t(n)]);
    }
    int arrived = 0;
    const std::vector<double> lat =
        arrivals.End(start + std::chrono::milliseconds(40) * (frames - 1), std::chrono::seconds(3), &arrived);
    const double cpu = ProcessCpuMs() - cpu0;
    out->p50.push_back(zmbench::Percentile(lat, 0.5));
    out->p99.push_back(zmbench::Percentile(lat, 0.99));
    out->cpu.push_back(cpu / frames);
    out->arrived.push_back(double(arrived) / frames);
}

double Min(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double Median(const std::vector<double>& v) { return zmbench::Percentile(v, 0.5); }

void Lines(const char* what, const std::vector<double>& ours, const std::vector<double>& plain, const char* unit) {
    zmbench::PrintRatioLine((std::string(what) + " (best)").c_str(), "screen share", Min(ours), "plain messages",
                            Min(plain), "share/plain", 2, unit);
    zmbench::PrintRatioLine((std::string(what) + " (median)").c_str(), "screen share", Median(ours), "plain messages",
                            Median(plain), "share/plain", 2, unit);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5, frames = 50;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--frames" && i + 1 < argc)
            frames = std::clamp(std::atoi(argv[++i]), 2, 1 << kMarkBits);
        else {
            std::fprintf(stderr, "usage: %s [--runs N] [--frames N]\n", argv[0]);
            return 1;
        }
    }
    const std::vector<std::string> stream = EncodeStream(frames);
    if (int(stream.size()) != frames) {
        std::fprintf(stderr, "the encoder made %zu of %d frames\n", stream.size(), frames);
        return 1;
    }
    size_t bytes = 0;
    for (const auto& f : stream) bytes += f.size();
    std::printf("stream: %d frames of %dx%d at %d fps, key frame %zu bytes, mean %zu bytes\n", frames, kW, kH, kFps,
                stream[0].size(), bytes / stream.size());

    // The codec alone: every frame of the stream decoded in turn, on this thread.
    std::vector<double> decodeCpu, decodeWall;
    {
        VCodecHandle codec = VIDEO_Decode_StartDecompress(kCodecId, zmbench::I420Format(kW, kH));
        std::vector<uint8_t> picture(size_t(kW) * kH * 3 / 2);
        for (int r = 0; r < runs && VIDEO_Codec_IsValid(codec); ++r) {
            const double c0 = ThreadCpuMs();
            const Clock::time_point w0 = Clock::now();
            for (int n = 0; n < frames; ++n) {
                Video_Code_Frame f{};
                f.pData = reinterpret_cast<unsigned char*>(const_cast<char*>(stream[size_t(n)].data()));
                f.nDataLen = uint32_t(stream[size_t(n)].size());
                f.pOutBuf = picture.data();
                f.nOutDataLen = uint32_t(picture.size());
                f.bKeyFrame = n == 0 ? 1 : 0;
                VIDEO_Decode_Decompress(codec, f);
            }
            decodeCpu.push_back((ThreadCpuMs() - c0) / frames);
            decodeWall.push_back(Ms(Clock::now() - w0) / frames);
        }
        VIDEO_Decode_StopDecompress(codec);
    }

    zmpeer::SessionStack stack;
    if (!stack.Ok()) {
        std::fprintf(stderr, "no session stack\n");
        return 1;
    }
    Arrivals arrivals;
    SharedScreen share(stack, &arrivals);
    PlainMessages plain(stack, &arrivals);
    std::string why;
    if (!plain.Start(&why) || !share.Start(&why)) {
        std::fprintf(stderr, "set-up failed: %s\n", why.c_str());
        return 1;
    }

    RunFigures ours, yard;
    const auto sendShare = [&](int, const std::string& f) { share.Send(f); };
    const auto sendPlain = [&](int n, const std::string& f) { plain.Send(n, f); };
    // One run of each to warm up (decoders opened, buffers grown), then the runs taking turns.
    {
        RunFigures warm;
        Run(stream, arrivals, sendShare, &warm);
        Run(stream, arrivals, sendPlain, &warm);
    }
    for (int r = 0; r < runs; ++r) {
        if (r % 2 == 0) {
            Run(stream, arrivals, sendShare, &ours);
            Run(stream, arrivals, sendPlain, &yard);
        } else {
            Run(stream, arrivals, sendPlain, &yard);
            Run(stream, arrivals, sendShare, &ours);
        }
        std::printf("run %d: screen share p50 %.1f ms p99 %.1f ms cpu %.2f ms/frame arrived %.0f%%; plain p50 %.1f ms "
                    "p99 %.1f ms cpu %.2f ms/frame arrived %.0f%%\n",
                    r + 1, ours.p50.back(), ours.p99.back(), ours.cpu.back(), 100 * ours.arrived.back(),
                    yard.p50.back(), yard.p99.back(), yard.cpu.back(), 100 * yard.arrived.back());
        std::fflush(stdout);
    }

    std::printf("\nhost ladder: %d fps; %d runs of %d frames each side\n", share.HostFps(), runs, frames);
    Lines("latency p50, intended send -> frame shown", ours.p50, yard.p50, " ms");
    Lines("latency p99, intended send -> frame shown", ours.p99, yard.p99, " ms");
    Lines("process CPU per frame sent", ours.cpu, yard.cpu, " ms");
    Lines("share of frames arrived", ours.arrived, yard.arrived, "");
    zmbench::PrintRatioLine("decode alone per frame (best)", "cpu", Min(decodeCpu), "wall", Min(decodeWall),
                            "cpu/wall", 2, " ms");
    zmbench::PrintRatioLine("screen share CPU per frame vs decode alone (median)", "screen share", Median(ours.cpu),
                            "decode", Median(decodeCpu), "share/decode", 2, " ms");
    zmbench::PrintRatioLine("plain messages CPU per frame vs decode alone (median)", "plain messages",
                            Median(yard.cpu), "decode", Median(decodeCpu), "plain/decode", 2, " ms");
    return 0;
}
