#include "ZODudu/WVideo/PreProcess/VideoPreProcessNodeH264.h"

#include "ZODudu/WVideo/H264Bitstream.h"

namespace WVideo {

uint32_t CVideoPreProcessBaseH264::ScanLength(uint32_t length) {
    if (length > kMaxScanBytes + 2) return kMaxScanBytes;
    return length > 3 ? length - 3 : 0;
}

int CVideoPreProcessBaseH264::ParseVideoSps(VideoFrame frame) {
    if (frame.data == nullptr || frame.length == 0 || frame.length > uint32_t(INT32_MAX)) return 0;
    if (frame.fourcc == kFourCCH264) return h264_read_video_size(frame.data, int(frame.length), &frame.width, &frame.height);
    if (frame.fourcc == kFourCCH265) return h265_read_video_size(frame.data, int(frame.length), &frame.width, &frame.height);
    return 0;
}

int CVideoPreProcessBaseH264::RunPreprocess(VideoFrame* in, VideoFrame* out) {
    if (in == nullptr || out == nullptr) return 0;
    const uint32_t scan = in->data != nullptr ? ScanLength(in->length) : 0;
    if (in->fourcc == kFourCCH264)
        out->keyFrame = scan > 0 && h264_search_idr(in->data, int(scan)) == 1 ? 1 : 0;
    else if (in->fourcc == kFourCCH265)
        out->keyFrame = scan > 0 && h265_search_irap(in->data, int(scan)) == 1 ? 1 : 0;
    out->data = in->data;
    out->length = in->length;
    return out->keyFrame != 0 ? 1 : 0;
}

int CVideoPreProcessBaseH264::SetPreProcessNodePreviewParam(VideoPreProcossPara* para) {
    if (para == nullptr) return 0;
    m_capFormat = para->capFormat;
    return 1;
}

}  // namespace WVideo
