#include "tools/meeting-sim/AliceMedia.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ZODudu/WVideo/Render/RenderBase.h"
#include "ZODudu/WVideo/Render/render_proxy_coded_video.h"
#include "ZODudu/WVideo/VideoEncProcessor.h"
#include "ZODudu/WVideo/VideoEncoderThread.h"
#include "ZODudu/WVideo/VideoParam.h"
#include "ZODudu/avqostransfer/AVQosManager.h"
#include "ZODudu/waudiofilter/AudioPacketHeader.h"
#include "ZODudu/waudiofilter/audiocodec/AudioCodecTable.h"
#include "ZODudu/waudiofilter/audiocodec/OpusFixedEncoder.h"
#include "ZODudu/wmultiavmp/AVAutoAdjustParam.h"
#include "ZODudu/wmultiavmp/BaseSession.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "ZODudu/wmultiavmp/MediaReceiver.h"
#include "ZODudu/wmultiavmp/MediaSender.h"
#include "peers/fakecomponents/FakeEncSources.h"
#include "peers/sessionserver/SessionServer.h"
#include "platform/video/TestPattern.h"
#include "tools/tourmedia/TourMedia.h"

namespace meetingsim {

namespace {

// The media code's bandwidth settings are set once, for the life of the program; its QoS timer
// and the executor of the media sessions' threads live with the media client.
std::once_flag g_mediaOnce;

}  // namespace

// The media client: its session endpoint and the media code's global interface, shared by every
// participant's media of the program; the last to go stops the media sessions' executor.
struct AliceMedia::Client {
    explicit Client(zmpeer::SessionStack& stack) : client(stack, [](const zmpeer::SessionEvent&) {}) {}
    ~Client() {
        // The QoS timer stops here, before the program's statics go (its callback takes one).
        if (qos) AVQosRelease();
        wmultiavmp::CSessionExecutorCenter::GetInstance().Destroy();
        client.Stop();
        global.ClearAllSyncTime();
    }
    zmpeer::SessionEndpoint client;
    wmultiavmp::CGlobalInterface global;
    bool qos = false;  // AVQosInit done for this client
};

// One participant's senders and the sources they send from.
struct AliceMedia::Parts {
    ~Parts() {
        sender.reset();
        voiceSender.reset();
    }
    std::shared_ptr<Client> shared;
    fakeav::FakeVideoEncSource camera;
    fakeav::FakeAudioEncSource microphone;
    std::unique_ptr<wmultiavmp::CMediaSender> sender;
    std::unique_ptr<wmultiavmp::CMediaSender> voiceSender;
};

// One stream of the app that Alice receives: the media receiver, and for video the decoder
// (the coded-video render proxy) drawing into a renderer that measures each picture.
struct AliceMedia::Receiver : public IMediaDataSink {
    class Measure : public wvideo::RenderBase {
    public:
        explicit Measure(Receiver& owner) : m_owner(owner) {}
        bool Init(void*) override { return true; }
        void Draw(unsigned char* data, unsigned int length) override { m_owner.Picture(data, length, m_w, m_h); }
        void Release() override {}
        bool SetSourceFormat(const tagBITMAPINFOHEADER& format) override {
            m_w = uint32_t(format.biWidth);
            m_h = uint32_t(format.biHeight < 0 ? -format.biHeight : format.biHeight);
            return true;
        }
        void SetRenderWnd(void*) override {}
        void SetDisplayMode(int) override {}
        void GetDrawRect(tagRECT* rect) override { *rect = tagRECT{0, 0, int32_t(m_w), int32_t(m_h)}; }
        void GetWinRect(tagRECT*) override {}
        void GetDisplayRect(tagRECT*) override {}
        void GetMonitorSize(double*, double*) override {}
        void GetVideoOrg(tagPOINT* point) override { point->x = point->y = 0; }
        void GetDisplayOrg(tagPOINT*) override {}

    private:
        Receiver& m_owner;
        uint32_t m_w = 0, m_h = 0;
    };

