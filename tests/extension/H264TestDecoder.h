// libavcodec's H.264 decoder over the link's Annex B frames, the picture turned back top row
// first (the link carries it bottom row first).
#pragma once

#include <libyuv.h>
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <vector>

#include "tests/support/VideoSignals.h"

namespace zmexttest {

class H264TestDecoder {
public:
    H264TestDecoder() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        m_ctx = avcodec_alloc_context3(codec);
        if (m_ctx && avcodec_open2(m_ctx, codec, nullptr) != 0) avcodec_free_context(&m_ctx);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
    }
    ~H264TestDecoder() {
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        avcodec_free_context(&m_ctx);
    }
    H264TestDecoder(const H264TestDecoder&) = delete;
    H264TestDecoder& operator=(const H264TestDecoder&) = delete;

    // Empty (width 0) when no picture came out.
    zmtest::I420Picture decodeUpright(std::vector<uint8_t> annexB) {
        zmtest::I420Picture out;
        if (!m_ctx) return out;
        annexB.resize(annexB.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        m_packet->data = annexB.data();
        m_packet->size = int(annexB.size() - AV_INPUT_BUFFER_PADDING_SIZE);
        if (avcodec_send_packet(m_ctx, m_packet) != 0 || avcodec_receive_frame(m_ctx, m_frame) != 0) return out;
        out = zmtest::MakeI420(uint32_t(m_frame->width), uint32_t(m_frame->height));
        libyuv::I420Copy(m_frame->data[0], m_frame->linesize[0], m_frame->data[1], m_frame->linesize[1],
                         m_frame->data[2], m_frame->linesize[2], out.Y(), int(out.width), out.U(),
                         int(out.ChromaWidth()), out.V(), int(out.ChromaWidth()), int(out.width), -int(out.height));
        av_frame_unref(m_frame);
        return out;
    }

private:
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
};

}  // namespace zmexttest
