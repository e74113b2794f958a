#include "ZODudu/waudiofilter/audiocodec/OpusFixedDecoder.h"

#include <opus/opus.h>

#include <climits>

namespace audio_filter {

COpusFixedDecoder::~COpusFixedDecoder() { Close(); }

bool COpusFixedDecoder::Open(AudioCodecInfo* info) {
    if (info == nullptr) return false;
    Close();
    m_channels = info->nChannels;
    m_sampleRate = info->nSampleRate;
    int error = OPUS_OK;
    m_decoder = opus_decoder_create(info->nSampleRate, m_channels, &error);
    if (error != OPUS_OK || m_decoder == nullptr) {
        Close();
        return false;
    }
    return true;
}

void COpusFixedDecoder::Close() {
    if (m_decoder != nullptr) opus_decoder_destroy(m_decoder);
    m_decoder = nullptr;
}

bool COpusFixedDecoder::Decode(AudioStreamPacket* packet, int flag) {
    (void)flag;
    // An empty input would make the library conceal a lost frame instead of decoding one.
    if (packet == nullptr || m_decoder == nullptr || packet->pInData == nullptr || packet->dwInLen == 0 ||
        packet->dwInLen > uint32_t(INT32_MAX) || packet->pOutData == nullptr)
        return false;
    const uint32_t bytesPerStep = 2u * uint32_t(m_channels);
    const uint32_t maxSamples = packet->dwOutSize / bytesPerStep;
    if (maxSamples == 0) return false;
    const int samples = opus_decode(m_decoder, packet->pInData, opus_int32(packet->dwInLen),
                                    reinterpret_cast<opus_int16*>(packet->pOutData),
                                    maxSamples > uint32_t(INT_MAX) ? INT_MAX : int(maxSamples), 0);
    if (samples < 0 || uint64_t(samples) * bytesPerStep > packet->dwOutSize) return false;
    packet->nOutLen = int32_t(uint32_t(samples) * bytesPerStep);
    return true;
}

bool COpusFixedDecoder::Conceal(AudioStreamPacket* packet) {
    if (packet == nullptr || m_decoder == nullptr || packet->pOutData == nullptr) return false;
    const int samples = m_sampleRate / 50;
    const uint64_t bytes = uint64_t(samples) * 2u * uint32_t(m_channels);
    if (samples <= 0 || bytes > packet->dwOutSize) return false;
    const int got = opus_decode(m_decoder, nullptr, 0, reinterpret_cast<opus_int16*>(packet->pOutData), samples, 0);
    if (got != samples) return false;
    packet->nOutLen = int32_t(bytes);
    return true;
}

}  // namespace audio_filter
