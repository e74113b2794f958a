#include "tools/meeting-sim/AliceShare.h"

#include <libyuv.h>
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/ROdaVU/DavEduzoModule.h"
#include "ZODudu/ROdaVU/VNCHostConfig.h"
#include "ZODudu/rfb/Encodings.h"
#include "platform/replaykit/ScreenSource.h"
#include "platform/video/TestPattern.h"
#include "tests/peers/screenshare/FramedLink.h"
#include "tests/peers/screenshare/FramedUpdate.h"
#include "tests/peers/screenshare/ScreenShareServer.h"
#include "tests/peers/screenshare/ServiceFactory.h"
#include "tests/peers/sessionserver/SessionServer.h"
#include "tests/support/FakeConfigCenter.h"
#include "tools/tourmedia/TourMedia.h"

namespace meetingsim {

namespace {

using Clock = std::chrono::steady_clock;

// The room's screen-share channel.
constexpr _GUID kShareChannel = {0x5A5A0003, 0x2468, 0x1357, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8}};
constexpr const char* kShareChannelText = "{5A5A0003-2468-1357-A1A2-A3A4A5A6A7A8}";

// What the host queries of the module's factory. The module keeps the first factory it is given:
// these live as long as the program.
struct HostServices {
    zmtest::FakeConfigCenter config;
    sspeer::UnusedAllocator allocator;
    sspeer::ServiceFactory factory{&allocator, &config};
};
HostServices& Services() {
    static HostServices* s = new HostServices;
    return *s;
}

// Her screen as the host's image source takes it: a plain function, so its state is the
// program's. g_cardLock guards it; the host reads the returned pixels after the call, on the
// host's thread, which is the only one that calls the source (its desktop's set-up and grabs).
std::mutex g_cardLock;
struct Card {
    Clock::time_point start;
    uint32_t counter = UINT32_MAX;
    std::vector<uint8_t> bgrx;
    uint32_t drawn = 0;
};
Card* g_card = nullptr;

void* CardSource(int32_t* w, int32_t* h, int32_t* stride) {
    std::lock_guard<std::mutex> g(g_cardLock);
    if (g_card == nullptr) return nullptr;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_card->start).count();
    const auto counter = uint32_t(uint64_t(ms) * AliceShare::kShareRate / 1000);
    if (counter != g_card->counter) {
        g_card->counter = counter;
        ++g_card->drawn;
        const tourmedia::Picture card = tourmedia::Scaled(tourmedia::Card(counter), AliceShare::kShareWidth,
                                                          AliceShare::kShareHeight);
        // libyuv's ARGB is the bytes B, G, R, A: the custom desktop's format (BT.601, limited range).
        libyuv::I420ToARGB(card.Y(), int(card.width), card.U(), int(card.width / 2), card.V(), int(card.width / 2),
                           g_card->bgrx.data(), int(card.width) * 4, int(card.width), int(card.height));
    }
    *w = int32_t(AliceShare::kShareWidth);
    *h = int32_t(AliceShare::kShareHeight);
    *stride = int32_t(AliceShare::kShareWidth);
    return g_card->bgrx.data();
}

int OnHostEvent(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) { return 1; }

double LumaPsnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

}  // namespace

// Her host: a session endpoint of her own and the host component on it.
struct AliceShare::Host {
    explicit Host(zmpeer::SessionStack& stack) : client(stack, [](const zmpeer::SessionEvent&) {}) {}
    zmpeer::SessionEndpoint client;
    IVncHostMP* api = nullptr;
    Card card;
};

// libavcodec's H.264 decoder.
struct AliceShare::Decoder {
    Decoder() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (ctx && avcodec_open2(ctx, codec, nullptr) != 0) avcodec_free_context(&ctx);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
    }
    ~Decoder() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }
    // The picture upright as I420 in *out; false when none came out.
    bool Decode(std::vector<uint8_t> annexB, uint32_t* w, uint32_t* h, std::vector<uint8_t>* out) {
        if (!ctx || !frame || !packet) return false;
        annexB.resize(annexB.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = annexB.data();
        packet->size = int(annexB.size() - AV_INPUT_BUFFER_PADDING_SIZE);
        if (avcodec_send_packet(ctx, packet) != 0) return false;
        if (avcodec_receive_frame(ctx, frame) != 0) return false;
        *w = uint32_t(frame->width);
        *h = uint32_t(frame->height);
        const uint32_t cw = (*w + 1) / 2, ch = (*h + 1) / 2;
        out->resize(size_t(*w) * *h + 2 * size_t(cw) * ch);
        uint8_t* y = out->data();
        uint8_t* u = y + size_t(*w) * *h;
        uint8_t* v = u + size_t(cw) * ch;
        // The link carries the picture bottom row first: turned back here.
        libyuv::I420Copy(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1], frame->data[2],
                         frame->linesize[2], y, int(*w), u, int(cw), v, int(cw), int(*w), -int(*h));
        av_frame_unref(frame);
        return true;
    }
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
};

