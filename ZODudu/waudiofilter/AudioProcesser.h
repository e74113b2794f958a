// The send side of the voice path: captured PCM in, one audio packet (the 6-byte header and the
// coded 20-ms frames) out whenever enough audio has accumulated. Between the two the PCM is
// converted to the stream's format, its pitch optionally shifted, judged for voice (nothing is
// sent during long silence), measured for its level and encoded.
//
// The stream's codec, format and bit rate come from a requested bit rate and three switches of
// the configuration centre, read once at construction:
//   "avcore.trans.audioheader.v1"  UseOpus    Opus may be used (otherwise G.722.1 only)
//   "avcore.audio.channel.stereo"  UseStereo  stereo Opus may be used (read only with UseOpus)
//   "avcore.audio.sample.48k"      Use48K     48-kHz Opus may be used (read only with UseOpus)
//
// Threads and locks: Process runs on the capture-processing thread; SetParam, SetBitRate and the
// other setters may come from any thread. One recursive lock (m_lock) guards every member but
// the send-statistics counters, which are atomic so that GetSendStats reads them without it.
// Nothing is called out under the lock but the codec, the converter, the detector, the pitch
// changer and the log hook.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "ZODudu/waudiofilter/AudioCodec.h"
#include "ZODudu/waudiofilter/AudioFormat.h"
#include "ZODudu/waudiofilter/CodecLogWindow.h"
#include "ZODudu/waudiofilter/EnergyFilter.h"
#include "ZODudu/waudiofilter/WaveFormat.h"
#include "framecore/base/WLock.h"

struct IConfigCenter;

namespace soundtouch {
class SoundTouch;
}

namespace audio_filter {

class CSilenceDetection;

// What a processer is started with. In adaptive mode only the input format is read.
struct AudioProcessParam {
    uint8_t bCodecID;
    tWAVEFORMATEX inFormat;
    tWAVEFORMATEX outFormat;
};

// Parameter ids of SetParam/GetParam (values are 32-bit).
enum AudioProcessParamId : uint32_t {
    AUDIO_PROCESS_PARAM_VAD = 4099,          // get/set: voice-activity detection on (1) or off
    AUDIO_PROCESS_PARAM_CODEC = 4102,        // get: codec id
    AUDIO_PROCESS_PARAM_HAS_HEADER = 4104,   // get: 1, packets carry the audio header
    AUDIO_PROCESS_PARAM_PITCH = 4105,        // set: pitch shift in semitones, 0 = off
    AUDIO_PROCESS_PARAM_SAMPLE_RATE = 4115,  // get: output sample rate
    AUDIO_PROCESS_PARAM_CHANNELS = 4116,     // get: output channels
    AUDIO_PROCESS_PARAM_BITRATE = 4117,      // get: bit rate; set: SetBitRate (not for raw PCM)
};

// One stream format a bit rate maps to.
struct AudioStreamChoice {
    uint8_t codecId;
    uint32_t bitRate;
    uint16_t channels;
    uint32_t sampleRate;
};

// The row of the adaptive table whose target is nearest to `bitRate` among those usable with the
// switches (the earlier row on a tie); false when none is. `row` (optional) gets its index.
bool ChooseAdaptiveStream(uint32_t bitRate, bool useOpus, bool useStereo, bool use48k, AudioStreamChoice* out,
                          int* row = nullptr);
// The allowed bit rate nearest to `bitRate` for the stream format (the earlier one on a tie);
// false for a format without allowed rates.
bool NearestAllowedBitRate(uint8_t codecId, uint16_t channels, uint32_t sampleRate, uint32_t bitRate,
                           uint32_t* out);

class CAudioProcesser {
public:
    static constexpr uint32_t kFrameMs = 20;
    static constexpr uint32_t kEncodeLogWindowMs = 5000;
    static constexpr uint32_t kStampJumpMs = 200;
    // The largest pitch shift taken, either way (five octaves). Far larger shifts make the pitch
    // changer stall or read past its buffers.
    static constexpr int kMaxPitchShift = 60;

    // Takes a reference on `config` (when given) and reads the three switches. `tag` is kept for
    // the caller and changes nothing.
    CAudioProcesser(IConfigCenter* config, int tag);
    virtual ~CAudioProcesser();
    CAudioProcesser(const CAudioProcesser&) = delete;
    CAudioProcesser& operator=(const CAudioProcesser&) = delete;

