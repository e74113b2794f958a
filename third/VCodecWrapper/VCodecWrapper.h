// The contract of the video codec plug-ins: codec ids and plug-in kinds, the self-description a
// plug-in fills in, its table of entry points, and the frame records the entry points exchange.
// The encoder settings are Video_Encoder_Param (ZODudu/WVideo/VideoParam.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZODudu/WVideo/VideoParam.h"

// Codec ids, shared with the codec API and the video frame header (its low 4 bits).
enum : int32_t {
    kVideoCodecWMV9 = 2,   // FFmpeg's WMV3 decoder
    kVideoCodecH264 = 3,
    kVideoCodecMPEG4 = 5,  // MPEG-4 Part 2 (Xvid)
    kVideoCodecVP8 = 6,
    kVideoCodecVP9 = 7,
    kVideoCodecH265 = 9,
};

// Plug-in kinds: the slot the loader puts a plug-in in.
enum : uint32_t {
    kVCodecKindWMV9Dmo = 1,
    kVCodecKindXvid = 2,
    kVCodecKindIntelHwEnc = 3,  // known to the codec API only, for one encoder flag
    kVCodecKindFFmpegDec = 4,
    kVCodecKindFFmpegHwEnc = 8,
    kVCodecKindNativeHwDec = 32,
    kVCodecKindX264 = 35,
    kVCodecKindX265 = 36,
    kVCodecKindVpx = 37,  // external VP8/VP9 codec
    kVCodecKindOpenH264 = 38,
};

// A plug-in's self-description; the plug-in zero-fills it before writing its values.
struct VideoCodecPluginInfoEx {
    uint32_t dwVersion;      // nothing reads it
    uint32_t dwCodecID;      // a kVideoCodec id
    uint32_t dwType;         // a kVCodecKind
    uint8_t bHardware;       // the codec API decrements its hardware counters on close
    uint8_t bDecoderRender;  // the decoder draws its own output (no plug-in of this system does)
    uint8_t bEncode;
    uint8_t bDecode;
    uint8_t bTemporalSvc;
    uint8_t bSpatialSvc;
    char szName[64];         // zero-terminated
};

// What EncConfig's value is.
enum EncConfigType : int32_t {
    ENC_CONFIG_PARAM = 0,    // const Video_Encoder_Param*: new settings
    ENC_CONFIG_CONTEXT = 1,  // a platform context pointer (FFmpeg hardware plug-ins only)
};

// One frame through the simple encode call and through every decoder. Buffers are not owned.
struct Video_Code_Frame {
    unsigned char* pData;   // raw picture to encode, or one coded frame to decode
    uint32_t nDataLen;
    unsigned char* pOutBuf;
    uint32_t nOutDataLen;   // bytes produced (callers may put the capacity here; no codec checks it)
    uint8_t bKeyFrame;      // encoding: in, force a key frame; out, the frame is a key frame
    uint16_t wDecWidth8;    // decoded width / 8 (OpenH264 decoder only)
    uint16_t wDecHeight8;   // decoded height / 8 (OpenH264 decoder only)
};

// One frame through the layered encode call: one output per spatial layer (single-layer encoders
// use the first). Buffers are not owned.
struct Video_Code_Frame2 {
    unsigned char* pData;
    uint32_t nDataLen;
    unsigned char* pOutBuf[8];
    int32_t nOutDataLen[8];
    uint8_t bKeyFrame;      // in: force a key frame; out: an IDR frame was produced
};

// A plug-in's entry points. Handles are the plug-in's own; a null entry is one it lacks.
typedef VideoCodecPluginInfoEx* (*PFN_VCodecInfo)(VideoCodecPluginInfoEx* info);
typedef void* (*PFN_VCodecEncOpen)(const Video_Encoder_Param* param, const tagBITMAPINFOHEADER* format);
typedef int32_t (*PFN_VCodecEncFrameEnc)(void* encoder, Video_Code_Frame2* frame);
typedef int32_t (*PFN_VCodecEncConfig)(void* encoder, EncConfigType type, const void* value);
typedef void (*PFN_VCodecEncClose)(void* encoder);
typedef void* (*PFN_VCodecDecOpen)(void* hwContext, const tagBITMAPINFOHEADER* format);
typedef int32_t (*PFN_VCodecDecFrameDec)(void* decoder, Video_Code_Frame* frame, bool output);
typedef void (*PFN_VCodecDecClose)(void* decoder);
typedef int32_t (*PFN_VCodecDecSetDisplayMode)(void* decoder, int32_t mode);
// code 1 reads the window rectangle, 2 the drawing rectangle, 100 draws.
typedef int32_t (*PFN_VCodecDecRenderControl)(void* decoder, int32_t code, tagRECT* rect);

// One plug-in's table: thirteen pointer-sized words.
struct VideoCodecDllEx {
    PFN_VCodecInfo Info;                 // fills and returns its argument; null gives null
    PFN_VCodecEncOpen EncOpen;           // null unless both arguments are given
    PFN_VCodecEncFrameEnc EncFrameEnc;   // nonzero on success, 0 for a null argument
    PFN_VCodecEncConfig EncConfig;       // nonzero on success
    PFN_VCodecEncClose EncClose;         // a null handle does nothing
    PFN_VCodecDecOpen DecOpen;
    PFN_VCodecDecFrameDec DecFrameDec;   // nonzero on success
    PFN_VCodecDecClose DecClose;
    void* pReserved9;
    PFN_VCodecDecSetDisplayMode DecSetDisplayMode;   // for decoders that draw their output
    void* pReserved11;
    PFN_VCodecDecRenderControl DecRenderControl;     // for decoders that draw their output
    void* pReserved13;  // the loader keeps an available flag in the low byte of its copies
};
static_assert(sizeof(VideoCodecDllEx) == 13 * sizeof(void*), "thirteen words");
static_assert(offsetof(VideoCodecDllEx, DecClose) == 7 * sizeof(void*), "word 8");
static_assert(offsetof(VideoCodecDllEx, DecSetDisplayMode) == 9 * sizeof(void*), "word 10");
static_assert(offsetof(VideoCodecDllEx, DecRenderControl) == 11 * sizeof(void*), "word 12");
