#include "ZODudu/waudiofilter/AudioPacketHeader.h"

namespace audio_filter {

namespace {

constexpr uint32_t kRates[4] = {8000, 16000, 44100, 48000};
constexpr uint32_t kDurations[4] = {10, 20, 40, 60};

uint64_t Load48(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 5; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void Store48(uint64_t v, uint8_t* p) {
    for (int i = 0; i < 6; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

}  // namespace

uint8_t AudioRateCode(uint32_t sampleRate) {
    switch (sampleRate) {
        case 8000: return 0;
        case 44100: return 2;
        case 48000: return 3;
        default: return 1;
    }
}

uint8_t AudioDurationCode(uint32_t durationMs) {
    switch (durationMs) {
        case 10: return 0;
        case 20: return 1;
        case 60: return 3;
        default: return 2;
    }
}

bool WriteAudioPacketHeader(const AudioPacketHeader& h, uint8_t* out, uint32_t outSize) {
    if (out == nullptr || outSize < kAudioHeaderLen) return false;
    uint64_t v = (h.codecId & 0x0Fu) | 0x10u;
    v |= uint64_t(AudioRateCode(h.sampleRate)) << 6;
    if (h.channels == 2) v |= uint64_t(1) << 8;
    v |= uint64_t(h.energy & 0x7Fu) << 9;
    v |= uint64_t(h.captureTime & kAudioTimeMask) << 16;
    v |= uint64_t(AudioDurationCode(h.durationMs)) << 43;
    Store48(v, out);
    return true;
}

bool ReadAudioPacketHeader(const uint8_t* packet, uint32_t length, AudioPacketHeader* h, uint32_t* headerLen) {
    if (packet == nullptr || h == nullptr || headerLen == nullptr || length <= kAudioHeaderLen) return false;
    const uint64_t v = Load48(packet);
    const uint8_t extension = static_cast<uint8_t>((v >> 45) & 0x7);
    if (kAudioHeaderLen + extension >= length) return false;
    h->codecId = static_cast<uint8_t>(v & 0x0F);
    h->version = static_cast<uint8_t>((v >> 4) & 0x3);
    h->sampleRate = kRates[(v >> 6) & 0x3];
    h->channels = static_cast<uint8_t>(1 + ((v >> 8) & 0x1));
    h->energy = static_cast<uint8_t>((v >> 9) & 0x7F);
    h->captureTime = static_cast<uint32_t>((v >> 16) & kAudioTimeMask);
    h->durationMs = kDurations[(v >> 43) & 0x3];
    h->extensionLen = extension;
    *headerLen = kAudioHeaderLen + extension;
    return true;
}

}  // namespace audio_filter
