// What the audio codecs share: the codec numbering, the record a codec is opened with, the record
// of one coding step, the encoder and decoder interfaces and the flat functions that create and
// drive them by codec id. The coder wrappers and the bodies of the flat functions live in
// ZODudu/waudiofilter/audiocodec.
//
// A codec handle belongs to one owner, which serialises its calls. The functions never throw:
// every failure is a null handle or a false result.
#pragma once

#include <cstdint>

namespace audio_filter {

// Codec ids: one byte in AudioCodecInfo, in the audio packet header (4 bits) and in the audio
// processor's codec parameter. Any other id has neither encoder nor decoder.
enum AudioCodecId : uint8_t {
    AUDIO_CODEC_NONE = 0,     // raw PCM: the payload is the PCM itself
    AUDIO_CODEC_OPUS = 1,     // encoder and decoder
    AUDIO_CODEC_G7221 = 2,    // encoder and decoder
    AUDIO_CODEC_AMRWB = 3,    // decoder only
};

// The argument of Open; the create functions zero-fill it before setting the fields.
struct AudioCodecInfo {
    uint8_t bCodecID;
    int32_t nBitRate;         // bits per second
    uint8_t reserved[256];    // zero; not read
    int32_t nSampleRate;      // PCM sample rate in Hz
    int32_t nBitsPerSample;   // PCM sample width (16)
    int32_t nChannels;        // 1 or 2
};

// One encode or decode step. The caller owns the record and both buffers.
struct AudioStreamPacket {
    uint8_t* pInData;     // PCM for an encoder, one coded frame for a decoder
    uint32_t dwInLen;     // input length in bytes
    uint32_t dwInUsed;    // input bytes consumed (set by the AMR-WB decoder and the processer)
    uint8_t* pOutData;    // output buffer
    uint32_t dwOutSize;   // output buffer capacity in bytes
    int32_t nOutLen;      // output length in bytes, written by the codec
};

// What encoders and decoders have in common, so that one function closes either handle.
class IAudioCoder {
public:
    virtual ~IAudioCoder() = default;
    virtual bool Open(AudioCodecInfo* info) = 0;
    virtual void Close() = 0;
};

class IAudioEncoder : public IAudioCoder {
public:
    virtual bool Encode(AudioStreamPacket* packet) = 0;
};

class IAudioDecoder : public IAudioCoder {
public:
    // `flag` marks a bad frame; only the AMR-WB decoder reads it and every caller passes 0.
    virtual bool Decode(AudioStreamPacket* packet, int flag) = 0;
    // Writes one 20-ms frame standing in for a frame that never arrived (pInData is not read),
    // made with the codec's own loss concealment from the frames decoded before; nOutLen is its
    // length. False for a codec without concealment (the caller plays silence then).
    virtual bool Conceal(AudioStreamPacket* /*packet*/) { return false; }
};

}  // namespace audio_filter

// A handle is the coder's IAudioCoder pointer behind an opaque pointer.
//
// Creates and opens the encoder of `codecId` (Opus or G.722.1); null for any other id or when
// Open fails, with nothing left allocated.
void* AudioEnc_Create(uint8_t codecId, int bitRate, int sampleRate, int bitsPerSample, int channels);
// The encoder's Encode result; false for a null handle or a decoder's.
bool AudioEnc_Encode(void* handle, audio_filter::AudioStreamPacket* packet);
// Closes and deletes an encoder or a decoder handle; null is ignored.
void AudioEnc_Close(void* handle);
// Creates and opens the decoder of `codecId` (Opus, G.722.1 or AMR-WB), as AudioEnc_Create.
// Which ids have coders is the table in audiocodec/AudioCodecTable.cpp; asking for a codec this
// build lacks is logged.
void* AudioDec_Create(uint8_t codecId, int bitRate, int sampleRate, int bitsPerSample, int channels);
// The decoder's Decode(packet, flag) result; false for a null handle or an encoder's.
bool AudioDec_Decode(void* handle, audio_filter::AudioStreamPacket* packet, int flag);
// The decoder's Conceal(packet) result; false for a null handle or an encoder's.
bool AudioDec_Conceal(void* handle, audio_filter::AudioStreamPacket* packet);