    static int OnProxyEvent(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) { return 1; }

    Receiver(AliceMedia& alice, std::string streamName, int type)
        : owner(alice), stream(std::move(streamName)), mediaType(type), receiver(SESSIONTYPE_1) {
        if (mediaType == wmultiavmp::MEDIA_TYPE_VIDEO) {
            WBASE_NOTIFY notify{};
            notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
            notify.pCallback = &OnProxyEvent;
            decoder = std::make_unique<wvideo::RenderProxyCodecVideo>(1, nullptr, notify, &pool, 1);
            decoder->AdoptRenderer(new Measure(*this));
            decoder->Open();
        }
    }
    ~Receiver() override {
        receiver.Stop();
        if (decoder) decoder->Destroy();
    }

    // The receiver's frames, on its session's thread.
    void OnMediaData(uint8_t, uint8_t, const uint8_t* data, uint32_t length, uint32_t, uint64_t) override {
        {
            std::lock_guard<std::mutex> lock(owner.m_receivedLock);
            ++owner.m_received[stream].frames;
        }
        if (decoder) {
            std::vector<uint8_t> frame(data, data + length);
            decoder->DecAndDraw(frame.data(), uint32_t(frame.size()));
        }
        if (mediaType == wmultiavmp::MEDIA_TYPE_AUDIO) Sound(data, length);
    }
    // An audio packet: its 20-ms frames decoded by the codec its header names, or its PCM taken
    // as it is (codec 0); the last second of samples kept for the level.
    void Sound(const uint8_t* data, uint32_t length) {
        audio_filter::AudioPacketHeader h;
        uint32_t headerLen = 0;
        std::vector<int16_t> pcm;
        bool ok = audio_filter::ReadAudioPacketHeader(data, length, &h, &headerLen);
        const uint8_t* payload = data + headerLen;
        const uint32_t bytes = ok ? length - headerLen : 0;
        if (ok && h.codecId == 0) {
            pcm.resize(bytes / 2);
            std::memcpy(pcm.data(), payload, pcm.size() * 2);
        } else if (ok) {
            // Frames of equal length: their bit rate follows from the payload (bytes a 20-ms
            // frame × 8 × 50).
            const uint32_t frames = std::max<uint32_t>(1, h.durationMs / 20);
            const int32_t bitRate = int32_t(bytes / frames * 400);
            if (!opus || opusCodec != h.codecId || opusRate != h.sampleRate || opusChannels != h.channels ||
                opusBitRate != bitRate) {
                opusBitRate = bitRate;
                const audio_filter::AudioCodecRow* row = audio_filter::FindAudioCodecRow(h.codecId);
                opus.reset(row && row->newDecoder ? row->newDecoder() : nullptr);
                audio_filter::AudioCodecInfo info{};
                info.bCodecID = h.codecId;
                info.nBitRate = bitRate;
                opusCodec = h.codecId;
                info.nSampleRate = int32_t(h.sampleRate);
                info.nBitsPerSample = 16;
                info.nChannels = h.channels;
                opusRate = h.sampleRate;
                opusChannels = h.channels;
                if (opus && !opus->Open(&info)) opus.reset();
            }
            ok = opus != nullptr && bytes % frames == 0;
            std::vector<int16_t> out(size_t(h.sampleRate) / 50 * h.channels * 6);
            for (uint32_t f = 0; ok && f < frames; ++f) {
                audio_filter::AudioStreamPacket packet{};
                packet.pInData = const_cast<uint8_t*>(payload) + size_t(f) * (bytes / frames);
                packet.dwInLen = bytes / frames;
                packet.pOutData = reinterpret_cast<uint8_t*>(out.data());
                packet.dwOutSize = uint32_t(out.size() * 2);
                ok = opus->Decode(&packet, 0) && packet.nOutLen > 0;
                if (ok) pcm.insert(pcm.end(), out.begin(), out.begin() + packet.nOutLen / 2);
            }
        }
        std::lock_guard<std::mutex> lock(owner.m_receivedLock);
        Received& r = owner.m_received[stream];
        if (headerLen > 0) r.codec = h.codecId;
        if (!ok) {
            ++r.undecodable;
            return;
        }
        r.samples += pcm.size();
        r.sampleRate = h.sampleRate;
        lastSecond.insert(lastSecond.end(), pcm.begin(), pcm.end());
        const size_t keep = size_t(h.sampleRate) * h.channels;
        if (lastSecond.size() > keep) lastSecond.erase(lastSecond.begin(), lastSecond.end() - std::ptrdiff_t(keep));
        r.level = tourmedia::LevelDbfs(lastSecond.data(), lastSecond.size());
    }
    // A decoded picture (I420 of w x h): its number read, the pattern of that number made anew.
    // A front camera's picture comes mirrored: the picture is read as it is and turned back, and
    // the closer match counts.
    void Picture(const uint8_t* data, uint32_t length, uint32_t w, uint32_t h) {
        const size_t bytes = zmplatform::PictureBytes(zmplatform::PixelFormat::I420, w, h);
        if (w == 0 || h == 0 || length < bytes) return;
        std::vector<uint8_t> turned(data, data + bytes);
        for (uint32_t y = 0; y < h; ++y) std::reverse(turned.begin() + y * w, turned.begin() + (y + 1) * w);
        const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
        for (uint32_t plane = 0; plane < 2; ++plane)
            for (uint32_t y = 0; y < ch; ++y) {
                auto row = turned.begin() + std::ptrdiff_t(size_t(w) * h + plane * size_t(cw) * ch + size_t(y) * cw);
                std::reverse(row, row + cw);
            }
        uint32_t number = 0;
        double psnr = -1;
        bool mirrored = false;
        std::vector<uint8_t> pattern(bytes);
        for (const uint8_t* picture : {data, static_cast<const uint8_t*>(turned.data())}) {
            const uint32_t n = zmplatform::ReadPatternNumber(zmplatform::PixelFormat::I420, w, h, picture);
            zmplatform::DrawTestPattern(zmplatform::PixelFormat::I420, w, h, n, pattern.data());
            double sum = 0;
            for (size_t i = 0; i < size_t(w) * h; ++i) {
                const double d = double(picture[i]) - double(pattern[i]);
                sum += d * d;
            }
            const double p = sum == 0 ? 99 : 10.0 * std::log10(255.0 * 255.0 * double(w) * h / sum);
            if (p > psnr) {
                psnr = p;
                number = n;
                mirrored = picture != data;
            }
        }
        std::lock_guard<std::mutex> lock(owner.m_receivedLock);
        Received& r = owner.m_received[stream];
        ++r.decoded;
        r.width = w;
        r.height = h;
        r.lastNumber = number;
        r.lastPsnr = psnr;
        r.mirrored = mirrored;
        r.minPsnr = r.decoded == 1 ? psnr : std::min(r.minPsnr, psnr);
    }

