// Records of the video module that cross component boundaries: the capture and encoder settings
// of one video device (Video_Param) and the state of one render (VideoRender_State). The video
// device component keeps the defaults noted per field; callers that build a record themselves
// zero it first.
#pragma once

#include <cstdint>

// Adaptation profile handed to the resolution ladder.
typedef int32_t VIDEO_PROFILE_TYPE;

struct Video_Capture_Param {
    int32_t nCapDevIndex;       // capture source in the device manager, 0 to 63 (default 0)
    int32_t nWidth;             // 320
    int32_t nHeight;            // 240
    int32_t nFrameRate;         // frames per second, 15
    int32_t nVideoInputIndex;   // 0
    int32_t nVideoStandand;     // 1
    uint8_t bVideoDenoise;      // 1
    uint8_t bVFlip;             // vertical flip, 0
    uint32_t nVideoCsp;         // 1 I420, 8 RGB32, 13 texture, any other NV21 (0x434E454E)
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

// One render's state.
struct VideoRender_State {
    int32_t nFrameRate;   // received (coded) or drawn (raw) frames per second
    int32_t nBitrate;     // received bit/s, 0 for raw pictures
    int32_t nEncoderID;   // codec of the stream, 0 for raw pictures
    uint32_t dwWidth;
    uint32_t dwHeight;
};

// Picture and window records of the renderers, defined by the video module.
struct VideoFrame;
struct tagBITMAPINFOHEADER;
struct tagRECT;
