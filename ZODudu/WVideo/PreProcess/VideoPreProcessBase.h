// The pre-process node of one outgoing camera stream: what sits between the capture source and
// the encoder. The video processor picks one node from the capture FourCC: the coded node
// (VideoPreProcessNodeH264.h) for cameras that deliver "H264" or "H265" and the pixel node
// (VideoPreProcessNodeYuv.h) for every pixel format.
//
// Threads: a node has no lock of its own; the processor calls it under its lock or on its
// thread, one call at a time. The raw-data callback runs inside RunPreprocess on that thread.
#pragma once

#include <cstdint>

#include "ZODudu/WVideo/VideoParam.h"

namespace WVideo {

// What the processor hands to a node for one camera configuration.
struct VideoPreProcossPara {
    tagBITMAPINFOHEADER capFormat;  // the camera's format; the pixel node writes its output format back
    int32_t rotation;               // degrees: 0, 90, 180 or 270
    uint8_t denoise;
    uint8_t deinterlace;            // line filter
    uint8_t vflip;                  // vertical flip
    uint8_t mirror;                 // horizontal flip
    int32_t beautyLevel;            // 0 (off) to 5
};

// A copy of each processed picture for the owner (the local preview): user pointer, frame.
typedef void (*PFN_RawDataCallback)(void* user, VideoFrame* frame);

class CVideoPreProcessBase {
public:
    CVideoPreProcessBase() = default;
    virtual ~CVideoPreProcessBase() = default;
    CVideoPreProcessBase(const CVideoPreProcessBase&) = delete;
    CVideoPreProcessBase& operator=(const CVideoPreProcessBase&) = delete;

    // The camera texture, when the node draws from one; null here.
    virtual void* GetSurfaceTexture() { return nullptr; }
    virtual void SetRenderHwnd(void* /*window*/) {}
    virtual void SetRenderDisplayMode(int /*mode*/) {}
    virtual void DisableCamera(bool /*disable*/) {}
    // Reads the picture size of a coded key frame's sequence parameter set: 1 when it could.
    virtual int ParseVideoSps(VideoFrame /*frame*/) { return 0; }
    // One frame: in is the camera's, out receives what goes to the encoder.
    virtual int RunPreprocess(VideoFrame* in, VideoFrame* out) = 0;
    // Whether a texture frame should be encoded; every node here says yes.
    virtual int NeedEncode() { return 1; }
    virtual int DestroyPreprocess(VideoFrame* /*frame*/) { return 1; }
    // A new camera configuration; 0 for a null or unusable one.
    virtual int SetPreProcessNodePreviewParam(VideoPreProcossPara* para) = 0;
    // The encoder's input format and settings; hardware tells whether it is a hardware encoder.
    virtual int SetPreProcessNodeEncodeParam(const tagBITMAPINFOHEADER& /*format*/,
                                             const Video_Encoder_Param& /*param*/, bool /*hardware*/) {
        return 1;
    }
    // Overlay text: index, text, colour, scale numerator and denominator, x, y.
    virtual void SetText3(int, const wchar_t*, unsigned int, int, int, int, int) {}
    // The default text: text, colour, scale numerator and denominator, x, y.
    virtual void SetText2(const wchar_t*, unsigned int, int, int, int, int) {}
    virtual void SetText(const wchar_t*) {}
    virtual void OnStart() {}
    virtual void ForceKeyFrame() {}
    // The processor clears it when it releases the camera texture; nothing here reads it.
    virtual void SetTextureValid(bool valid) { m_bTextureValid = valid; }

    void SetRawDataCallback(PFN_RawDataCallback callback, void* user) {
        m_rawCallback = callback;
        m_rawUser = user;
    }
    bool TextureValid() const { return m_bTextureValid; }

protected:
    PFN_RawDataCallback m_rawCallback = nullptr;
    void* m_rawUser = nullptr;
    bool m_bTextureValid = true;
};

}  // namespace WVideo