AliceShare::AliceShare(zmpeer::SessionStack& stack, Note note)
    : m_stack(stack),
      m_note(std::move(note)),
      m_server(std::make_unique<sspeer::ScreenShareServer>(
          stack, rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0), std::vector<rdr::S32>{rfb::encodingVideo})),
      m_decoder(std::make_unique<Decoder>()) {
    m_server->SetViewerPerHost(true);
}

AliceShare::~AliceShare() { Stop(); }

bool AliceShare::Start(std::string* error) {
    if (!m_server->Start()) {
        *error = "the screen-share server did not start";
        return false;
    }
    m_reader = std::thread([this] { Read(); });
    return true;
}

void AliceShare::Stop() {
    if (m_sharing.load()) Share(false, m_userId.load());
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_reader.joinable()) m_reader.join();
    m_server->Stop();
}

std::string AliceShare::ServerElement() const {
    return "<VNCServer><AppID val=\"" + std::to_string(sspeer::ScreenShareServer::kAppId) + "\"/><CheckCode val=\"" +
           std::to_string(kCheckCode) + "\"/><Addr val=\"" + m_server->AddrLink() + "\"/><Guid val=\"" +
           kShareChannelText + "\"/></VNCServer>";
}

std::string AliceShare::Share(bool on, uint32_t userId) {
    if (!on) {
        if (!m_host) return "";
        m_host->api->StopHost();
        m_host->api->Release();
        {
            std::lock_guard<std::mutex> g(g_cardLock);
            g_card = nullptr;
        }
        m_host->client.Stop();
        m_host.reset();
        m_sharing = false;
        return "";
    }
    if (m_host) return "";
    auto host = std::make_unique<Host>(m_stack);
    if (!host->client.Start()) return "her screen-share session did not start";
    if (WDllCreateComponent_DavEduzo(CLSID_VncHostMP, IID_IVncHostMP, nullptr, &Services().factory,
                                     reinterpret_cast<void**>(&host->api)) != S_OK ||
        host->api == nullptr)
        return "the screen-share host could not be made";
    // The component releases the manager it queried: this reference leaves it to its endpoint.
    host->client.Manager().NonDelegatingAddRef();
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pCallback = &OnHostEvent;
    notify.nMsgID = 206;
    if (host->api->Initialize(reinterpret_cast<IUnknown*>(static_cast<ISessionManager*>(&host->client.Manager())),
                              &notify, nullptr, nullptr) != S_OK) {
        host->api->Release();
        return "the screen-share host did not initialise";
    }
    host->card.start = Clock::now();
    host->card.bgrx.assign(size_t(kShareWidth) * kShareHeight * 4, 0);
    {
        std::lock_guard<std::mutex> g(g_cardLock);
        g_card = &host->card;
    }
    VNCHostConfig config;
    config.nShareMode = kVncShareRect;
    config.rcShare = {0, 0, int32_t(kShareWidth), int32_t(kShareHeight)};
    config.imageSource = &CardSource;
    m_userId = userId;
    m_host = std::move(host);
    m_sharing = true;
    const std::string link = m_server->AddrLink();
    if (m_host->api->StartHost(kShareChannel, userId, kCheckCode, sspeer::ScreenShareServer::kAppId, link.c_str(),
                               &config) != S_OK) {
        Share(false, userId);
        return "the screen-share host did not start";
    }
    // Her RFB session with the server's viewer, so that the app's viewer gets her screen.
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!(m_server->ViewerInSession() && m_server->HostSession() != 0)) {
        if (Clock::now() > end) {
            Share(false, userId);
            return "her screen did not reach the screen-share server within 10 s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}

zmplatform::Value AliceShare::Received() {
    using zmplatform::Value;
    uint32_t drawn = 0;
    {
        std::lock_guard<std::mutex> g(g_cardLock);
        if (g_card != nullptr) drawn = g_card->drawn;
    }
    Value alice;
    alice.set("sharing", Value(m_sharing.load()));
    alice.set("pictures", Value(int64_t(drawn)));
    std::lock_guard<std::mutex> g(m_lock);
    Value b;
    b.set("host", Value(int64_t(m_hostUser)));
    b.set("frames", Value(int64_t(m_frames)));
    b.set("decoded", Value(int64_t(m_decoded)));
    b.set("undecodable", Value(int64_t(m_undecodable)));
    b.set("width", Value(int64_t(m_width)));
    b.set("height", Value(int64_t(m_height)));
    b.set("first", Value(int64_t(m_first)));
    b.set("last", Value(int64_t(m_last)));
    b.set("inOrder", Value(m_inOrder));
    b.set("run", Value(int64_t(m_bestRun)));
    b.set("below", Value(int64_t(m_below)));
    b.set("minPsnr", Value(std::round(m_minPsnr * 10) / 10));
    b.set("lastPsnr", Value(std::round(m_lastPsnr * 10) / 10));
    Value sizes = Value::Array();
    for (const std::string& s : m_sizes) sizes.append(Value(s));
    b.set("sizes", sizes);
    Value out;
    out.set("alice", alice);
    out.set("broadcast", b);
    return out;
}

void AliceShare::Read() {
    uint32_t announcedW = 0, announcedH = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> g(m_lock);
            m_wake.wait_for(g, std::chrono::milliseconds(20), [this] { return m_stopping; });
            if (m_stopping) return;
        }
        uint32_t user = 0;
        const std::vector<std::string> blocks = m_server->TakeViewerBlocks(&user);
        const uint16_t session = m_server->HostSession();
        if (user == 0 || user == m_userId.load()) continue;
        if (session != 0 && session != m_hostSession) {
            // A new broadcast: its figures start anew.
            m_hostSession = session;
            m_feedbackSent = false;
            m_decoder = std::make_unique<Decoder>();
            announcedW = announcedH = 0;
            std::lock_guard<std::mutex> g(m_lock);
            m_hostUser = user;
            m_frames = m_decoded = m_undecodable = m_width = m_height = m_first = m_last = 0;
            m_inOrder = true;
            m_minPsnr = m_lastPsnr = 0;
            m_sizes.clear();
            m_run = m_bestRun = m_below = 0;
            m_told = false;
        }
        // One viewer watches: the host sends its frames.
        if (!m_feedbackSent && session != 0 && m_server->ViewerInSession())
            m_feedbackSent = m_server->SendFeedback(1, 0, 0, 0);
        for (const std::string& block : blocks) {
            int count = 0;
            std::vector<sspeer::FramedRect> rects;
            std::string why;
            if (!sspeer::parseUpdate(block, &count, &rects, &why)) continue;
            for (const sspeer::FramedRect& r : rects) {
                if (r.encoding == rfb::pseudoEncodingDesktopSize) {
                    announcedW = uint32_t(r.r.width());
                    announcedH = uint32_t(r.r.height());
                    std::lock_guard<std::mutex> g(m_lock);
                    m_sizes.push_back(std::to_string(announcedW) + "x" + std::to_string(announcedH));
                } else if (r.encoding == rfb::encodingVideo && r.payload.size() > 5) {
                    // The rectangle's payload: five bytes of its own, then the Annex B frame.
                    Decode(std::vector<uint8_t>(r.payload.begin() + 5, r.payload.end()), announcedW, announcedH);
                }
            }
        }
    }
}