    AliceMedia& owner;
    const std::string stream;
    const int mediaType;
    wmultiavmp::CMediaReceiver receiver;
    wvideo::BytesObjectPool pool;
    std::unique_ptr<wvideo::RenderProxyCodecVideo> decoder;
    // Audio, on the receiver's session thread.
    std::unique_ptr<audio_filter::IAudioDecoder> opus;  // the decoder of the codec last received
    uint8_t opusCodec = 0;
    int32_t opusBitRate = 0;
    uint32_t opusRate = 0;
    uint8_t opusChannels = 0;
    std::vector<int16_t> lastSecond;  // under owner.m_receivedLock
};

AliceMedia::AliceMedia(zmpeer::SessionStack& stack, std::string serverLink, uint16_t appId)
    : m_stack(stack), m_link(std::move(serverLink)), m_appId(appId), m_who(AliceParticipant()) {}

AliceMedia::AliceMedia(AliceMedia& first, Participant who)
    : m_stack(first.m_stack), m_link(first.m_link), m_appId(first.m_appId), m_who(std::move(who)), m_first(&first) {}

AliceMedia::~AliceMedia() {
    Stop();
    m_receivers.clear();
    m_parts.reset();
    m_client.reset();
}

std::shared_ptr<AliceMedia::Client> AliceMedia::EnsureClient(std::string* error) {
    if (m_client) return m_client;
    if (m_first != nullptr) {
        m_client = m_first->EnsureClient(error);
        return m_client;
    }
    auto client = std::make_shared<Client>(m_stack);
    if (!client->client.Start()) {
        *error = "the sim's media client did not start";
        return nullptr;
    }
    std::call_once(g_mediaOnce, [] { wmultiavmp::CAVAutoAdjustParam::InitParam(); });
    client->qos = AVQosInit(nullptr, nullptr, true);
    if (!wmultiavmp::CSessionExecutorCenter::GetInstance().CheckInit(&client->client.Manager())) {
        *error = "the sim's media sessions have no executor";
        return nullptr;
    }
    client->global.m_pSessionManager = &client->client.Manager();
    m_client = std::move(client);
    return m_client;
}

bool AliceMedia::EnsureParts(std::string* error) {
    if (!m_parts) {
        std::shared_ptr<Client> client = EnsureClient(error);
        if (!client) return false;
        auto parts = std::make_unique<Parts>();
        parts->shared = std::move(client);
        m_parts = std::move(parts);
    }
    return true;
}

bool AliceMedia::Start(std::string* error) {
    if (m_running) return true;
    if (!EnsureParts(error)) return false;
    auto sender = std::make_unique<wmultiavmp::CMediaSender>(SESSIONTYPE_1);
    sender->SetGlobalInterface(&m_parts->shared->global);
    sender->SetClientVersion(true);
    sender->m_mediaType = wmultiavmp::MEDIA_TYPE_VIDEO;
    sender->m_mediaId = "0";
    sender->m_srcUserId = m_who.userName;
    sender->SetStreamServerInfo(m_who.cameraStream.c_str(), m_who.token.c_str(), "meeting-sim", m_link, true);
    sender->InitVideo(&m_parts->camera);
    if (!sender->Start(m_appId, m_link.c_str(), 0)) {
        *error = m_who.displayName + "'s camera could not reach the media server";
        return false;
    }
    std::unique_ptr<wmultiavmp::CMediaSender> voice;
    if (!m_who.voiceStream.empty()) {
        voice = std::make_unique<wmultiavmp::CMediaSender>(SESSIONTYPE_1);
        voice->SetGlobalInterface(&m_parts->shared->global);
        voice->SetClientVersion(true);
        voice->m_mediaType = wmultiavmp::MEDIA_TYPE_AUDIO;
        voice->m_mediaId = "0";
        voice->m_srcUserId = m_who.userName;
        voice->SetStreamServerInfo(m_who.voiceStream.c_str(), m_who.token.c_str(), "meeting-sim", m_link, true);
        voice->InitAudio(&m_parts->microphone);
        if (!voice->Start(m_appId, m_link.c_str(), 0)) {
            sender->Stop();
            *error = m_who.displayName + "'s voice could not reach the media server";
            return false;
        }
    }
    m_parts->sender = std::move(sender);
    m_parts->voiceSender = std::move(voice);
    m_running = true;
    m_camera = std::thread([this] { Camera(); });
    if (m_parts->voiceSender) m_voice = std::thread([this] { Voice(); });
    return true;
}

void AliceMedia::Stop() {
    if (!m_running.exchange(false)) return;
    if (m_camera.joinable()) m_camera.join();
    if (m_voice.joinable()) m_voice.join();
    if (m_parts && m_parts->sender) {
        m_parts->sender->Stop();
        m_parts->sender.reset();
    }
    if (m_parts && m_parts->voiceSender) {
        m_parts->voiceSender->Stop();
        m_parts->voiceSender.reset();
    }
    m_publishing = false;
    m_voicePublishing = false;
}

bool AliceMedia::Receive(const std::string& stream, int mediaType, std::string* error) {
    for (const auto& r : m_receivers)
        if (r->stream == stream) return true;
    if (!EnsureParts(error)) return false;
    auto r = std::make_unique<Receiver>(*this, stream, mediaType);
    {
        std::lock_guard<std::mutex> lock(m_receivedLock);
        Received& figures = m_received[stream];
        figures.stream = stream;
        figures.mediaType = mediaType;
    }
    r->receiver.SetGlobalInterface(&m_parts->shared->global);
    r->receiver.SetClientVersion(true);
    r->receiver.m_mediaType = uint8_t(mediaType);
    r->receiver.m_mediaId = "0";
    r->receiver.m_srcUserId = "app";
    r->receiver.SetDataSink(r.get(), 0);
    r->receiver.SetStreamServerInfo(stream.c_str(), m_who.token.c_str(), "meeting-sim", m_link, false);
    if (!r->receiver.Start(m_appId, m_link.c_str(), 0) || !r->receiver.StartRecv(0, 0)) {
        *error = m_who.displayName + " could not receive " + stream;
        return false;
    }
    m_receivers.push_back(std::move(r));
    return true;
}

std::vector<AliceMedia::Received> AliceMedia::ReadReceived() {
    std::vector<Received> out;
    for (const auto& r : m_receivers) {
        const bool in = r->receiver.IsLoggedIn();
        std::lock_guard<std::mutex> lock(m_receivedLock);
        m_received[r->stream].loggedIn = in;
    }
    std::lock_guard<std::mutex> lock(m_receivedLock);
    for (const auto& [name, figures] : m_received) out.push_back(figures);
    return out;
}

AliceMedia::Figures AliceMedia::Read() const {
    Figures f;
    f.running = m_running.load();
    f.publishing = m_publishing.load();
    f.framesEncoded = m_frames.load();
    f.keyFrames = m_keyFrames.load();
    f.lastCounter = m_lastCounter.load();
    f.voicePublishing = m_voicePublishing.load();
    f.voicePackets = m_voicePackets.load();
    return f;
}

// Encodes the card at the frame rate, a key frame every second (so that a receiver who comes in
// late shows a picture within a second), and hands each frame to the sender.
void AliceMedia::Camera() {
    WVideo::CVideoEncProcessor encoder;
    tagBITMAPINFOHEADER format{};
    format.biSize = 40;
    format.biWidth = int32_t(tourmedia::kCardWidth);
    format.biHeight = int32_t(tourmedia::kCardHeight);
    format.biPlanes = 1;
    format.biBitCount = 12;
    format.biCompression = kFourCCI420;
    format.biSizeImage = tourmedia::kCardWidth * tourmedia::kCardHeight * 3 / 2;
    Video_Encoder_Param param{};
    param.nEncoderID = 3;  // x264
    param.nEncoderMode = 1;
    param.nFrameRate = int(kFrameRate);
    param.nVBRQuality = 80;
    param.nQuality = 100;
    param.nBitRate = 800000;
    param.nKeyFrameInterval = int(kFrameRate);
    param.nEncoderProfile = 2;
    encoder.SetEncOneFrameDuration(kFrameRate);
    int codecId = 0;
    const bool open = encoder.SetParam(format, param, &codecId);
    std::vector<std::vector<uint8_t>> outputs;
    for (int i = 0; i < 8; ++i) outputs.emplace_back(WVideo::CVideoEncoderThread::kOutputBytes >> (2 * i));

    const auto period = std::chrono::microseconds(1000000 / kFrameRate);
    auto next = std::chrono::steady_clock::now();
    auto lastCheck = next;
    uint32_t counter = 0;
    while (m_running) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastCheck >= std::chrono::seconds(1)) {
            lastCheck = now;
            m_parts->sender->OnOneSecondLoginCheck();
        }
        m_publishing = m_parts->sender->IsCapturing();
        if (open) {
            tourmedia::Picture card = tourmedia::Card(counter, m_who.face);
            Video_Code_Frame2 frame{};
            for (int l = 0; l < 8; ++l) {
                frame.pOutBuf[l] = outputs[size_t(l)].data();
                frame.nOutDataLen[l] = int32_t(outputs[size_t(l)].size());
            }
            frame.pData = card.bytes.data();
            frame.nDataLen = uint32_t(card.bytes.size());
            frame.bKeyFrame = counter % kFrameRate == 0 ? 1 : 0;
            if (encoder.Process(frame) && frame.nOutDataLen[0] > 0) {
                std::vector<uint8_t> unit(outputs[0].data(), outputs[0].data() + frame.nOutDataLen[0]);
                const bool key = frame.bKeyFrame != 0;
                m_parts->camera.Deliver(std::move(unit), key);
                ++m_frames;
                if (key) ++m_keyFrames;
                m_lastCounter = counter;
            }
        }
        ++counter;
        next += period;
        std::this_thread::sleep_until(next);
    }
    encoder.CloseEncoder();
}

