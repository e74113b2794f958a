// The send pipeline of one outgoing camera stream. The capture source writes frames into it
// (OnVideoDataCallbackDev, on the writer's thread); raw frames pass the capture frame-rate control
// into a pool of 3 buffers, coded camera frames ("H264", "H265") go to the processor thread as
// messages. The processor thread runs each raw frame through one pre-process node (scaling,
// rotation, mirror, overlay text, beauty) and hands the result to the embedded encoder thread;
// coded frames pass through the encoder thread without re-encoding. The encoded output leaves
// through the owner's output callback.
//
// The encoder's size, frame rate and bit rate follow the ladder (VideoParamScale): the source's
// configuration (SetParam), the receiver's window (AdjustVideoParamByWndSize), the bit rate
// bandwidth estimation allows (SetVideoBitRate), the codec the encoder really opened and whether
// SVC encoding is on. Each effective change reopens the encoder, asks the owner's encoder-settings
// callback for the source's fresh description and is reported to the IVideoEncoderChange listener.
//
// Frames are dropped, in this order, when: their FourCC or length does not match the capture
// format (the chain is then reconfigured through the encoder-settings callback); the capture rate
// control refuses a raw frame; no raw buffer is free or one cannot grow to the frame plus 1,024
// bytes; a coded frame is empty; a newer coded key frame arrives while they still wait; the
// processing step finds that the capture format changed in between; the encoder thread drops them.
//
// Threads and locks, in this order: m_lock -> m_inputLock -> the pool's and the allocator's own.
// - m_lock (recursive): every configuration operation, the processing step of each raw frame
//   (held through the node's pre-processing), and on the writer's side a frame whose format
//   differs from the capture format and every coded frame. The processor thread waits on the
//   pool and its message queue without it.
// - m_inputLock (recursive): the writer's side of raw frames: the capture format as the input
//   sees it (a copy of m_capFormat), the capture rate control and the hand-over into the pool. It
//   is never held through pre-processing or a callback, so the writer of a raw frame of the
//   capture format never waits for a frame being processed.
//   Listener calls (OnEncoderParamChange, and the ladder's OnBandwidthAdaptationRange), the
//   encoder-settings callback and the raw-data callback run with m_lock held: they must not
//   stop or delete the processor; the encoder-settings callback may read its arguments and
//   fill the CamPara, the listener may only record what it is given (it must not wait for a
//   lock held by a thread that calls this processor: the media sender calls EnableSvcEncode,
//   SetVideoBitRate and AdjustVideoParamByWndSize under its QoS lock, so its listener calls
//   take only a leaf lock of their own: MediaSender.h).
// - The raw-frame pool and the coded-frame allocator have their own locks; the encoder thread's
//   locks (VideoEncoderThread.h) are taken under m_lock, never the other way round.
// - The output callback runs on the encoder thread for encoded pictures and on the processor
//   thread for coded frames, without m_lock; it may call ForceEncodeVideoKeyframe and the
//   statistics, not StartProcessor, StopProcessor or the destructor.
// Statistics counters are atomic and read without the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ZODudu/WVideo/CamCaptureSource/IVideoDevSource.h"
#include "ZODudu/WVideo/FrameRateControl.h"
#include "ZODudu/WVideo/IVideoEncoderChange.h"
#include "ZODudu/WVideo/PreProcess/VideoPreProcessBase.h"
#include "ZODudu/WVideo/VideoEncoderThread.h"
#include "ZODudu/WVideo/VideoParam.h"
#include "ZODudu/WVideo/VideoParamScale.h"
#include "ZODudu/WVideo/WFlexVideoFrame.h"
#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WPoolTemplate.h"
#include "framecore/base/WThread.h"

