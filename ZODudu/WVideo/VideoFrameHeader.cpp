#include "ZODudu/WVideo/VideoFrameHeader.h"

namespace {

void WriteWord(uint8_t* out, unsigned codecId, bool keyFrame, uint32_t width, uint32_t height, uint32_t timeStamp,
               unsigned extLength) {
    VideoFrameHeaderV1 h;
    h.SetCodecId(codecId);
    h.SetKeyFrame(keyFrame);
    h.SetMarker(true);
    h.SetWidthDiv8(width / 8);
    h.SetHeightDiv8(height / 8);
    h.SetTimeStamp(timeStamp);
    h.SetExtLength(extLength);
    h.Write(out);
}

}  // namespace

size_t VideoFrameHeaderV1::WriteEncoderLayer(uint8_t* out, unsigned codecId, bool keyFrame, unsigned layer,
                                             uint32_t width, uint32_t height, uint32_t timeStamp, uint32_t svcWord) {
    if (layer != 0) {
        WriteWord(out, codecId, false, width, height, timeStamp, 0);
        return kSize;
    }
    WriteWord(out, codecId, keyFrame, width, height, timeStamp, unsigned(VideoFrameExtSvcInfo::kItemSize));
    out[kSize] = uint8_t(VideoFrameExtSvcInfo::kItemSize << 5 | VideoFrameExtSvcInfo::kItemType);
    for (size_t i = 0; i < 4; ++i) out[kSize + 1 + i] = uint8_t(svcWord >> (8 * i));
    return kSize + VideoFrameExtSvcInfo::kItemSize;
}

size_t VideoFrameHeaderV1::WritePassthrough(uint8_t* out, unsigned codecId, bool keyFrame, uint32_t width,
                                            uint32_t height, uint32_t timeStamp) {
    WriteWord(out, codecId, keyFrame, width, height, timeStamp, 0);
    return kSize;
}

bool ReadVideoFrame(const uint8_t* data, size_t length, VideoFrameInfo* info) {
    VideoFrameHeaderV1 h;
    if (info == nullptr || !VideoFrameHeaderV1::Read(data, length, &h)) return false;
    if (h.WidthDiv8() == 0 || h.HeightDiv8() == 0) return false;
    const size_t end = h.PayloadOffset();
    if (end > length) return false;

    VideoFrameInfo r;
    r.codecId = h.CodecId();
    r.keyFrame = h.KeyFrame();
    r.timeStamp = h.TimeStamp();
    r.width = h.WidthDiv8() * 8;
    r.height = h.HeightDiv8() * 8;
    r.payloadOffset = end;
    r.payloadLength = length - end;

    // Every item lies inside the extension area, which lies inside the frame.
    VideoFrameExtSvcInfo svc;
    for (size_t pos = VideoFrameHeaderV1::kSize; pos < end;) {
        const uint8_t lead = data[pos];
        const size_t itemLen = lead >> 5;
        bool bad = itemLen == 0 || pos + itemLen > end;
        if (!bad && (lead & 0x1F) == VideoFrameExtSvcInfo::kItemType) {
            if (itemLen < VideoFrameExtSvcInfo::kItemSize) {
                bad = true;
            } else {
                VideoFrameExtSvcInfo item;
                for (size_t i = 0; i < 4; ++i) item.word |= uint32_t(data[pos + 1 + i]) << (8 * i);
                bad = item.WidthDiv8() == 0 || item.HeightDiv8() == 0;
                if (!bad) {
                    svc = item;
                    r.hasSvcInfo = true;
                }
            }
        }
        if (bad) {
            r.badItem = true;
            r.badItemOffset = pos;
            r.badItemByte = lead;
            r.hasSvcInfo = false;
            break;
        }
        pos += itemLen;
    }
    if (r.hasSvcInfo) {
        r.width = svc.WidthDiv8() * 8;
        r.height = svc.HeightDiv8() * 8;
        r.temporalLayers = svc.TemporalLayers();
        r.spatialLayers = svc.SpatialLayers();
    }
    *info = r;
    return true;
}
