// A capture source of the device manager and the sink it writes frames into. Sources are owned
// by the device manager (Release deletes one); the video device component drives a started
// source and the video processor is its data sink.
//
// Results are status codes: 0 success, 0x80004003 for a missing record, 0x80004005 when the
// source cannot do the work.
#pragma once

#include <cstdint>

#include "ZODudu/WVideo/VideoParam.h"
#include "framecore/base/WTypes.h"

// Receives the frames a capture source writes, on the writer's thread; the frame is valid
// during the call only.
class CVideoDataCallbackDev {
public:
    virtual int OnVideoDataCallbackDev(VideoFrame* frame) = 0;
    virtual int OnSlaveVideoDataCallbackDev(VideoFrame* frame) = 0;

protected:
    virtual ~CVideoDataCallbackDev() = default;
};

// Commands of IVideoDevSource::DoCommand.
enum VideoDevSourceCommand : uint32_t {
    kVideoDevCmdSetInput = 0,
    kVideoDevCmdGetInputInfo = 1,
    kVideoDevCmdGetInputCount = 2,
    kVideoDevCmdSetColor = 3,
    kVideoDevCmdGetColor = 4,
    kVideoDevCmdShowCrossbar = 5,
    kVideoDevCmdShowPropertyPage = 6,
    kVideoDevCmdShowConfigPage = 7,
};

class IVideoDevSource {
public:
    virtual HRESULT StartCapture(Video_Param* param, uint32_t streamId) = 0;
    virtual HRESULT StopCapture() = 0;
    virtual HRESULT SetParam(const Video_Param* param) = 0;
    virtual HRESULT GetParam(CamPara* para) = 0;
    virtual HRESULT WriteVideoFrame(VideoFrame* frame) = 0;
    virtual HRESULT SetUseExternalImageData(bool use) = 0;
    virtual HRESULT EnableDataSink(bool enable) = 0;
    virtual void SetDataSink(CVideoDataCallbackDev* sink) = 0;
    virtual HRESULT DoCommand(uint32_t command, void* arg1, void* arg2, void* arg3, void* arg4) = 0;
    // Deletes the source.
    virtual HRESULT Release() = 0;
    // The encoder settings now in use for frames of this source.
    virtual void OnEncoderParamChange(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param) = 0;
    virtual ~IVideoDevSource() = default;
};
