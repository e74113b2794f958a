#include "ZODudu/WVideo/VideoCode/VideoCoder.h"

#include <algorithm>
#include <climits>

#include "ZODudu/WVideo/VideoCode/HWAccController.h"
#include "ZODudu/WVideo/VideoCode/VideoCodecLoader.h"
#include "ZODudu/WVideo/WVideo.h"

namespace {

using WVideo::g_hwAccController;
using WVideo::g_videoCodecLoader;

constexpr const char* kCoderSource = "ZODudu/WVideo/VideoCode/VideoCoder";
constexpr uint32_t kFlagIntelNoAsync = 1;

int EncoderCodecId(int encoderId) {
    switch (encoderId) {
        case 6: return kVideoCodecVP8;
        case 7: return kVideoCodecVP9;
        case 9: return kVideoCodecH265;
        default: return kVideoCodecH264;  // 3, 4, 5, 8 and every unknown id
    }
}

bool ReadInfo(const VideoCodecDllEx* dll, VideoCodecPluginInfoEx& info) {
    info = VideoCodecPluginInfoEx{};
    return dll != nullptr && dll->Info != nullptr && dll->Info(&info) != nullptr;
}

// A valid handle whose slot is a catalogue entry of the asked kind. An encoder and a decoder may
// share a plug-in row (OpenH264) but never a slot, so a decoder's handle never reaches an
// encoder's entries (or the reverse), and a table the loader did not give out is never called.
bool OpenedAs(const VCodecHandle& handle, bool encoder) {
    if (!VIDEO_Codec_IsValid(handle)) return false;
    for (uint32_t i = 0; const WVideo::VCodecCatalogueEntry* e = g_videoCodecLoader.Entry(i); ++i)
        if (e->pDll == handle.pDll) return (e->bEncoder != 0) == encoder;
    return false;
}

bool IsHardwarePlugin(const VideoCodecDllEx* dll) {
    VideoCodecPluginInfoEx info;
    return ReadInfo(dll, info) && info.bHardware != 0;
}

// One hardware encoder open for a candidate codec id. The Intel no-async flag goes only to a
// kind-3 plug-in: every attempt starts from the caller's settings.
bool OpenHardwareEncoder(int candidate, const Video_Encoder_Param& param, const tagBITMAPINFOHEADER& format,
                         bool disableIntelAsync, VCodecHandle& handle) {
    VideoCodecDllEx* dll = g_videoCodecLoader.FindCodecById(candidate, true, true, false, false);
    if (dll == nullptr || dll->EncOpen == nullptr) return false;
    Video_Encoder_Param attempt = param;
    VideoCodecPluginInfoEx info;
    if (ReadInfo(dll, info) && info.dwType == kVCodecKindIntelHwEnc && disableIntelAsync)
        attempt.dwFlags |= kFlagIntelNoAsync;
    void* codec = dll->EncOpen(&attempt, &format);
    if (codec == nullptr) return false;
    handle.pDll = dll;
    handle.pCodec = codec;
    return true;
}

// The hardware attempt: a place, then the codec id and, failing that, H.264. The place is given
// back unless an encoder opened.
bool TryHardwareEncoder(int codecId, const Video_Encoder_Param& param, const tagBITMAPINFOHEADER& format,
                        VCodecHandle& handle) {
    bool h265 = false;
    bool disableIntelAsync = false;
    if (g_hwAccController.GetConfigCenter() != nullptr) {
        bool value = false;
        if (g_hwAccController.GetBool("avcore.codec.video.h265", &value)) {
            h265 = value;
            WVIDEO_LOG(kCoderSource, "INF:VIDEO_Encode_StartCompress: enable H.265 feature status [%d]!\n", int(h265));
        } else {
            WVIDEO_LOG(kCoderSource, "INF:VIDEO_Encode_StartCompress: disable H.265 feature!\n");
        }
        if (g_hwAccController.LocalGetBool("avcore.video.enc.intel.disasync", &value)) {
            disableIntelAsync = value;
            WVIDEO_LOG(kCoderSource, "config disableIntelAsync : %d", int(disableIntelAsync));
        }
    }
    const int candidate = (!h265 && codecId == kVideoCodecH265) ? kVideoCodecH264 : codecId;
    if (!g_hwAccController.IncreaseCurHWAccEncoder()) return false;
    if (!g_hwAccController.IsUnSupportedEncCodecID(candidate) &&
        OpenHardwareEncoder(candidate, param, format, disableIntelAsync, handle))
        return true;
    if (candidate != kVideoCodecH264 &&
        OpenHardwareEncoder(kVideoCodecH264, param, format, disableIntelAsync, handle))
        return true;
    g_hwAccController.DecreaseCurHWAccEncoder();
    return false;
}

}  // namespace

