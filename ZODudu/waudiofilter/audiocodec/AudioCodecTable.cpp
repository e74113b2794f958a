#include "ZODudu/waudiofilter/audiocodec/AudioCodecTable.h"

#include <atomic>
#include <iterator>

#include "ZODudu/waudiofilter/AudioFilterLog.h"
#include "ZODudu/waudiofilter/audiocodec/AMRWBDecoder.h"
#include "ZODudu/waudiofilter/audiocodec/G7221FixedDecoder.h"
#include "ZODudu/waudiofilter/audiocodec/G7221FixedEncoder.h"
#include "ZODudu/waudiofilter/audiocodec/OpusFixedDecoder.h"
#include "ZODudu/waudiofilter/audiocodec/OpusFixedEncoder.h"

namespace audio_filter {

namespace {

constexpr const char* kCodecTableSource = "ZODudu/waudiofilter/audiocodec/audiocodec";

const AudioCodecRow kCodecRows[] = {
    {"PCM", nullptr, nullptr, false},   // raw PCM: no coder
    {"Opus", &NewAudioEncoder<COpusFixedEncoder>, &NewAudioDecoder<COpusFixedDecoder>, false},
    {"G.722.1", &NewAudioEncoder<CG7221FixedEncoder>, &NewAudioDecoder<CG7221FixedDecoder>, false},
    {"AMR-WB", nullptr, &NewAudioDecoder<CAMRWBDecoder>, false},   // decoder only
};

constexpr uint8_t kReplaceableId = AUDIO_CODEC_G7221;
std::atomic<const AudioCodecRow*> g_replacedRow{nullptr};

// Creates and opens a coder from the factory of `codecId`'s row; null, with nothing left
// allocated, when there is no such factory, no memory, or Open fails.
template <class Coder>
void* CreateCoder(const char* function, uint8_t codecId, Coder* (*AudioCodecRow::*factory)(), int bitRate,
                  int sampleRate, int bitsPerSample, int channels) {
    const AudioCodecRow* row = FindAudioCodecRow(codecId);
    if (row == nullptr) return nullptr;
    Coder* (*newCoder)() = row->*factory;
    if (newCoder == nullptr) {
        if (row->missing)
            AUDIOFILTER_LOG(kCodecTableSource, "%s: codec %d (%s) is not built in\n", function, codecId, row->name);
        return nullptr;
    }
    AudioCodecInfo info{};
    info.bCodecID = codecId;
    info.nBitRate = bitRate;
    info.nSampleRate = sampleRate;
    info.nBitsPerSample = bitsPerSample;
    info.nChannels = channels;
    Coder* coder = newCoder();
    if (coder == nullptr) return nullptr;
    if (!coder->Open(&info)) {
        delete coder;
        return nullptr;
    }
    return static_cast<IAudioCoder*>(coder);
}

IAudioCoder* CoderOf(void* handle) { return static_cast<IAudioCoder*>(handle); }

}  // namespace

const AudioCodecRow* FindAudioCodecRow(uint8_t id) {
    if (id >= std::size(kCodecRows)) return nullptr;
    if (id == kReplaceableId) {
        const AudioCodecRow* replaced = g_replacedRow.load(std::memory_order_acquire);
        if (replaced != nullptr) return replaced;
    }
    return &kCodecRows[id];
}

bool ReplaceAudioCodecRowForTest(uint8_t id, const AudioCodecRow* row) {
    if (id != kReplaceableId) return false;
    g_replacedRow.store(row, std::memory_order_release);
    return true;
}

}  // namespace audio_filter

using namespace audio_filter;

void* AudioEnc_Create(uint8_t codecId, int bitRate, int sampleRate, int bitsPerSample, int channels) {
    return CreateCoder("AudioEnc_Create", codecId, &AudioCodecRow::newEncoder, bitRate, sampleRate, bitsPerSample,
                       channels);
}

bool AudioEnc_Encode(void* handle, AudioStreamPacket* packet) {
    // A decoder handle passed here is refused rather than called as an encoder.
    auto* encoder = dynamic_cast<IAudioEncoder*>(CoderOf(handle));
    return encoder != nullptr && encoder->Encode(packet);
}

void AudioEnc_Close(void* handle) {
    IAudioCoder* coder = CoderOf(handle);
    if (coder == nullptr) return;
    coder->Close();
    delete coder;
}

void* AudioDec_Create(uint8_t codecId, int bitRate, int sampleRate, int bitsPerSample, int channels) {
    return CreateCoder("AudioDec_Create", codecId, &AudioCodecRow::newDecoder, bitRate, sampleRate, bitsPerSample,
                       channels);
}

bool AudioDec_Decode(void* handle, AudioStreamPacket* packet, int flag) {
    auto* decoder = dynamic_cast<IAudioDecoder*>(CoderOf(handle));
    return decoder != nullptr && decoder->Decode(packet, flag);
}

bool AudioDec_Conceal(void* handle, AudioStreamPacket* packet) {
    auto* decoder = dynamic_cast<IAudioDecoder*>(CoderOf(handle));
    return decoder != nullptr && decoder->Conceal(packet);
}