namespace WVideo {

class CVideoProcessor : public WBASELIB::WThread, public CVideoDataCallbackDev {
public:
    typedef int (*PFN_OutputCallback)(void* user, VideoFrame* frame);
    typedef int (*PFN_RawDataCb)(void* user, VideoFrame* frame);
    // (user, encoder input format, encoder settings, CamPara* to fill).
    typedef void (*PFN_EncCamParaCb)(void* user, const tagBITMAPINFOHEADER& format, const Video_Encoder_Param* param,
                                     void* camPara);
    typedef WBASELIB::WPoolTemplate<WFlexVideoFrame> RawPool;

    static constexpr uint32_t kRawFrames = 3;
    static constexpr uint32_t kRawFrameBytes = 786432;
    static constexpr uint32_t kRawFrameSlack = 1024;
    static constexpr uint32_t kOutputBytes = 8294400;
    static constexpr uint32_t kTextureBytes = 128;
    static constexpr uint32_t kCodedBlock = 15;
    static constexpr uint32_t kMsgCodedFrame = 1101;
    static constexpr uint32_t kCapLogMs = 5000;
    static constexpr uint32_t kRawWaitMs = 15;
    static constexpr uint32_t kTextureWaitMs = 40;

    CVideoProcessor(uint32_t streamId, void* user, PFN_OutputCallback callback);
    ~CVideoProcessor() override;

    // True when the encoder thread and the processor thread run.
    bool StartProcessor();
    void StopProcessor();

    int OnVideoDataCallbackDev(VideoFrame* frame) override;
    // A second stream of the same source: rate-limited, then only offered to the raw-data
    // callback. 0x80004005 for a null or refused frame.
    int OnSlaveVideoDataCallbackDev(VideoFrame* frame) override;
    void WriteVideoFrame(VideoFrame* frame);

    // Configures the chain from a source's description. False (only the camera settings and the
    // node changed) for a zero or unusable capture size or a frame rate below 1.
    bool SetParam(const CamPara& para);
    int SetEncoderParam(const tagBITMAPINFOHEADER& format, Video_Encoder_Param* param, bool fromBitRate);
    int SetVideoBitRate(long bitRate);
    int SetVideoMinBitRate(long bitRate);
    int AdjustVideoParamByWndSize(unsigned short width, unsigned short height);
    int EnableSvcEncode(bool enable);
    int SetBandwidthAdaptationRangeChangeCallBack(IVideoEncoderChange* listener);
    int ForceEncodeVideoKeyframe();
    void EnableDataCallback(bool enable) { m_encoder.EnableDataCallback(enable); }
    void SetRawDataCb(void* user, PFN_RawDataCb callback);
    void SetEncCamParaCb(void* user, PFN_EncCamParaCb callback);
    // The hardware encoder fell back to another codec.
    void OnEncoderIDChange(int codecId);

    int SetText(const wchar_t* text);
    int SetText2(const wchar_t* text, unsigned colour, int scaleNum, int scaleDen, int x, int y);
    int SetText3(int index, const wchar_t* text, unsigned colour, int scaleNum, int scaleDen, int x, int y);
    int SetRenderHwnd(void* window);
    int SetRenderDisplayMode(int mode);
    int DisableCamera(bool disable);
    void* GetSurfacetexture();
    int ReleaseSurfacetexture();

    int StartSendStats();
    int StopSendStats();
    // Frames written per second, average and maximum pre-process ms (input figures, since the
    // last call), average and maximum encode ms and encoded kbit/s. 0x80004005 for a null pointer.
    int GetSendStats(unsigned* writtenFps, unsigned* preprocessMs, unsigned* encodeMs, unsigned* maxPreprocessMs,
                     unsigned* maxEncodeMs, unsigned* kbps);
    void ReportSendVideoInfo(unsigned* frameRate, unsigned* bitRate, unsigned* width, unsigned* height,
                             unsigned* spatialLayers, unsigned* temporalLayers);