VCodecHandle VIDEO_Encode_StartCompress(const Video_Encoder_Param& param, const tagBITMAPINFOHEADER& format) {
    return VIDEO_Encode_StartCompress2(param, format, false);
}

VCodecHandle VIDEO_Encode_StartCompress2(const Video_Encoder_Param& param, const tagBITMAPINFOHEADER& format,
                                         bool softwareOnly) {
    g_videoCodecLoader.Init(WVideo::g_hVideoModule.load(std::memory_order_acquire));
    VCodecHandle handle{};
    const bool needTemporal = param.cSvc != 0 && param.cTemporalLayerNum > 1;
    const bool needSpatial = param.cSvc != 0 && param.cSpatialLayerNum > 1;
    if (!g_videoCodecLoader.IsInited()) return handle;

    int codecId = EncoderCodecId(param.nEncoderID);
    bool opened = !needTemporal && !needSpatial && !softwareOnly && TryHardwareEncoder(codecId, param, format, handle);
    while (!opened) {
        int candidate = codecId == kVideoCodecH265 ? kVideoCodecH264 : codecId;
        if (candidate == kVideoCodecVP9) candidate = kVideoCodecVP8;
        VideoCodecDllEx* dll = g_videoCodecLoader.FindCodecById(candidate, true, false, needTemporal, needSpatial);
        void* codec = dll != nullptr && dll->EncOpen != nullptr ? dll->EncOpen(&param, &format) : nullptr;
        if (codec != nullptr) {
            handle.pDll = dll;
            handle.pCodec = codec;
            opened = true;
        } else if (candidate == kVideoCodecH264) {
            return VCodecHandle{};
        } else {
            codecId = kVideoCodecH264;
        }
    }
    WVIDEO_LOG(kCoderSource, "VIDEO_Encode_StartCompress:: Final encoder is %s",
               g_videoCodecLoader.GetCodecNameByDll(handle.pDll));
    return handle;
}

int32_t VIDEO_Encode_Compress(VCodecHandle handle, Video_Code_Frame& frame) {
    if (!OpenedAs(handle, true) || handle.pDll->EncFrameEnc == nullptr) return 0;
    Video_Code_Frame2 layered{};
    layered.pData = frame.pData;
    layered.nDataLen = frame.nDataLen;
    layered.pOutBuf[0] = frame.pOutBuf;
    layered.nOutDataLen[0] = int32_t(std::min<uint32_t>(frame.nOutDataLen, INT32_MAX));
    layered.bKeyFrame = frame.bKeyFrame;
    if (handle.pDll->EncFrameEnc(handle.pCodec, &layered) == 0) return 0;
    frame.nOutDataLen = uint32_t(std::max<int32_t>(layered.nOutDataLen[0], 0));
    frame.bKeyFrame = layered.bKeyFrame;
    frame.pOutBuf = layered.pOutBuf[0];
    return 1;
}

int32_t VIDEO_Encode_Compress2(VCodecHandle handle, Video_Code_Frame2& frame) {
    if (!OpenedAs(handle, true) || handle.pDll->EncFrameEnc == nullptr) return 0;
    return handle.pDll->EncFrameEnc(handle.pCodec, &frame);
}

