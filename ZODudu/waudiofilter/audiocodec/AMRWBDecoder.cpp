#include "ZODudu/waudiofilter/audiocodec/AMRWBDecoder.h"

#include <opencore-amrwb/dec_if.h>

#include <cstring>

namespace audio_filter {

const uint8_t CAMRWBDecoder::kFrameBytes[16] = {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 1, 1, 1, 1, 1, 1};

CAMRWBDecoder::~CAMRWBDecoder() { Close(); }

bool CAMRWBDecoder::Open(AudioCodecInfo* info) {
    (void)info;
    Close();
    m_state = D_IF_init();
    return m_state != nullptr;
}

void CAMRWBDecoder::Close() {
    if (m_state != nullptr) D_IF_exit(m_state);
    m_state = nullptr;
}

bool CAMRWBDecoder::Decode(AudioStreamPacket* packet, int flag) {
    if (packet == nullptr || m_state == nullptr || packet->pInData == nullptr || packet->pOutData == nullptr ||
        packet->dwOutSize < kFrameOutBytes || packet->dwInLen == 0)
        return false;
    const uint32_t frameBytes = kFrameBytes[(packet->pInData[0] >> 3) & 0x0F];
    if (packet->dwInLen < frameBytes) return false;

    // The library reads as many bytes as it takes the mode to hold; it gets them from a copy
    // padded to the longest frame, so that no reading of it goes past what the caller gave.
    uint8_t frame[64] = {};
    std::memcpy(frame, packet->pInData, frameBytes);
    int16_t pcm[kFrameOutBytes / 2];
    D_IF_decode(m_state, frame, pcm, flag);
    std::memcpy(packet->pOutData, pcm, sizeof pcm);
    packet->dwInUsed = packet->dwInLen;
    packet->nOutLen = int32_t(kFrameOutBytes);
    return true;
}

}  // namespace audio_filter
