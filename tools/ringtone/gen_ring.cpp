// Writes the app's ring tone, app/bundle/ring.mp3: a synthetic two-tone ring (440 Hz and
// 480 Hz together, one second on and one second off, three times: 6 s) encoded as MP3 with
// FFmpeg's MP3 encoder (libmp3lame), mono, 16 kHz, 32 kbit/s. Also writes a shorter tone when a
// length in seconds is given (tests make their own short files the same way).
//
// Build and run from the worktree's top folder:
//   g++ -std=c++20 -O1 tools/ringtone/gen_ring.cpp -o /tmp/gen_ring \
//       $(pkg-config --cflags --libs libavcodec libavformat libavutil)
//   /tmp/gen_ring app/bundle/ring.mp3
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.mp3 [seconds]\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    const double seconds = argc > 2 ? std::atof(argv[2]) : 6.0;
    const int rate = 16000;
    const size_t total = static_cast<size_t>(seconds * rate);
    std::vector<float> pcm(total);
    for (size_t i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) / rate;
        const bool on = std::fmod(t, 2.0) < 1.0;
        pcm[i] = on ? static_cast<float>(0.25 * (std::sin(2 * M_PI * 440 * t) + std::sin(2 * M_PI * 480 * t))) : 0.0f;
    }

    const AVCodec* codec = avcodec_find_encoder_by_name("libmp3lame");
    if (!codec) {
        std::fprintf(stderr, "no MP3 encoder\n");
        return 1;
    }
    AVFormatContext* fmt = nullptr;
    if (avformat_alloc_output_context2(&fmt, nullptr, "mp3", out.c_str()) < 0) return 1;
    AVStream* stream = avformat_new_stream(fmt, nullptr);
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->sample_rate = rate;
    enc->bit_rate = 32000;
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&enc->ch_layout, 1);
    if (avcodec_open2(enc, codec, nullptr) < 0) return 1;
    avcodec_parameters_from_context(stream->codecpar, enc);
    stream->time_base = AVRational{1, rate};
    if (avio_open(&fmt->pb, out.c_str(), AVIO_FLAG_WRITE) < 0) return 1;
    // No encoder tag: the same input gives the same file.
    fmt->flags |= AVFMT_FLAG_BITEXACT;
    if (avformat_write_header(fmt, nullptr) < 0) return 1;

    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(enc, packet) == 0) {
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(fmt, packet);
        }
    };
    const int chunk = enc->frame_size;
    for (size_t pos = 0; pos < total; pos += chunk) {
        frame->nb_samples = chunk;
        frame->format = enc->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        frame->sample_rate = rate;
        if (av_frame_get_buffer(frame, 0) < 0) return 1;
        auto* dst = reinterpret_cast<float*>(frame->data[0]);
        for (int i = 0; i < chunk; ++i) dst[i] = pos + i < total ? pcm[pos + i] : 0.0f;
        frame->pts = static_cast<int64_t>(pos);
        if (avcodec_send_frame(enc, frame) < 0) return 1;
        av_frame_unref(frame);
        drain();
    }
    avcodec_send_frame(enc, nullptr);
    drain();
    av_write_trailer(fmt);
    avio_closep(&fmt->pb);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&enc);
    avformat_free_context(fmt);
    return 0;
}
