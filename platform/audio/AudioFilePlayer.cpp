#include "platform/audio/AudioFilePlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/VirtualAudioUnit.h"

namespace zmplatform {

namespace {

int16_t Clamp16(double v) {
    v = std::round(v);
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<int16_t>(v);
}

// One sample of a decoded frame as 16 bits.
int16_t SampleAt(const AVFrame& frame, AVSampleFormat packed, bool planar, int channels, int ch, int i) {
    const uint8_t* base = planar ? frame.extended_data[ch] : frame.extended_data[0];
    const int index = planar ? i : i * channels + ch;
    switch (packed) {
        case AV_SAMPLE_FMT_U8: return static_cast<int16_t>((static_cast<int>(base[index]) - 128) << 8);
        case AV_SAMPLE_FMT_S16: {
            int16_t v;
            std::memcpy(&v, base + index * 2, 2);
            return v;
        }
        case AV_SAMPLE_FMT_S32: {
            int32_t v;
            std::memcpy(&v, base + index * 4, 4);
            return static_cast<int16_t>(v >> 16);
        }
        case AV_SAMPLE_FMT_FLT: {
            float v;
            std::memcpy(&v, base + index * 4, 4);
            return Clamp16(v * 32767.0);
        }
        case AV_SAMPLE_FMT_DBL: {
            double v;
            std::memcpy(&v, base + index * 8, 8);
            return Clamp16(v * 32767.0);
        }
        default: return 0;
    }
}

bool Append(const AVFrame& frame, int channels, std::vector<int16_t>* out, std::string* why) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    if (packed != AV_SAMPLE_FMT_U8 && packed != AV_SAMPLE_FMT_S16 && packed != AV_SAMPLE_FMT_S32 &&
        packed != AV_SAMPLE_FMT_FLT && packed != AV_SAMPLE_FMT_DBL) {
        if (why) *why = "unsupported sample format";
        return false;
    }
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    out->reserve(out->size() + static_cast<size_t>(frame.nb_samples) * channels);
    for (int i = 0; i < frame.nb_samples; ++i)
        for (int ch = 0; ch < channels; ++ch) out->push_back(SampleAt(frame, packed, planar, channels, ch, i));
    return true;
}

}  // namespace

bool DecodeAudioFile(const std::string& path, DecodedAudio* out, std::string* why) {
    std::string ignored;
    if (!why) why = &ignored;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) {
        *why = "cannot open " + path;
        return false;
    }
    struct Closer {
        AVFormatContext** input;
        AVCodecContext* codec = nullptr;
        AVPacket* packet = nullptr;
        AVFrame* frame = nullptr;
        ~Closer() {
            av_frame_free(&frame);
            av_packet_free(&packet);
            avcodec_free_context(&codec);
            avformat_close_input(input);
        }
    } closer{&input};
    if (avformat_find_stream_info(input, nullptr) < 0) {
        *why = "no stream information in " + path;
        return false;
    }
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder) {
        *why = "no audio stream in " + path;
        return false;
    }
    closer.codec = avcodec_alloc_context3(decoder);
    if (!closer.codec || avcodec_parameters_to_context(closer.codec, input->streams[stream]->codecpar) < 0 ||
        avcodec_open2(closer.codec, decoder, nullptr) < 0) {
        *why = "cannot open the decoder of " + path;
        return false;
    }
    closer.packet = av_packet_alloc();
    closer.frame = av_frame_alloc();
    if (!closer.packet || !closer.frame) {
        *why = "out of memory";
        return false;
    }
    DecodedAudio audio;
    audio.format.sampleRate = closer.codec->sample_rate;
    audio.format.channels = closer.codec->ch_layout.nb_channels;
    if (audio.format.sampleRate < 8000 || audio.format.sampleRate > 48000 || audio.format.channels < 1 ||
        audio.format.channels > 2) {
        *why = "unsupported format: " + std::to_string(audio.format.sampleRate) + " Hz, " +
               std::to_string(audio.format.channels) + " channels";
        return false;
    }
    auto drain = [&]() -> bool {
        while (true) {
            const int r = avcodec_receive_frame(closer.codec, closer.frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) {
                *why = "decoding failed in " + path;
                return false;
            }
            if (closer.frame->ch_layout.nb_channels != audio.format.channels ||
                closer.frame->sample_rate != audio.format.sampleRate) {
                *why = "the format changes inside " + path;
                return false;
            }
            const bool ok = Append(*closer.frame, audio.format.channels, &audio.samples, why);
            av_frame_unref(closer.frame);
            if (!ok) return false;
        }
    };
    while (av_read_frame(input, closer.packet) >= 0) {
        const bool ours = closer.packet->stream_index == stream;
        const int sent = ours ? avcodec_send_packet(closer.codec, closer.packet) : 0;
        av_packet_unref(closer.packet);
        // A damaged packet is skipped, as players do; the rest of the file still plays.
        if (ours && sent < 0 && sent != AVERROR(EAGAIN)) continue;
        if (!drain()) return false;
    }
    avcodec_send_packet(closer.codec, nullptr);
    if (!drain()) return false;
    if (audio.samples.empty()) {
        *why = "no audio decoded from " + path;
        return false;
    }
    *out = std::move(audio);
    return true;
}

