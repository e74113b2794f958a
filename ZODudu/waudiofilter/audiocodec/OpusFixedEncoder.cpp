#include "ZODudu/waudiofilter/audiocodec/OpusFixedEncoder.h"

#include <opus/opus.h>

#include <climits>

#include "ZODudu/waudiofilter/AudioFilterLog.h"

namespace audio_filter {

namespace {
constexpr const char* kOpusEncoderSource = "ZODudu/waudiofilter/audiocodec/opusfixedencoder";
constexpr int kMaxFrameBytes = 1276;   // the longest packet of one Opus frame
}

COpusFixedEncoder::~COpusFixedEncoder() {
    if (m_encoder != nullptr) opus_encoder_destroy(m_encoder);
}

bool COpusFixedEncoder::Open(AudioCodecInfo* info) {
    if (info == nullptr) return false;
    if (m_encoder != nullptr) {
        opus_encoder_destroy(m_encoder);
        m_encoder = nullptr;
    }
    m_bitRate = info->nBitRate;
    m_channels = info->nChannels;
    const int application = m_bitRate > 24000 ? OPUS_APPLICATION_AUDIO : OPUS_APPLICATION_VOIP;
    int error = OPUS_OK;
    m_encoder = opus_encoder_create(info->nSampleRate, m_channels, application, &error);
    if (error != OPUS_OK || m_encoder == nullptr) {
        if (m_encoder != nullptr) opus_encoder_destroy(m_encoder);
        m_encoder = nullptr;
        AUDIOFILTER_LOG(kOpusEncoderSource, "Opus Create failed. \n");
        return false;
    }

    // Only the bit rate is checked: the other requests take values the library always accepts.
    // The library also takes rates it would not code at: -1000 (its own choice) and -1 (the most
    // a packet holds), and it moves rates below 500 or above 300000 per channel to those limits;
    // and a 20-ms frame holds at most kMaxFrameBytes. The frames would then not have the length
    // the rate gives, so such a rate is refused too.
    error = opus_encoder_ctl(m_encoder, OPUS_SET_BITRATE(m_bitRate));
    opus_int32 codedRate = 0;
    if (error == OPUS_OK &&
        (opus_encoder_ctl(m_encoder, OPUS_GET_BITRATE(&codedRate)) != OPUS_OK || codedRate != m_bitRate ||
         m_bitRate > kMaxFrameBytes * 400))
        error = OPUS_BAD_ARG;
    if (error != OPUS_OK) {
        AUDIOFILTER_LOG(kOpusEncoderSource, "Failed to set bitrate: %s\n", opus_strerror(error));
        AUDIOFILTER_LOG(kOpusEncoderSource, "Init Opus failed. \n");
        opus_encoder_destroy(m_encoder);
        m_encoder = nullptr;
        return false;
    }
    opus_encoder_ctl(m_encoder, OPUS_SET_MAX_BANDWIDTH(m_maxBandwidth));
    opus_encoder_ctl(m_encoder, OPUS_SET_VBR(m_vbr));
    opus_encoder_ctl(m_encoder, OPUS_SET_VBR_CONSTRAINT(m_vbrConstraint));
    opus_encoder_ctl(m_encoder, OPUS_SET_COMPLEXITY(m_complexity));
    opus_encoder_ctl(m_encoder, OPUS_SET_INBAND_FEC(m_inbandFec));
    opus_encoder_ctl(m_encoder, OPUS_SET_FORCE_CHANNELS(m_forceChannels));
    opus_encoder_ctl(m_encoder, OPUS_SET_DTX(m_dtx));
    opus_encoder_ctl(m_encoder, OPUS_SET_PACKET_LOSS_PERC(m_packetLossPercent));
    opus_encoder_ctl(m_encoder, OPUS_SET_LSB_DEPTH(16));
    opus_encoder_ctl(m_encoder, OPUS_SET_EXPERT_FRAME_DURATION(m_frameDuration));
    return true;
}

void COpusFixedEncoder::Close() {}

bool COpusFixedEncoder::Encode(AudioStreamPacket* packet) {
    if (packet == nullptr || m_encoder == nullptr) return false;
    const uint32_t bytesPerStep = 2u * uint32_t(m_channels);
    if (packet->pInData == nullptr || packet->pOutData == nullptr || packet->dwInLen == 0 ||
        packet->dwInLen % bytesPerStep != 0 || packet->dwInLen / bytesPerStep > uint32_t(INT_MAX)) {
        packet->nOutLen = OPUS_BAD_ARG;
        return true;
    }
    const int frameSize = int(packet->dwInLen / bytesPerStep);
    const opus_int32 outSize = packet->dwOutSize > uint32_t(INT32_MAX) ? INT32_MAX : opus_int32(packet->dwOutSize);
    packet->nOutLen = opus_encode(m_encoder, reinterpret_cast<const opus_int16*>(packet->pInData), frameSize,
                                  packet->pOutData, outSize);
    return true;
}

}  // namespace audio_filter
