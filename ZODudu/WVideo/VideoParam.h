// Records of the video module that cross component boundaries: one picture or coded frame
// (VideoFrame) and its format (tagBITMAPINFOHEADER), the capture and encoder settings of one
// video device (Video_Param, with MakeDefaultVideoParam giving the device component's defaults),
// what a capture source reports about itself (CamPara) and the state of one render
// (VideoRender_State). Callers that build a record themselves zero it first.
#pragma once

#include <cstdint>

namespace WVideo {
class CVideoPreProcessBase;
}

// A format code of four characters, the first in the lowest byte.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Frame formats. kFourCCRGB (0) is 32-bit RGB; "TEXT" frames carry a 128-byte texture descriptor
// in place of pixels.
constexpr uint32_t kFourCCRGB = 0;
constexpr uint32_t kFourCCI420 = MakeFourCC('I', '4', '2', '0');
constexpr uint32_t kFourCCNV21 = MakeFourCC('N', 'V', '2', '1');
constexpr uint32_t kFourCCH264 = MakeFourCC('H', '2', '6', '4');
constexpr uint32_t kFourCCH265 = MakeFourCC('H', '2', '6', '5');
constexpr uint32_t kFourCCTexture = MakeFourCC('T', 'E', 'X', 'T');

// One frame handed along the video path; the bytes belong to whoever wrote the record.
struct VideoFrame {
    uint32_t width;
    uint32_t height;
    uint32_t fourcc;        // one of the kFourCC codes
    int64_t sampleTime;     // capture time as the writer gave it, passed through unchanged
    uint8_t* data;
    uint32_t length;        // bytes at data
    uint8_t keyFrame;       // coded frames: a key frame
    uint8_t rateControl;    // mark of the video processor's processing step
    WVideo::CVideoPreProcessBase* node;  // node that produced the frame, or null
};

// The picture format of a frame or a capture source (the layout of the Windows record of this
// name). biCompression holds a kFourCC code; the RGB family's rows run bottom-up.
struct tagBITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

// Adaptation profile handed to the resolution ladder: 0 fixed, 1 to 3 adaptive.
typedef int32_t VIDEO_PROFILE_TYPE;

// Capture colour-space codes of Video_Capture_Param::nVideoCsp.
constexpr uint32_t kVideoCspI420 = 1;
constexpr uint32_t kVideoCspRGB32 = 8;
constexpr uint32_t kVideoCspTexture = 13;
constexpr uint32_t kVideoCspDefault = 0x434E454E;  // NV21

struct Video_Capture_Param {
    int32_t nCapDevIndex;       // capture source in the device manager, 0 to 63 (default 0)
    int32_t nWidth;             // 320
    int32_t nHeight;            // 240
    int32_t nFrameRate;         // frames per second, 15
    int32_t nVideoInputIndex;   // 0
    int32_t nVideoStandand;     // 1
    uint8_t bVideoDenoise;      // 1
    uint8_t bVFlip;             // vertical flip, 0
    uint32_t nVideoCsp;         // a kVideoCsp code; any other value is NV21 (0x434E454E)
    uint8_t bHFlip;             // mirror, handed to the pre-process node, 0
    uint32_t nBeautyLevel;      // beauty filter 0 to 5, 0
};

// Widths, heights and bit rates of spatial layers 1 to 8 (layer 1 the smallest).
struct Encoder_Svc_Info {
    uint16_t wWidth[8];
    uint16_t wHeight[8];
    uint32_t dwBitrate[8];      // bit/s
};

struct Video_Encoder_Param {
    int32_t nEncoderID;         // requested encoder (3); the opened codec id on return
    int32_t nEncoderMode;       // 0 constant quality, 1 constant bit rate (default), 2 average
    int32_t nFrameRate;         // 15
    int32_t nVBRQuality;        // 0 to 100 for mode 0, 80
    int32_t nQuality;           // 100
    int32_t nBitRate;           // bit/s, 256000
    int32_t nKeyFrameInterval;  // frames, 15
    int32_t nSliceMaxSize;      // bytes, 0 no limit
    int32_t nEncoderProfile;    // speed level 1 to 10
    uint8_t cSvc;               // scalable coding requested
    uint8_t cTemporalLayerNum;
    uint8_t cSpatialLayerNum;
    uint8_t cQualityLayerNum;   // set to 1 with the layer counts; no codec reads it
    Encoder_Svc_Info svcInfo;
    int32_t nRotation;          // picture rotation in degrees, kept by the video processor
    uint32_t dwFlags;           // bit 0: no asynchronous encoding in a hardware encoder
};

struct Video_Param {
    VIDEO_PROFILE_TYPE profile;   // 0
    Video_Capture_Param CapParam;
    Video_Encoder_Param EncParam;
};

// The settings a video device starts from: capture 320 x 240 at 15 fps in NV21 with denoise,
// H.264 (3) at constant bit rate, 15 fps, 256 kbit/s, a key frame every 15 frames.
inline Video_Param MakeDefaultVideoParam() {
    Video_Param p{};
    p.CapParam.nWidth = 320;
    p.CapParam.nHeight = 240;
    p.CapParam.nFrameRate = 15;
    p.CapParam.nVideoStandand = 1;
    p.CapParam.bVideoDenoise = 1;
    p.CapParam.nVideoCsp = kVideoCspDefault;
    p.EncParam.nEncoderID = 3;
    p.EncParam.nEncoderMode = 1;
    p.EncParam.nFrameRate = 15;
    p.EncParam.nVBRQuality = 80;
    p.EncParam.nQuality = 100;
    p.EncParam.nBitRate = 256000;
    p.EncParam.nKeyFrameInterval = 15;
    return p;
}

// What a capture source reports about itself: its settings and the format of the frames it
// delivers.
struct CamPara {
    Video_Param param;
    tagBITMAPINFOHEADER format;
    uint8_t bDenoise;
    uint8_t bDeinterlace;
};

// One render's state.
struct VideoRender_State {
    int32_t nFrameRate;   // received (coded) or drawn (raw) frames per second
    int32_t nBitrate;     // received bit/s, 0 for raw pictures
    int32_t nEncoderID;   // codec of the stream, 0 for raw pictures
    uint32_t dwWidth;
    uint32_t dwHeight;
};

// Window rectangle of the renderers.
struct tagRECT;