void AliceShare::Decode(const std::vector<uint8_t>& annexB, uint32_t, uint32_t) {
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> picture;
    const bool decoded = m_decoder->Decode(annexB, &w, &h, &picture);
    uint32_t number = 0;
    double psnr = 0;
    if (decoded && w >= 32 && h >= 8 && w % 2 == 0 && h % 2 == 0) {
        number = zmplatform::ReadPatternNumber(zmplatform::PixelFormat::I420, w, h, picture.data());
        // The extension's synthetic screen of that number, drawn anew at the decoded size.
        std::vector<uint8_t> bgra(size_t(w) * h * 4);
        zmplatform::SyntheticScreenSource::drawBGRA(int(w), int(h), number, bgra.data());
        std::vector<uint8_t> ref(size_t(w) * h * 3 / 2);
        libyuv::ARGBToI420(bgra.data(), int(w) * 4, ref.data(), int(w), ref.data() + size_t(w) * h, int(w / 2),
                           ref.data() + size_t(w) * h * 5 / 4, int(w / 2), int(w), int(h));
        psnr = LumaPsnr(ref.data(), picture.data(), size_t(w) * h);
    }
    bool tell = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        ++m_frames;
        if (!decoded) return;  // before the first key frame, or a frame that does not decode
        if (w < 32 || h < 8) {
            ++m_undecodable;
            return;
        }
        const bool rising = m_decoded == 0 || number > m_last;
        if (!rising) m_inOrder = false;
        if (m_decoded == 0) m_first = number;
        ++m_decoded;
        m_width = w;
        m_height = h;
        m_last = number;
        m_lastPsnr = psnr;
        m_minPsnr = m_decoded == 1 ? psnr : std::min(m_minPsnr, psnr);
        m_run = psnr >= kBroadcastPsnr && rising ? m_run + 1 : (psnr >= kBroadcastPsnr ? 1 : 0);
        m_bestRun = std::max(m_bestRun, m_run);
        if (psnr < kBroadcastPsnr) ++m_below;
        if (m_run >= kBroadcastRun && !m_told) {
            m_told = true;
            tell = true;
        }
    }
    if (tell) {
        std::fprintf(stderr, "share: the broadcast's pictures decoded (%ux%u, number %u at %.1f dB)\n", w, h, number,
                     psnr);
        m_note("broadcast");
    }
}

}  // namespace meetingsim
