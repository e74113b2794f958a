// The capture source through which the platform's camera code writes frames into a video device:
// every frame written goes to the data sink that is set (the video processor), and the source
// reports the size of the last frame written as its capture size.
//
// One adapter may serve several video devices at once: the device manager hands the same source
// to every stream that captures its device index, each device calling it under its own lock. So
// the adapter guards its state itself. m_lock (a leaf: nothing is called while it is held) covers
// the stored parameters, the stream id, the data sink and the sink calls under way. The sink is
// called without the lock; StopCapture forgets the sink and then waits until the sink calls begun
// before it have ended, so once it returns no frame reaches the sink it had (the device may then
// delete its processor). A sink must therefore not call StopCapture from its
// OnVideoDataCallbackDev; it may call GetParam, SetParam and OnEncoderParamChange.
//
// The sink is the last one set: while two devices capture one adapter, frames written through
// either go to the processor of the device that started last, and a stop of either ends them.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "ZODudu/WVideo/CamCaptureSource/IVideoDevSource.h"

namespace WVideo {

class VideoDevSourceOutWriteAdapter : public IVideoDevSource {
public:
    VideoDevSourceOutWriteAdapter() = default;
    ~VideoDevSourceOutWriteAdapter() override = default;

    HRESULT StartCapture(Video_Param* param, uint32_t streamId) override;
    // Forgets the data sink and returns once no call of it is under way.
    HRESULT StopCapture() override;
    HRESULT SetParam(const Video_Param* param) override;
    // The stored settings, and as capture format the stored size in the format of nVideoCsp.
    // The other members of the format, the denoise and the deinterlace byte are left as given.
    HRESULT GetParam(CamPara* para) override;
    // 0x80004005 without a data sink. A frame of another size (both sides above 0) changes the
    // stored capture size; one the capture format cannot describe (a side above INT32_MAX, or an
    // image size above 32 bits in the format of nVideoCsp) is refused with 0x80070057 and does
    // not reach the sink.
    HRESULT WriteVideoFrame(VideoFrame* frame) override;
    HRESULT SetUseExternalImageData(bool) override { return 0; }
    HRESULT EnableDataSink(bool) override { return 0; }
    void SetDataSink(CVideoDataCallbackDev* sink) override;
    HRESULT DoCommand(uint32_t, void*, void*, void*, void*) override { return 0; }
    HRESULT Release() override;
    void OnEncoderParamChange(const tagBITMAPINFOHEADER&, const Video_Encoder_Param&) override {}

private:
    std::mutex m_lock;
    std::condition_variable m_sinkIdle;       // a sink call ended
    Video_Param m_param{};
    CVideoDataCallbackDev* m_sink = nullptr;  // not owned
    uint32_t m_streamId = 0;
    uint64_t m_nextCall = 0;                  // number of the next sink call
    std::vector<uint64_t> m_callsUnderWay;    // numbers of the sink calls under way
};

}  // namespace WVideo
