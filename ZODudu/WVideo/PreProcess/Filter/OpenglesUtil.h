// The GPU beauty filter of one outgoing camera stream. Each frame is uploaded into a texture,
// passed through whitening, blur, high pass, a second blur and the skin-smoothing mix, read back
// as 32-bit pixels and converted to planar "I420" in the frame's own buffer.
//
// Pixels: 32-bit frames (FourCC 0, "RGBA", "BGRA") go to the GPU in memory order, so the
// shaders' red channel holds a BGRA camera frame's blue; planar frames ("I420", "IYUV") are first
// converted into the caller's output buffer in that same byte order. The result goes back to
// planar with the matching conversion. Frames of other FourCCs, of size 0, with a buffer too
// small for their format, or whose 32-bit picture does not fit the caller's output buffer
// (out->length bytes at out->data) pass unchanged (RunPreprocessWithOpengl returns 0); the last
// case is logged once.
//
// The GL context (IOSImgProcess_Create) is made current at the start of every operation and
// detached from the calling thread at its end, so construction, frames and destruction may run
// on different threads, one at a time (the owner serialises them; nothing here locks). Without
// a context every frame passes unchanged. Log lines go to the video module's log hook.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ZODudu/WVideo/PreProcess/Filter/GLImageFilter.h"
#include "ZODudu/WVideo/VideoParam.h"

namespace WVideo {

typedef int32_t BEAUTY_FILTER_TYPE;
constexpr BEAUTY_FILTER_TYPE BEAUTY_FILTER_OES_READ = 0;
constexpr BEAUTY_FILTER_TYPE BEAUTY_FILTER_OES_RENDER = 1;
constexpr BEAUTY_FILTER_TYPE BEAUTY_FILTER_COMPLEXION = 2;
constexpr BEAUTY_FILTER_TYPE BEAUTY_FILTER_GAUSSIAN_BLUR = 3;
constexpr BEAUTY_FILTER_TYPE BEAUTY_FILTER_HIGH_PASS = 4;
constexpr BEAUTY_FILTER_TYPE BEAUTY_FILTER_GAUSSIAN_BLUR2 = 5;
constexpr BEAUTY_FILTER_TYPE BEAUTY_FILTER_ADJUST = 6;
constexpr BEAUTY_FILTER_TYPE BEAUTY_FILTER_OES_REND_YUV = 7;
constexpr BEAUTY_FILTER_TYPE BEAUTY_FILTER_OES_READ_I420 = 8;
constexpr BEAUTY_FILTER_TYPE BEAUTY_FILTER_INPUT = 9;
constexpr int kBeautyFilterSlots = 10;

constexpr uint32_t kFourCCIYUV = MakeFourCC('I', 'Y', 'U', 'V');
constexpr uint32_t kFourCCRGBA = MakeFourCC('R', 'G', 'B', 'A');
constexpr uint32_t kFourCCBGRA = MakeFourCC('B', 'G', 'R', 'A');
constexpr uint32_t kFourCCYUY2 = MakeFourCC('Y', 'U', 'Y', '2');

class OpenglesProcess {
public:
    // Creates the context and the input texture for 1920 x 1080.
    OpenglesProcess();
    virtual ~OpenglesProcess();
    OpenglesProcess(const OpenglesProcess&) = delete;
    OpenglesProcess& operator=(const OpenglesProcess&) = delete;

    // Levels 0 to 5 give the mix intensity 0.0, 0.1, 0.2, 0.4, 0.45, 0.65; anything else 0.1.
    // Kept for the final-mix filter, including one created later. Returns 1.
    int SetBeautyLevel(int level);

    // One frame (in), with out->data a buffer of out->length bytes for the 32-bit picture. On
    // success in holds the "I420" picture (in->length its size), out->data points at it, and 1
    // is returned; 0 leaves the frame as it was.
    int RunPreprocessWithOpengl(VideoFrame* in, VideoFrame* out);

    // Creates the filter of an empty slot, sized from frame; 1 when the slot holds one after. The
    // chain never asks for slots 0, 1, 7 and 8 (the camera-texture filters).
    int AddFilterInner(VideoFrame* frame, BEAUTY_FILTER_TYPE slot);
    // Releases the filter of a slot. Returns 1.
    int RemoveFilterInner(BEAUTY_FILTER_TYPE slot);

    // Releases the filters and the input texture with the context current; the context stays.
    void ReleaseChain();

    std::shared_ptr<GLImageFilter> Filter(BEAUTY_FILTER_TYPE slot) const;
    float Intensity() const { return m_intensity; }
    // The context handle, null when none could be created.
    void* ContextHandle() const { return m_context.handle; }
    GLuint InputTexture() const { return m_inputTexture; }
    // How many times the chain was built.
    int ChainBuilds() const { return m_chainBuilds; }
    // Test hook: the whitening filter's colour table (64 x 64 RGBA texels) replaced by texels,
    // now and whenever the chain is built again. Empty keeps the built-in table.
    void SetWhiteningLookupTable(std::vector<uint8_t> texels);

private:
    struct FboContext {
        bool initialized = false;
        void* handle = nullptr;
    };

    bool InitFboContext(int width, int height);
    void DeInitialiseFbo();
    bool BuildChain(VideoFrame* frame);
    void HostToGpu(const uint8_t* pixels, int width, int height);
    GLuint RunFilter(GLuint texture, VideoFrame* out);

    std::shared_ptr<GLImageFilter> m_filters[kBeautyFilterSlots];
    GLuint m_inputTexture = kGLNone;
    float m_scale = 0.7f;
    float m_intensity = 0.5f;
    bool m_intensitySet = false;
    FboContext m_context;
    int m_chainBuilds = 0;
    bool m_loggedOversize = false;
    std::vector<uint8_t> m_lookupTable;
    std::vector<uint8_t> m_pixels;  // read-back of frames whose own buffer holds the picture
};

}  // namespace WVideo
