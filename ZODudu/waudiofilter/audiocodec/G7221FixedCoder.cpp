#include <cstring>
#include <new>

#include "ZODudu/waudiofilter/audiocodec/G7221FixedDecoder.h"
#include "ZODudu/waudiofilter/audiocodec/G7221FixedEncoder.h"
#include "ZODudu/waudiofilter/g7221/G7221Coder.h"

namespace audio_filter {

namespace {

constexpr uint32_t kG7221PcmBytes = g7221::kSamplesPerFrame * 2;

// A new coder state for the info's bit rate in `coder`, or none (false).
template <class Coder>
bool OpenG7221(std::unique_ptr<Coder>& coder, const AudioCodecInfo* info) {
    coder.reset();
    if (info == nullptr || !g7221::IsSupportedBitRate(info->nBitRate)) return false;
    coder.reset(new (std::nothrow) Coder(info->nBitRate));
    return coder != nullptr;
}

bool BuffersFit(const AudioStreamPacket* packet, uint32_t inLen, uint32_t outLen) {
    return packet != nullptr && packet->pInData != nullptr && packet->pOutData != nullptr &&
           packet->dwInLen == inLen && packet->dwOutSize >= outLen;
}

}  // namespace

CG7221FixedEncoder::CG7221FixedEncoder() = default;
CG7221FixedEncoder::~CG7221FixedEncoder() = default;

bool CG7221FixedEncoder::Open(AudioCodecInfo* info) { return OpenG7221(m_coder, info); }

void CG7221FixedEncoder::Close() { m_coder.reset(); }

bool CG7221FixedEncoder::Encode(AudioStreamPacket* packet) {
    if (m_coder == nullptr) return false;
    const auto frameBytes = static_cast<uint32_t>(m_coder->FrameBytes());
    if (!BuffersFit(packet, kG7221PcmBytes, frameBytes)) return false;
    int16_t pcm[g7221::kSamplesPerFrame];
    std::memcpy(pcm, packet->pInData, sizeof pcm);
    m_coder->Encode(pcm, packet->pOutData);
    packet->nOutLen = static_cast<int32_t>(frameBytes);
    return true;
}

CG7221FixedDecoder::CG7221FixedDecoder() = default;
CG7221FixedDecoder::~CG7221FixedDecoder() = default;

bool CG7221FixedDecoder::Open(AudioCodecInfo* info) { return OpenG7221(m_coder, info); }

void CG7221FixedDecoder::Close() { m_coder.reset(); }

bool CG7221FixedDecoder::Decode(AudioStreamPacket* packet, int flag) {
    (void)flag;
    if (m_coder == nullptr) return false;
    if (!BuffersFit(packet, static_cast<uint32_t>(m_coder->FrameBytes()), kG7221PcmBytes)) return false;
    int16_t pcm[g7221::kSamplesPerFrame];
    m_coder->Decode(packet->pInData, pcm);
    for (int16_t& s : pcm) s = static_cast<int16_t>(s & ~3);
    std::memcpy(packet->pOutData, pcm, sizeof pcm);
    packet->nOutLen = static_cast<int32_t>(kG7221PcmBytes);
    return true;
}

bool CG7221FixedDecoder::Conceal(AudioStreamPacket* packet) {
    if (m_coder == nullptr || packet == nullptr || packet->pOutData == nullptr || packet->dwOutSize < kG7221PcmBytes)
        return false;
    int16_t pcm[g7221::kSamplesPerFrame];
    m_coder->Decode(nullptr, pcm);
    for (int16_t& s : pcm) s = static_cast<int16_t>(s & ~3);
    std::memcpy(packet->pOutData, pcm, sizeof pcm);
    packet->nOutLen = static_cast<int32_t>(kG7221PcmBytes);
    return true;
}

}  // namespace audio_filter
