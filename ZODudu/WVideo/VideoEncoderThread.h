// The encoding stage of one outgoing video stream. Pre-processed pictures come in through
// ProcessData into a pool of 3 buffers (taken without waiting: a full pool drops the newest
// picture; an encoder-side rate control drops pictures above the encoder's frame rate); the
// thread encodes them one at a time through a CVideoEncProcessor and hands each output (one per
// spatial layer, each behind its frame header) to the output callback. Coded camera frames
// ("H264", "H265") skip the pool and the encoder: they get an 8-byte frame header and go to the
// output callback at once, on the caller's thread. Every 5 s the thread writes a "videncthr"
// JSON record to the video log.
//
// Locks (none is held while another is taken):
// - m_lock (recursive): the encoding processor, the encoder input size, the encoder settings
//   and the output buffers. Held while the encoder is opened, closed or encodes one picture;
//   released before the output callback runs.
// - m_passLock: the passthrough buffer. Held while a coded frame is framed and delivered.
// - m_poolLock: the pointer to the current pool, held only to read or replace it (the pool has
//   its own locks); m_rateLock: the encoder-side rate control.
// Output callback: encoded outputs are delivered on the encoder thread with no lock held;
// passthrough frames on ProcessData's thread with m_passLock held. The callback may call
// ForceEncodeVideoKeyframe, EnableDataCallback and the statistics, but not Start, Stop or
// SetParam (Stop from the callback would wait for the thread it runs on). The frame's bytes are
// valid during the call only.
// Statistics and report counters are atomic and may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "ZODudu/WVideo/FrameRateControl.h"
#include "ZODudu/WVideo/VideoEncProcessor.h"
#include "ZODudu/WVideo/VideoParam.h"
#include "ZODudu/WVideo/WFlexVideoFrame.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WPoolTemplate.h"
#include "framecore/base/WThread.h"

namespace WVideo {

class CVideoEncoderThread : public WBASELIB::WThread {
public:
    // Frames encoded by every encoder thread of the process so far (the app's run summary).
    static uint64_t totalFramesEncoded() { return s_totalFramesEncoded.load(std::memory_order_relaxed); }
    typedef int (*PFN_OutputCallback)(void* user, VideoFrame* frame);
    typedef WBASELIB::WPoolTemplate<WFlexVideoFrame> FramePool;

    static constexpr uint32_t kPoolFrames = 3;
    static constexpr uint32_t kPoolFrameBytes = 460928;
    static constexpr int kOutputs = 8;
    static constexpr uint32_t kOutputBytes = 1048576;
    static constexpr uint32_t kWindowMs = 5000;
    static constexpr uint32_t kTakeWaitMs = 15;

    CVideoEncoderThread(uint32_t streamId, void* user, PFN_OutputCallback callback);
    ~CVideoEncoderThread() override;

    // Allocates the output buffers (false when that fails) and starts the thread. A started
    // thread is left as it is (true).
    bool Start();
    // Stops the thread, then closes and deletes the encoder and frees the output buffers.
    void Stop();
    // Opens (or reopens) the encoder for the input format (its biSizeImage is the picture
    // length) and settings; true on success with the opened codec id written to codecId.
    bool SetParam(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param, int* codecId);
    bool GetEncoderIsHw();
    // The next picture the encoder takes is encoded as a key frame.
    void ForceEncodeVideoKeyframe() { m_bForceKey.store(true, std::memory_order_release); }
    void EnableDataCallback(bool enable) { m_bDataCallback.store(enable, std::memory_order_release); }
    // A picture for the encoder, or a coded frame to pass through. True when it was queued or
    // delivered; false when dropped (null or empty frame, "TEXT", no encoder, data callback off,
    // rate control, full pool, a coded frame larger than the output buffer).
    bool ProcessData(VideoFrame* frame, const tagBITMAPINFOHEADER* format);

    void StartSendStats(uint32_t startTime);
    int StopSendStats();
    // Average and maximum encode time (ms) and kbit/s since the last call; 0x80004005 for a null
    // pointer. The outputs are written only when time passed and a picture was encoded.
    int GetSendStats(uint32_t now, unsigned* averageMs, unsigned* maximumMs, unsigned* kbps);
    // Frames and bits per second since the last report, the encoder input size and the layer
    // counts; nothing when one of the first four pointers is null.
    void ReportSendVideoInfo(unsigned* frameRate, unsigned* bitRate, unsigned* width, unsigned* height,
                             unsigned* spatialLayers, unsigned* temporalLayers);

    // The encoding processor's one-frame duration (0 without one); for tests.
    uint32_t OneFrameDuration();
    // Pictures queued for the encoder so far, and those the thread has finished with (encoded
    // and delivered, or discarded); equal when the thread is idle. For tests.
    uint32_t QueuedPictures() const { return m_queued.load(std::memory_order_acquire); }
    uint32_t FinishedPictures() const { return m_finished.load(std::memory_order_acquire); }

protected:
    uint32_t ThreadProcEx() override;

private:
    std::shared_ptr<FramePool> CurrentPool();
    void EncodeOne(WFlexVideoFrame* buffer);
    void LogWindow(uint32_t now);
    bool Passthrough(const VideoFrame& frame);
    void FreeOutputs();

    WBASELIB::WLock m_lock;
    std::atomic<bool> m_bEncoderIsHw{false};
    CVideoEncProcessor* m_processor = nullptr;
    std::atomic<bool> m_bHaveProcessor{false};
    std::mutex m_rateLock;
    CFrameRateControl m_rate;
    std::mutex m_poolLock;
    std::shared_ptr<FramePool> m_pool;
    uint8_t* m_out[kOutputs] = {};
    uint32_t m_outCap[kOutputs] = {};
    WBASELIB::WLock m_passLock;
    uint8_t* m_passBuffer = nullptr;
    uint32_t m_inputSize = 0;
    uint32_t m_inputWidth = 0;
    uint32_t m_inputHeight = 0;
    PFN_OutputCallback m_callback;
    void* m_user;
    std::atomic<bool> m_bDataCallback{false};
    Video_Encoder_Param m_param{};
    uint32_t m_streamId;

    // The five-second window, encoder thread only.
    bool m_bWindowOpen = false;
    uint32_t m_windowStart = 0;
    uint64_t m_windowFrames = 0;
    uint64_t m_windowBytes = 0;
    uint64_t m_layerBytes[kOutputs] = {};

    std::atomic<uint32_t> m_queued{0};
    std::atomic<uint32_t> m_finished{0};
    std::atomic<bool> m_bForceKey{false};
    std::atomic<bool> m_bStatsOn{false};
    std::atomic<uint32_t> m_statsStart{0};
    std::atomic<uint32_t> m_statsEncodeMs{0};
    std::atomic<uint32_t> m_statsMaxMs{0};
    std::atomic<uint32_t> m_statsFrames{0};
    std::atomic<uint32_t> m_statsBytes{0};
    std::atomic<uint32_t> m_reportBytes{0};
    std::atomic<uint32_t> m_reportFrames{0};
    static inline std::atomic<uint64_t> s_totalFramesEncoded{0};
    std::atomic<uint32_t> m_reportStart{0};
    std::atomic<bool> m_bReportStarted{false};
};

}  // namespace WVideo
