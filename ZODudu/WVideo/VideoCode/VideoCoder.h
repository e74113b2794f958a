// The video codec API: the one door through which the video path opens, drives and closes video
// encoders and decoders. It picks a codec from the codec loader's catalogue (VideoCodecLoader.h),
// a hardware one when the hardware controller (HWAccController.h) gives a place, and falls back
// to software.
//
// The encode calls take only handles of the encoder open calls and the decode calls only those of
// the decoder open calls: any other handle (empty, of the other kind, or not made by an open
// call) is left as it is and the call does nothing (0).
//
// Encoder ids (Video_Encoder_Param::nEncoderID) map to codec ids: 3, 4, 5, 8 -> H.264 (3),
// 6 -> VP8, 7 -> VP9, 9 -> H.265; any other id -> H.264. In software, H.265 is tried as H.264 and
// VP9 as VP8, and a codec without a software encoder ends as H.264. Callers that want the opened
// codec id read VIDEO_Codec_GetCodecID.
//
// Threads: open and stop calls may come from any thread at once; the loader loads once and the
// controller locks its own state. A handle belongs to one caller at a time: the encode and decode
// calls take no lock.
#pragma once

#include <cstdint>

#include "third/VCodecWrapper/VCodecWrapper.h"

// An open encoder or decoder. Empty (both pointers null) means nothing is open; the caller owns
// what it holds and ends it with the matching stop call.
struct VCodecHandle {
    VideoCodecDllEx* pDll;    // the catalogue slot of the opened codec
    void* pCodec;             // the plug-in's encoder or decoder
    uint8_t bDecoderRender;   // a decoder that draws its own output (none in this system)
};

// Opens an encoder for the settings and input picture format; hardware first when allowed.
// An empty handle means failure.
VCodecHandle VIDEO_Encode_StartCompress(const Video_Encoder_Param& param, const tagBITMAPINFOHEADER& format);
// The same; softwareOnly keeps it off the hardware encoders.
VCodecHandle VIDEO_Encode_StartCompress2(const Video_Encoder_Param& param, const tagBITMAPINFOHEADER& format,
                                         bool softwareOnly);
// One picture into frame.pOutBuf (capacity frame.nOutDataLen). 1 with the output length and key
// flag written back; 0 (frame untouched) on failure or an invalid handle.
int32_t VIDEO_Encode_Compress(VCodecHandle handle, Video_Code_Frame& frame);
// One picture into up to 8 layer outputs: the plug-in's result, 0 for an invalid handle.
int32_t VIDEO_Encode_Compress2(VCodecHandle handle, Video_Code_Frame2& frame);
// Closes the encoder (giving back its hardware place) and empties the handle.
void VIDEO_Encode_StopCompress(VCodecHandle& handle);
// The local value of "avcore.video.gpu.enc.num" is present and above 0.
bool VIDEO_Codec_Get_Hwencode_Enable();

// A decoder for the codec id with temporal scalability and no hardware context: only the H.264
// decoders offer that, so other ids give an empty handle.
VCodecHandle VIDEO_Decode_StartDecompress(int codecId, const tagBITMAPINFOHEADER& format);
// A decoder for the codec id writing pictures of the given format. A non-null hwContext allows a
// hardware decoder (given to it); the booleans ask for temporal and spatial scalability.
VCodecHandle VIDEO_Decode_StartDecompress3(int codecId, void* hwContext, const tagBITMAPINFOHEADER& format,
                                           bool needTemporal, bool needSpatial);
// Decodes one frame and writes the picture out: the plug-in's result, 0 for an invalid handle.
int32_t VIDEO_Decode_Decompress(VCodecHandle handle, Video_Code_Frame& frame);
// The same; output false only checks that a picture of the right size was decoded.
int32_t VIDEO_Decode_Decompress2(VCodecHandle handle, Video_Code_Frame& frame, bool output);
// Closes the decoder (giving back its hardware place) and empties the handle.
void VIDEO_Decode_StopDecompress(VCodecHandle& handle);

// Both pointers are set.
bool VIDEO_Codec_IsValid(VCodecHandle handle);
// The opened codec's id (low 8 bits of the plug-in's), or 255 for a handle without a plug-in.
int VIDEO_Codec_GetCodecID(VCodecHandle handle);