std::shared_ptr<AVAudioPlayer> AVAudioPlayer::initWithContentsOfFile(const std::string& path, std::string* error,
                                                                     std::shared_ptr<AudioHardware> hardware) {
    DecodedAudio audio;
    std::string why;
    if (!DecodeAudioFile(path, &audio, &why)) {
        if (error) {
            error->assign(kErrorDomain);
            error->append(": ");
            error->append(why);
        }
        return nullptr;
    }
    if (!hardware) hardware = AudioHardware::shared();
    return std::shared_ptr<AVAudioPlayer>(new AVAudioPlayer(path, std::move(audio), std::move(hardware)));
}

AVAudioPlayer::AVAudioPlayer(std::string path, DecodedAudio audio, std::shared_ptr<AudioHardware> hardware)
    : m_path(std::move(path)), m_audio(std::move(audio)), m_hardware(std::move(hardware)) {}

AVAudioPlayer::~AVAudioPlayer() {
    if (m_endTimer) m_loop.CancelTimer(m_endTimer);
    StopUnit();
    if (m_unit) m_unit->uninitialize();
}

bool AVAudioPlayer::prepareToPlay() {
    if (m_unit) return true;
    int status = 0;
    std::shared_ptr<VirtualAudioUnit> unit = m_hardware->createUnit(&status);
    if (!unit) return false;
    if (unit->enableIO(AudioElement::Microphone, false) != 0 || unit->enableIO(AudioElement::Speaker, true) != 0 ||
        unit->setStreamFormat(AudioElement::Speaker, m_audio.format) != 0 ||
        unit->setStreamFormat(AudioElement::Microphone, m_audio.format) != 0 ||
        unit->setRenderCallback([this](int16_t* buffer, size_t frames) { return Render(buffer, frames); }) != 0 ||
        unit->initialize() != 0)
        return false;
    m_unit = std::move(unit);
    return true;
}

int AVAudioPlayer::Render(int16_t* buffer, size_t frames) {
    const size_t wanted = frames * static_cast<size_t>(m_audio.format.channels);
    const size_t pos = std::min(m_position.load(), m_audio.samples.size());
    const size_t n = std::min(wanted, m_audio.samples.size() - pos);
    if (n) std::memcpy(buffer, m_audio.samples.data() + pos, n * sizeof(int16_t));
    if (n < wanted) std::memset(buffer + n, 0, (wanted - n) * sizeof(int16_t));
    m_position.store(pos + n);
    m_rendered.fetch_add(n / static_cast<size_t>(m_audio.format.channels));
    return 0;
}

bool AVAudioPlayer::play() {
    if (m_playing) return true;
    if (!prepareToPlay()) return false;
    if (m_position.load() >= m_audio.samples.size()) m_position.store(0);
    if (m_unit->start() != 0) return false;
    m_playing = true;
    m_loopsLeft.store(m_loops);
    m_loop = MainLoop::Main();
    const size_t framesLeft = (m_audio.samples.size() - m_position.load()) / static_cast<size_t>(m_audio.format.channels);
    const auto ms = static_cast<uint32_t>(std::ceil(1000.0 * framesLeft / m_audio.format.sampleRate));
    std::weak_ptr<AVAudioPlayer> weak = weak_from_this();
    m_endTimer = m_loop.PostDelayed(std::max<uint32_t>(ms, 1), [weak] {
        if (auto self = weak.lock()) self->Finished();
    });
    return true;
}

void AVAudioPlayer::Finished() {
    m_endTimer = 0;
    const int64_t left = m_loopsLeft.load();
    if (left != 0) {
        if (left > 0) m_loopsLeft.store(left - 1);
        m_position.store(0);
        const auto ms = static_cast<uint32_t>(std::ceil(1000.0 * m_audio.duration()));
        std::weak_ptr<AVAudioPlayer> weak = weak_from_this();
        m_endTimer = m_loop.PostDelayed(std::max<uint32_t>(ms, 1), [weak] {
            if (auto self = weak.lock()) self->Finished();
        });
        return;
    }
    StopUnit();
    m_playing = false;
    m_position.store(0);
    if (m_finish) {
        auto finish = m_finish;
        finish(true);
    }
}

void AVAudioPlayer::StopUnit() {
    if (m_unit && m_unit->running()) m_unit->stop();
}

void AVAudioPlayer::stop() {
    if (m_endTimer) m_loop.CancelTimer(m_endTimer);
    m_endTimer = 0;
    StopUnit();
    m_playing = false;
    m_position.store(0);
}

}  // namespace zmplatform