    // What the chain is configured with, for the owner's reports and for tests.
    Video_Encoder_Param EncoderParam();
    tagBITMAPINFOHEADER EncoderFormat();
    tagBITMAPINFOHEADER CaptureFormat();
    tagBITMAPINFOHEADER PreviewFormat();
    std::shared_ptr<CVideoPreProcessBase> Node();
    bool SvcAllowed() const { return m_bSvcAllowed.load(std::memory_order_acquire); }
    // Frames accepted by the input side since the last capture record.
    uint32_t AcceptedFrames() const { return m_accepted.load(std::memory_order_acquire); }
    // Raw frames the processor thread has finished with (processed or dropped), since construction.
    uint32_t ProcessedFrames() const { return m_processed.load(std::memory_order_acquire); }
    CVideoEncoderThread& EncoderThread() { return m_encoder; }

protected:
    uint32_t ThreadProcEx() override;

private:
    CVideoPreProcessBase* CreateNode(uint32_t type);
    VideoPreProcossPara PreviewParaOf(const CamPara& para) const;
    void ApplyPreviewPara(const CamPara& para);
    // With m_lock held: takes the capture format; out of coded capture, wakes the thread from
    // its wait for coded frames.
    void TakeCaptureFormat(const tagBITMAPINFOHEADER& format);
    void GetSVCParam(Video_Encoder_Param& param, const tagBITMAPINFOHEADER& format, bool fromBitRate);
    void ReChanProcessNodePara(VideoFrame* frame);
    void WriteCodedFrame(VideoFrame& frame);
    // Under m_inputLock: rate control, then into the pool.
    void WriteRawFrame(VideoFrame& frame);
    void FlushCodedFrames();
    void ProcessData(VideoFrame* frame);
    void ProcessCodedData(VideoFrame* frame);
    void VideoCapLog();
    static void RawDataTrampoline(void* self, VideoFrame* frame);

    WBASELIB::WLock m_lock;
    WBASELIB::WLock m_inputLock;
    tagBITMAPINFOHEADER m_inputFormat{};  // under m_inputLock
    CVideoEncoderThread m_encoder;
    // Replaced (under both locks) only while the processor thread does not run.
    std::unique_ptr<RawPool> m_pool;
    tagBITMAPINFOHEADER m_capFormat{};
    std::atomic<uint32_t> m_capFourcc{0};  // m_capFormat's FourCC, for the processor thread
    tagBITMAPINFOHEADER m_previewFormat{};
    tagBITMAPINFOHEADER m_encFormat{};
    Video_Encoder_Param m_encParam{};
    CFrameRateControl m_capRate;  // under m_inputLock
    uint32_t m_streamId;
    // Capture record, processor thread only (the count is written by the input side).
    bool m_bCapLogStarted = false;
    uint32_t m_lastCapLog = 0;
    std::atomic<uint32_t> m_accepted{0};
    std::atomic<uint32_t> m_processed{0};
    VideoParamScale m_ladder;
    IVideoEncoderChange* m_listener = nullptr;  // not owned
    std::shared_ptr<CVideoPreProcessBase> m_node;
    uint32_t m_nodeType = 0;
    void* m_camUser = nullptr;
    PFN_EncCamParaCb m_camCb = nullptr;
    std::unique_ptr<uint8_t[]> m_output;
    uint8_t m_texture[kTextureBytes] = {};
    Video_Param m_camParam{};
    WBASELIB::WElementAllocator<CCodedFrame> m_coded;
    uint32_t m_codedWidth = 0;
    uint32_t m_codedHeight = 0;
    bool m_bSvcEnabled = false;
    std::atomic<bool> m_bSvcAllowed{false};
    PFN_RawDataCb m_rawCb = nullptr;
    void* m_rawUser = nullptr;

    std::atomic<bool> m_bStatsOn{false};
    std::atomic<uint32_t> m_statsStart{0};
    std::atomic<uint32_t> m_statsWritten{0};
    std::atomic<uint32_t> m_statsPreMs{0};
    std::atomic<uint32_t> m_statsPreMaxMs{0};
    std::atomic<uint32_t> m_statsPreFrames{0};
};

}  // namespace WVideo