    // Chooses the stream and opens the converter and the encoder. False for a null parameter, an
    // input that is not 16-bit mono or stereo at 8000, 16000, 44100 or 48000 Hz, an impossible
    // codec/format pair, no usable table row, or an encoder that cannot be created.
    bool Start(bool adaptive, const AudioProcessParam* param);
    // Takes the whole input (dwInUsed = dwInLen) and writes one packet to pOutData when enough
    // audio is there: true with nOutLen = its length. False when audio is still short (kept), the
    // output is too small (frames dropped), the frames are silent (dropped) or encoding failed
    // (dropped). Packets carry consecutive capture times from Start on, through bit-rate
    // changes; the clock stamps the first one and any after a stop of the input.
    bool Process(AudioStreamPacket* packet);
    uint32_t GetInputBlockSize();
    int GetEnergy();
    // `size` must be 4; see AudioProcessParamId.
    bool SetParam(uint32_t id, const uint32_t* value, uint32_t size);
    bool GetParam(uint32_t id, uint32_t* value, uint32_t size);
    // Moves the stream to the format and bit rate the new rate maps to; rebuilds the converter and
    // the encoder when anything changed (accumulated audio is dropped then). True when the stream
    // now runs as the rate maps to (also when nothing had to change).
    //
    // False, with the refusal logged once per refused stream, when:
    //  - the rate is 0 or above MaxBitRate(): nothing changes;
    //  - the coder does not open the stream the rate maps to (G.722.1 runs at 24000 and 32000
    //    only): the stream moves to the nearest rate of the same coder and format that opens
    //    (the lowest one for a target below them all), or keeps its running encoder. The
    //    encoder is never left closed, so packets keep flowing under any target;
    //  - raw PCM, or no row or rate the format allows: nothing changes.
    bool SetBitRate(uint32_t bitRate);
    // The largest rate SetBitRate takes. Adaptive: the request is a network target (served above
    // the table's top by its top row), up to kMaxAdaptiveTarget, the ceiling the media sender's
    // congestion controller is given. Not adaptive: the request is a rate for the stream's coder,
    // up to the highest that coder runs at (Opus 510000, G.722.1 32000, AMR-WB 23850).
    uint32_t MaxBitRate();
    static constexpr uint32_t kMaxAdaptiveTarget = 10000000;
    void EnableVAD(bool on);
    // False, changing nothing, for a shift beyond kMaxPitchShift semitones either way.
    bool SetChangePitch(int semitones);

    int StartSendStats(uint32_t now);
    int StopSendStats();
    // Average and longest encode time (ms) and kbit/s since the last call; 0x80004005 for a null
    // pointer; 0 without writing when no time passed or no packet was made.
    int GetSendStats(uint32_t now, uint32_t* avgMs, uint32_t* maxMs, uint32_t* kbps);
    void Close();

    int Tag() const { return m_tag; }
    bool UseOpus() const { return m_useOpus; }
    bool UseStereo() const { return m_useStereo; }
    bool Use48K() const { return m_use48k; }
    // Frames per packet and bytes per coded frame (for callers sizing buffers).
    uint32_t FramesPerPacket();
    uint32_t CodedFrameLength();

private:
    bool OpenStream();        // converter and encoder for the current settings
    bool OpenConverter();     // the converter, and the detector and pitch changer following it
    // An encoder for `c`, or null when the coder does not open it (remembered, so that a stream
    // found unopenable is not tried again).
    void* TryEncoder(const AudioStreamChoice& c);
    void LogRefusal(uint32_t asked, uint8_t refusedCodec, uint32_t refused, bool outOfRange, uint32_t runs);
    static bool SameStream(const AudioStreamChoice& a, const AudioStreamChoice& b);
    void CloseStream();
    void ComputeLengths();
    bool PreProcessFrame(uint8_t* frame, uint32_t length);   // true: silent
    void LogEncode(int level, uint32_t bytes);

    WBASELIB::WLock m_lock;
    IConfigCenter* m_config = nullptr;
    int m_tag = 0;
    bool m_useOpus = false;
    bool m_useStereo = false;
    bool m_use48k = false;

    bool m_vadOn = false;
    std::unique_ptr<CSilenceDetection> m_silence;
    std::unique_ptr<CEnergyFilter> m_energy;
    int m_packetLevel = 0;

    uint8_t m_codecId = 255;
    uint32_t m_bitRate = 24000;
    bool m_adaptive = false;
    tWAVEFORMATEX m_inFormat{};
    tWAVEFORMATEX m_outFormat{};
    void* m_encoder = nullptr;
    AudioWaveFormatTrans m_converter;
    uint32_t m_inFrameLen = 0;
    uint32_t m_outFrameLen = 0;
    uint32_t m_codedFrameLen = 0;
    uint32_t m_framesPerPacket = 2;
    bool m_hasStamp = false;      // m_nextStamp holds: where the last packet's audio ended
    uint32_t m_nextStamp = 0;

    std::vector<AudioStreamChoice> m_unopenable;   // streams the coder did not open
    std::vector<uint64_t> m_loggedRefusals;        // refusals logged already, each logged once

    int m_pitch = 0;
    std::unique_ptr<soundtouch::SoundTouch> m_pitchChanger;
    std::unique_ptr<float[]> m_pitchBuffer;
    uint32_t m_pitchBufferSamples = 0;
    std::unique_ptr<int16_t[]> m_monoBuffer;   // a stereo frame mixed down for the detector
    uint32_t m_monoBufferSamples = 0;

    // encode log window
    CodecLogWindow m_logWindow;

    // send statistics
    std::atomic<bool> m_statsOn{false};
    std::atomic<uint32_t> m_statsStart{0};
    std::atomic<uint64_t> m_statsEncodeUs{0};   // summed encode time, microseconds
    std::atomic<uint32_t> m_statsPackets{0};
    std::atomic<uint64_t> m_statsMaxUs{0};
    std::atomic<uint32_t> m_statsBytes{0};
};

}  // namespace audio_filter
