// The coded-video render proxy: shows one received coded video stream. The media receiver writes
// each frame (video frame header first) on its own thread into the proxy's render buffer; the
// render thread calls DoProcess over and over, and when a frame is due the proxy opens or re-opens
// a decoder through the video codec API as the stream's codec, size or layering demands (only on
// a key frame), decodes into its decode buffer, writes the overlay texts and draws through its
// renderer. It keeps the last key frame, measures receive, decode and draw statistics (a
// "vidrenderdec" log line every 5 s), tells its owner of the first picture (event 4097), and
// talks back to the sending side through an IReversedDataCb: a key-frame request after a pause,
// the decoded size and layering, and time-stamp echoes for the peer round-trip statistics.
//
// An H.264 or H.265 frame whose sequence parameter set declares another picture than its header
// (beyond the header's rounding to units of 8 and the set's own cropping), or none that the codec
// could hold, is refused before any decoder sees it: the decoder would allocate what the set asks
// for. The refusal is logged once, the frames up to the next key frame that fits are dropped, and
// the sender is asked for a key frame (at most once a second) as after a loss.
//
// Locks, in this order: the proxy lock (RenderProxyBase::m_lock: decoder, decode buffer, formats,
// last key frame, counters of the render thread) -> the callback lock (m_cbLock: the reversed-data
// callback, the common data sink) -> the render buffer's own locks. The decoder semaphore is held
// by the render thread around a take-and-decode and by a paused proxy; it is taken before the
// proxy lock, never under it.
// Outward calls: the reversed-data callback and the common data sink are called with the callback
// lock held and the proxy lock released; they may call this proxy's statistics, state and
// SetReversedDataCallback/SetCommonDataSink, but must not wait for the render thread. The owner's
// notification (4097) is called with no lock of the proxy held. The raw-frame callback is called
// on the render thread under the proxy lock (the decoded picture it is shown lives in the decode
// buffer only while that lock is held): it may read the picture and call the proxy from its own
// thread, but must not wait for another thread that calls the proxy.
// Receive-statistics counters are atomic: the writer's thread, the render thread and the
// statistics caller touch them without a common lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "ZODudu/WAVDevice/ICommonDataSink.h"
#include "ZODudu/WAVDevice/IReversedDataCb.h"
#include "ZODudu/WVideo/Render/render_proxy_base.h"
#include "ZODudu/WVideo/Render/video_render_buffer.h"
#include "ZODudu/WVideo/VideoCode/VideoCoder.h"
#include "framecore/base/WSemaphore.h"

namespace wvideo {

class RenderProxyCodecVideo : public RenderProxyBase {
public:
    // Coded frames received by every such render of the process so far (the app's run summary).
    static uint64_t totalFramesReceived() { return s_totalFramesReceived.load(std::memory_order_relaxed); }
    RenderProxyCodecVideo(uint32_t renderId, void* window, const WBASE_NOTIFY& notify, BytesObjectPool* pool,
                          uint32_t streamId);
    // Destroy, then the render buffer and the base go.
    ~RenderProxyCodecVideo() override;

    // With a pool: ready for frames, the first picture announced again, statistics from now.
    void Open() override;
    // Resumes a paused proxy (asking for a key frame), empties the queue, frees the decode buffer
    // and the last key frame, releases the renderer and closes the decoder.
    void Destroy() override;
    // Queues one coded frame (header first); frames no longer than their header, without data or
    // without a pool are dropped, and frames written while paused count for the receive rate only.
    void WriteFitAllType(VideoFrame* frame) override;
    // Writes the decoded picture as a BMP at path when shown; false ("SavePicture, Invalid args")
    // for a null path, one of 256 characters or more, or one without an 8-bit form.
    bool SavePicture(const wchar_t* path) override;
    // 1 when the state changed, else 0. Pausing empties the queue and holds the decoder semaphore
    // (waiting up to 1500 ms for a decode in progress); resuming re-opens the decoder on the next
    // key frame and asks the sender for one.
    int32_t Pause(bool pause) override;
    bool IsPaused() override { return m_bPaused.load(std::memory_order_acquire); }
    // The last key frame as written: copied when buffer holds *length bytes or more (true), else
    // its length in *length (false); *length = 0 without one.
    bool ReadLastFrame(unsigned char* buffer, unsigned int* length) override;
    // The last decoded picture: NV21 when format asks for it and the picture is I420, else as
    // decoded. 0x80070057 for a null length or format, 0x80004005 without a picture, 0x8007000E
    // when size is short of the picture.
    int32_t ReadLastFrame2(unsigned char* buffer, unsigned int size, unsigned int* length,
                           tagBITMAPINFOHEADER* format) override;
    void SetSyncTime(IPlaySyncTime* sync) override { m_buffer.SetSyncTime(sync); }
    void GetState(VideoRender_State* state) override;
    void SetReversedDataCallback(IReversedDataCb* callback) override;
    void DoProcess(unsigned int now, unsigned int* consumed, unsigned int* next) override;
    void SetCommonDataSink(ICommonDataSink* sink) override;
    int32_t StartRecvStats() override;
    int32_t StopRecvStats() override;
    // Received frames/s, buffer delay, decode time and present time (ms) since the last call;
    // 0x80004005 for a null pointer.
    int32_t GetRecvStats(unsigned int* recvRate, unsigned int* bufferDelay, unsigned int* decodeTime,
                         unsigned int* presentTime) override;
    int32_t StartP2pRttStats(unsigned int interval, unsigned int param) override;
    int32_t StopP2pRttStats() override;
    int32_t StartCartonStats() override { return m_buffer.StartCartonStats(); }
    int32_t StopCartonStats() override { return m_buffer.StopCartonStats(); }
    int32_t GetCartonStats(const char* key, void* reporter) override { return m_buffer.GetCartonStats(key, reporter); }
    void PreDestory() override { m_buffer.Clear(); }
    void DoDrawLastFrame() override;
    void OnRenderWndChanged() override;

