// The pre-process node of a camera that already delivers coded frames ("H264" or "H265"): it
// only tells key frames (an IDR or IRAP unit before any other slice within the first 200 bytes)
// and reads the picture size from a key frame's sequence parameter set. The bytes pass unchanged.
#pragma once

#include "ZODudu/WVideo/PreProcess/VideoPreProcessBase.h"

namespace WVideo {

class CVideoPreProcessBaseH264 : public CVideoPreProcessBase {
public:
    // How far into a frame the key-picture scan reads.
    static constexpr uint32_t kMaxScanBytes = 200;

    explicit CVideoPreProcessBaseH264(uint32_t streamId) : m_streamId(streamId) {}

    // 1 when the frame's parameter set gave a size (written into the copy only).
    int ParseVideoSps(VideoFrame frame) override;
    // out takes in's bytes; out's key flag is set from the scan for "H264" and "H265" (other
    // formats keep it). Returns out's key flag; 0 for a null frame.
    int RunPreprocess(VideoFrame* in, VideoFrame* out) override;
    int SetPreProcessNodePreviewParam(VideoPreProcossPara* para) override;

    // Bytes the scan reads of a frame of this length: 200 above 202 bytes, else length - 3.
    static uint32_t ScanLength(uint32_t length);
    const tagBITMAPINFOHEADER& CaptureFormat() const { return m_capFormat; }
    uint32_t StreamId() const { return m_streamId; }

private:
    uint32_t m_streamId;
    tagBITMAPINFOHEADER m_capFormat{};
};

}  // namespace WVideo
