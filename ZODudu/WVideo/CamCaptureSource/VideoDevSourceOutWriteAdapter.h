// The capture source through which the platform's camera code writes frames into a video device:
// every frame written goes to the data sink that is set (the video processor), and the source
// reports the size of the last frame written as its capture size.
//
// No lock: the video device component makes every call under its own lock, WriteVideoFrame on
// the writer's thread included. Calls from two threads without such a lock race on the stored
// size and the sink (a StopCapture beside a WriteVideoFrame may leave the sink called after it).
#pragma once

#include "ZODudu/WVideo/CamCaptureSource/IVideoDevSource.h"

namespace WVideo {

class VideoDevSourceOutWriteAdapter : public IVideoDevSource {
public:
    VideoDevSourceOutWriteAdapter() = default;
    ~VideoDevSourceOutWriteAdapter() override = default;

    HRESULT StartCapture(Video_Param* param, uint32_t streamId) override;
    // Forgets the data sink.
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
    void SetDataSink(CVideoDataCallbackDev* sink) override { m_sink = sink; }
    HRESULT DoCommand(uint32_t, void*, void*, void*, void*) override { return 0; }
    HRESULT Release() override;
    void OnEncoderParamChange(const tagBITMAPINFOHEADER&, const Video_Encoder_Param&) override {}

private:
    Video_Param m_param{};
    CVideoDataCallbackDev* m_sink = nullptr;  // not owned
    uint32_t m_streamId = 0;
};

}  // namespace WVideo