    // Decodes and draws one frame (header first); false when it was dropped or failed. The frame's
    // header takes the top layer's size of its SVC item (the stored key frame then shows it).
    bool DecAndDraw(uint8_t* frame, uint32_t length);

    // For tests and diagnostics.
    CVideoRenderBuffer& Buffer() { return m_buffer; }
    uint32_t StreamId() const { return m_streamId; }
    // Hands the proxy a renderer of the current kind (owned from now on), replacing its own.
    void AdoptRenderer(RenderBase* renderer);
    // Fails the next decode-buffer allocation (a machine out of memory).
    void FailNextDecodeBufferAlloc() { m_failNextAlloc = true; }
    uint32_t DecodedFrames();
    uint32_t PresentedFrames();

private:
    // What DecAndDraw has to tell others once the proxy lock is released.
    struct Outcalls {
        bool firstPicture = false;     // owner event 4097
        bool firstPresented = false;   // common data sink, event 1
        bool sizeChanged = false;      // OnReverseVideoEncChanged
        uint32_t width = 0, height = 0;
        bool svc = false;
        bool timestamp = false;        // OnReverseTimestamp
        bool keyFrameRequest = false;  // OnReverseForceEncodeVideoKeyframe
        uint32_t ts = 0, delay = 0;
        int32_t param = 0;
    };

    bool DecAndDrawLocked(uint8_t* frame, uint32_t length, Outcalls* out);
    bool ReCreateDecoder(const uint8_t* frame, bool key, unsigned codecId, uint32_t w8, uint32_t h8, unsigned temporal,
                         unsigned spatial, Outcalls* out);
    bool UpdataRenderWH(Outcalls* out);
    void ClearDecoder();
    void ScaleAndPresent(Outcalls* out);
    void PrepareReverseFrame(uint32_t now, uint32_t timestamp, Outcalls* out);
    void VideoDecAndDrawLog(uint32_t now);
    void CalNetRate(uint32_t length);
    void KeepKeyFrame(const uint8_t* frame, uint32_t length);
    void Deliver(const Outcalls& out);

    uint32_t m_streamId;
    VCodecHandle m_hDecoder{nullptr, nullptr, 0};
    BytesObjectPool* m_pool;
    CVideoRenderBuffer m_buffer;
    BytesObject* m_lastKeyFrame = nullptr;
    tagBITMAPINFOHEADER m_decFormat{};
    bool m_sourceFormatApplied = false;
    unsigned char* m_pbDecBuffer = nullptr;
    uint32_t m_decBufferSize = 0;
    bool m_failNextAlloc = false;
    uint8_t m_codecId = 0;
    uint8_t m_spatialLayers = 1;
    uint8_t m_temporalLayers = 1;
    uint32_t m_width8 = 0;
    uint32_t m_height8 = 0;
    uint32_t m_disWidth8 = 0;
    uint32_t m_disHeight8 = 0;
    std::atomic<bool> m_bPaused{false};
    bool m_bSemaphoreHeld = false;     // by the paused proxy
    bool m_bReCreate = false;
    std::atomic<bool> m_bDestroying{false};
    bool m_bNotifyFirstPicture = true;
    uint32_t m_failedKeyFrames = 0;
    // A frame's sequence parameter set disagreed with its header: frames are refused up to the
    // next key frame that fits and decodes; the refusal is logged once, the key frame asked for
    // at most once a kKeyFrameRequestIntervalMs.
    static constexpr uint32_t kKeyFrameRequestIntervalMs = 1000;
    bool m_bAwaitFittingKeyFrame = false;
    bool m_bSpsRefusedLogged = false;
    bool m_keyRequestSent = false;
    uint32_t m_lastKeyRequest = 0;

    // Receive rate, on the writer's thread.
    std::atomic<uint32_t> m_rateWindowStart{0};
    uint32_t m_rateBytes = 0;
    uint32_t m_rateFrames = 0;
    bool m_rateStarted = false;
    std::atomic<uint32_t> m_recvFrameRate{0};
    std::atomic<uint32_t> m_recvBitRate{0};

    // Decode log window.
    bool m_logStarted = false;
    uint32_t m_logWindowStart = 0;
    uint32_t m_decodedSinceLog = 0;
    uint32_t m_presentedSinceLog = 0;
    uint32_t m_decodedFrameRate = 0;
    uint32_t m_decodedTotal = 0;
    uint32_t m_presentedTotal = 0;

    WBASELIB::WSemaphore m_decSemaphore{1, 1};
    WBASELIB::WLock m_cbLock;
    IReversedDataCb* m_pReversedCb = nullptr;
    uint32_t m_lastPeerReport = 0;
    bool m_peerReportStarted = false;
    ICommonDataSink* m_pCommonSink = nullptr;
    bool m_bFirstPresentPending = false;
    VideoFrame m_rawVideoFrame{};

    std::atomic<bool> m_recvStats{false};
    std::atomic<uint32_t> m_statsWindowStart{0};
    std::atomic<uint32_t> m_recvFrames{0};
    static inline std::atomic<uint64_t> s_totalFramesReceived{0};
    std::atomic<uint32_t> m_decodeAttempts{0};
    std::atomic<uint32_t> m_decodeTotal{0};
    std::atomic<uint32_t> m_presentTotal{0};

    std::atomic<int32_t> m_peerInterval{-1};
    std::atomic<uint32_t> m_peerParam{0xFFFFFFFFu};
};

}  // namespace wvideo
