// An H.264 compression session over libx264, shaped as the platform's: a session of a fixed size,
// properties set before the first frame (or between frames: they take effect at the next one),
// pixel buffers in, encoded samples out through the output handler on the session's own thread.
//
// Output: the frame's NAL units each behind a 4-byte big-endian length, the SPS and PPS in the
// sample's format description, and `notSync` on every frame that is not a key frame. Sources of
// another size than the session's are scaled to it.
//
// Properties (the encoder is made at the first frame after a change):
// - `RealTime` true: x264 "ultrafast" (false: "veryfast"); always tuned "zerolatency", so every
//   frame comes out of the call that took it and `completeFrames` needs no flush.
// - Baseline profile always (no B-frames, CAVLC).
// - `MaxKeyFrameInterval` (frames; 0 or less: no limit), `ExpectedFrameRate` (frames a second).
// - `AverageBitRate` (bit/s; 0: no target, constant quality).
// - `DataRateLimits`: byte/period pairs only, as the platform takes them; the tightest pair caps
//   the rate. Any other form (such as a single number) is refused with kParamError and changes
//   nothing.
//
// Threads and locks: one lock (`m_lock`) guards the queue of frames, the properties and the
// state; the encoder belongs to the session's thread. The output handler runs on the session's
// thread with no lock held; it may call any method but `completeFrames` (which waits for that
// thread: from there it returns at once). `invalidate` may be called from several threads at once;
// every caller but the handler returns once the thread has stopped. `invalidate` from the handler stops the session
// after the frame at hand, dropping the frames still queued. The handler must not drop the last
// reference to the session.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/PixelBuffer.h"

struct x264_t;

namespace zmvideotoolbox {

constexpr int kNoErr = 0;
constexpr int kParamError = -12902;        // a bad argument
constexpr int kInvalidSession = -12903;    // used after invalidate, or of no size
constexpr int kEncoderFailed = -12911;     // x264 refused the settings or a frame
constexpr int kEncoderNotFound = -12908;   // no encoder could be had (refuseNextCreations)
constexpr uint32_t kCodecH264 = 0x61766331;  // 'avc1'

// The parameter sets of an H.264 stream and the picture size.
struct FormatDescription {
    int width = 0, height = 0;
    std::vector<uint8_t> sps, pps;
    // Parameter set 0 (SPS) or 1 (PPS): kNoErr and the bytes, or kParamError past them.
    int h264ParameterSetAtIndex(size_t index, const uint8_t** data, size_t* size) const;
};

// One encoded frame.
struct EncodedSample {
    std::vector<uint8_t> data;  // NAL units, each behind its 4-byte big-endian length
    int64_t presentationTimeUs = 0;
    bool notSync = false;       // true for every frame that is not a key frame
    bool dataReady = true;
    std::shared_ptr<const FormatDescription> formatDescription;
};

class CompressionSession {
public:
    // status, the frame (null when status is not kNoErr).
    using OutputHandler = std::function<void(int status, const std::shared_ptr<EncodedSample>&)>;

    // kNoErr and a session, or kParamError for a codec other than H.264, a side not above 0 or past
    // 16384 (even sides only: x264's 4:2:0 needs them) or no handler.
    static int create(int width, int height, uint32_t codec, OutputHandler handler,
                      std::shared_ptr<CompressionSession>* session);
    // Tests: the next count calls of create that would succeed answer kEncoderNotFound instead,
    // as the platform does when no encoder is free (0 ends it; any thread).
    static void refuseNextCreations(int count);
    ~CompressionSession();

    int setRealTime(bool on);
    int setMaxKeyFrameInterval(int frames);
    int setExpectedFrameRate(int fps);
    int setAverageBitRate(int bitsPerSecond);
    // Pairs of (bytes, seconds); anything else is kParamError.
    int setDataRateLimits(const std::vector<double>& bytesAndSeconds);
    // kNoErr while the session is usable; the encoder itself is made at the first frame.
    int prepareToEncodeFrames();

    // Queues the picture (copied at once: the caller may reuse the buffer on return). forceKeyFrame
    // makes this frame an IDR frame.
    int encodeFrame(const std::shared_ptr<zmmedia::PixelBuffer>& buffer, int64_t presentationTimeUs,
                    bool forceKeyFrame);
    // Waits until every queued frame went through the output handler.
    void completeFrames();
    // Completes the queued frames, then stops the session's thread; every later call fails.
    void invalidate();

    int width() const { return m_width; }
    int height() const { return m_height; }
    // The settings the encoder is made with, as x264 takes them (for tests and logs).
    struct Settings {
        bool realTime = false;
        int maxKeyFrameInterval = 0, fps = 30, averageBitRate = 0, limitBitRate = 0, limitBufferBits = 0;
    };
    Settings settings() const;

private:
    struct Job {
        std::vector<uint8_t> i420;
        int64_t ptsUs = 0;
        bool key = false;
    };
    CompressionSession(int width, int height, OutputHandler handler);
    void run();
    bool openEncoder(const Settings& s);  // on the session's thread
    void closeEncoder();
    void encodeJob(Job& job);

    const int m_width, m_height;
    const OutputHandler m_handler;

    mutable std::mutex m_lock;
    std::condition_variable m_wake, m_idle;
    std::deque<Job> m_jobs;
    Settings m_settings;
    bool m_settingsChanged = true;
    bool m_busy = false, m_stop = false, m_invalid = false;
    bool m_joinClaimed = false, m_joined = false;  // one caller of invalidate joins the thread
    std::thread m_thread;

    // Session thread only.
    ::x264_t* m_encoder = nullptr;
    std::shared_ptr<const FormatDescription> m_format;
    int64_t m_frameIndex = 0;
};

}  // namespace zmvideotoolbox