// Speaks the voice in 20-ms Opus packets, each sent when its last sample is due on the wall
// clock (sample n at n / 48 ms after the epoch).
void AliceMedia::Voice() {
    constexpr uint32_t kFrame = tourmedia::kVoiceRate / 50;
    audio_filter::COpusFixedEncoder encoder;
    audio_filter::AudioCodecInfo info{};
    info.bCodecID = 1;
    info.nBitRate = 32000;
    info.nSampleRate = int32_t(tourmedia::kVoiceRate);
    info.nBitsPerSample = 16;
    info.nChannels = 1;
    const bool open = encoder.Open(&info);
    using namespace std::chrono;
    // The first whole frame after now.
    const uint64_t nowMs = uint64_t(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
    uint64_t sample = (nowMs / 20 + 1) * kFrame;
    const auto wallStart = system_clock::time_point(milliseconds(sample / (tourmedia::kVoiceRate / 1000)));
    const auto start = steady_clock::now() + (wallStart - system_clock::now());
    std::vector<int16_t> pcm(kFrame);
    std::vector<uint8_t> coded(1500);
    auto lastCheck = steady_clock::now();
    for (uint64_t k = 0; m_running; ++k, sample += kFrame) {
        std::this_thread::sleep_until(start + microseconds((k + 1) * 20000));
        const auto now = steady_clock::now();
        if (now - lastCheck >= seconds(1)) {
            lastCheck = now;
            m_parts->voiceSender->OnOneSecondLoginCheck();
        }
        m_voicePublishing = m_parts->voiceSender->IsCapturing();
        if (!open) continue;
        tourmedia::Voice(sample, pcm.data(), pcm.size());
        audio_filter::AudioStreamPacket packet{};
        packet.pInData = reinterpret_cast<uint8_t*>(pcm.data());
        packet.dwInLen = uint32_t(pcm.size() * 2);
        packet.pOutData = coded.data() + audio_filter::kAudioHeaderLen;
        packet.dwOutSize = uint32_t(coded.size() - audio_filter::kAudioHeaderLen);
        if (!encoder.Encode(&packet) || packet.nOutLen <= 0) continue;
        audio_filter::AudioPacketHeader h;
        h.codecId = 1;
        h.sampleRate = tourmedia::kVoiceRate;
        h.channels = 1;
        h.energy = 50;
        h.captureTime = uint32_t((sample / (tourmedia::kVoiceRate / 1000)) & audio_filter::kAudioTimeMask);
        h.durationMs = 20;
        audio_filter::WriteAudioPacketHeader(h, coded.data(), uint32_t(coded.size()));
        m_parts->microphone.Deliver(
            std::vector<uint8_t>(coded.begin(), coded.begin() + audio_filter::kAudioHeaderLen + packet.nOutLen));
        ++m_voicePackets;
    }
}

}  // namespace meetingsim