void VIDEO_Encode_StopCompress(VCodecHandle& handle) {
    if (!OpenedAs(handle, true)) return;
    VideoCodecDllEx* dll = handle.pDll;
    if (dll->EncClose != nullptr) dll->EncClose(handle.pCodec);
    handle.pDll = nullptr;
    handle.pCodec = nullptr;
    if (IsHardwarePlugin(dll)) g_hwAccController.DecreaseCurHWAccEncoder();
}

bool VIDEO_Codec_Get_Hwencode_Enable() { return g_hwAccController.IsHWEncodeEnabled(); }

VCodecHandle VIDEO_Decode_StartDecompress(int codecId, const tagBITMAPINFOHEADER& format) {
    return VIDEO_Decode_StartDecompress3(codecId, nullptr, format, true, false);
}

VCodecHandle VIDEO_Decode_StartDecompress3(int codecId, void* hwContext, const tagBITMAPINFOHEADER& format,
                                           bool needTemporal, bool needSpatial) {
    g_videoCodecLoader.Init(WVideo::g_hVideoModule.load(std::memory_order_acquire));
    VCodecHandle handle{};
    if (!g_videoCodecLoader.IsInited()) return handle;

    VideoCodecDllEx* dll = nullptr;
    void* codec = nullptr;
    if (hwContext != nullptr && g_hwAccController.IncreaseCurHWAccDecoder()) {
        if (!g_hwAccController.IsUnSupportedDecCodecID(codecId)) {
            dll = g_videoCodecLoader.FindCodecById(codecId, false, true, needTemporal, needSpatial);
            if (dll != nullptr && dll->DecOpen != nullptr) {
                codec = dll->DecOpen(hwContext, &format);
                if (codec == nullptr) WVIDEO_LOG(kCoderSource, "DllDecOpen failed,try software decode.\r\n");
            }
        }
        if (codec == nullptr) g_hwAccController.DecreaseCurHWAccDecoder();
    }
    if (codec == nullptr) {
        dll = g_videoCodecLoader.FindCodecById(codecId, false, false, needTemporal, needSpatial);
        codec = dll != nullptr && dll->DecOpen != nullptr ? dll->DecOpen(hwContext, &format) : nullptr;
        if (codec == nullptr) return handle;
    }
    VideoCodecPluginInfoEx info;
    ReadInfo(dll, info);
    handle.pDll = dll;
    handle.pCodec = codec;
    handle.bDecoderRender = info.bDecoderRender;
    WVIDEO_LOG(kCoderSource, "VIDEO_Encode_StartDecompress:: Final decoder is %s",
               g_videoCodecLoader.GetCodecNameByDll(dll));
    return handle;
}

int32_t VIDEO_Decode_Decompress(VCodecHandle handle, Video_Code_Frame& frame) {
    return VIDEO_Decode_Decompress2(handle, frame, true);
}

int32_t VIDEO_Decode_Decompress2(VCodecHandle handle, Video_Code_Frame& frame, bool output) {
    if (!OpenedAs(handle, false) || handle.pDll->DecFrameDec == nullptr) return 0;
    return handle.pDll->DecFrameDec(handle.pCodec, &frame, output);
}

void VIDEO_Decode_StopDecompress(VCodecHandle& handle) {
    WVIDEO_LOG(kCoderSource, "VIDEO_Decode_StopDecompress:: stop decoder.");
    if (!OpenedAs(handle, false)) return;
    VideoCodecDllEx* dll = handle.pDll;
    if (dll->DecClose != nullptr) dll->DecClose(handle.pCodec);
    handle.pDll = nullptr;
    handle.pCodec = nullptr;
    if (IsHardwarePlugin(dll)) {
        WVIDEO_LOG(kCoderSource, "VIDEO_Decode_StopDecompress:: decrease HW decoder count.");
        g_hwAccController.DecreaseCurHWAccDecoder();
    }
}

bool VIDEO_Codec_IsValid(VCodecHandle handle) { return handle.pDll != nullptr && handle.pCodec != nullptr; }

int VIDEO_Codec_GetCodecID(VCodecHandle handle) {
    VideoCodecPluginInfoEx info;
    if (!ReadInfo(handle.pDll, info)) return 255;
    return int(info.dwCodecID & 0xFF);
}
