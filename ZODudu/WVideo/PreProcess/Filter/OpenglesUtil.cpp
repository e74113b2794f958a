#include "ZODudu/WVideo/PreProcess/Filter/OpenglesUtil.h"

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>

#include "ZODudu/WVideo/PreProcess/Filter/GLImageBeautyFilters.h"
#include "ZODudu/WVideo/PreProcess/Filter/GLImageOesFilters.h"
#include "ZODudu/WVideo/WVideo.h"
#include "platform/gl/ESContext.h"

namespace WVideo {
namespace {

constexpr const char* kProcessSource = "ZODudu/WVideo/PreProcess/Filter/OpenglesUtil";

const float kQuadPositions[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
const float kQuadTexCoords[8] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
const uint16_t kQuadIndices[6] = {0, 1, 2, 1, 3, 2};
// Each draw with kQuadTexCoords turns the rows over. The high pass draws upright instead, so that
// its blurred detail lines up with the whitened picture and its blur in the final mix (each blur
// turns the rows over twice).
const float kUprightTexCoords[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

constexpr float kLevelIntensity[6] = {0.0f, 0.1f, 0.2f, 0.4f, 0.45f, 0.65f};

// Makes the chain's context current for one operation and, unless it was current already (an
// operation within another), detaches it from the thread after, whatever context the chain
// holds by then.
class CurrentContext {
public:
    explicit CurrentContext(void* const* handle)
        : m_handle(handle),
          m_nested(*handle != nullptr && static_cast<zmgl::ESContext*>(*handle)->isCurrent()),
          m_ok(IOSImgProcess_MakeContext(*handle) == 1) {}
    ~CurrentContext() {
        if (!m_nested) IOSImgProcess_Destroy(*m_handle);
    }
    bool ok() const { return m_ok; }

private:
    void* const* m_handle;
    bool m_nested;
    bool m_ok;
};

uint64_t I420Size(uint64_t w, uint64_t h) { return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2); }

}  // namespace

OpenglesProcess::OpenglesProcess() {
    InitFboContext(1920, 1080);
    IOSImgProcess_Destroy(m_context.handle);
}

OpenglesProcess::~OpenglesProcess() {
    {
        CurrentContext current(&m_context.handle);
        ReleaseChain();
    }
    DeInitialiseFbo();
}

bool OpenglesProcess::InitFboContext(int width, int height) {
    if (m_context.initialized) return true;
    WVIDEO_LOG(kProcessSource, "InitFboContext openglContext[%p],nFboWidth[%d],nFboHeight[%d]", m_context.handle,
               width, height);
    m_context.handle = IOSImgProcess_Create(nullptr, width, height);
    if (m_context.handle == nullptr) {
        WVIDEO_LOG(kProcessSource, "create context failed!");
        return false;
    }
    glGenTextures(1, &m_inputTexture);
    glBindTexture(GL_TEXTURE_2D, m_inputTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    m_context.initialized = true;
    WVIDEO_LOG(kProcessSource, "InitFboContext openglContext[%p],[%p],[%p],[%p],[%p],nFboWidth[%d],nFboHeight[%d],",
               m_context.handle, static_cast<void*>(m_filters[2].get()), static_cast<void*>(m_filters[3].get()),
               static_cast<void*>(m_filters[4].get()), static_cast<void*>(m_filters[6].get()), width, height);
    WVIDEO_LOG(kProcessSource, " InitFbo:context[%p],m_FboTextureId[%d]", m_context.handle, int(m_inputTexture));
    return true;
}

void OpenglesProcess::DeInitialiseFbo() {
    WVIDEO_LOG(kProcessSource, "DeInitialiseFbo context[%p],[[%p],[%p],[%p]", m_context.handle,
               static_cast<void*>(m_filters[2].get()), static_cast<void*>(m_filters[3].get()),
               static_cast<void*>(m_filters[6].get()));
    if (m_context.handle != nullptr) {
        IOSImgProcess_Destroy(m_context.handle);
        // The context goes with its record: a rebuilt chain makes a new one.
        IOSImgProcess_Release(m_context.handle);
    }
    m_context.handle = nullptr;
    m_context.initialized = false;
}

void OpenglesProcess::ReleaseChain() {
    CurrentContext current(&m_context.handle);
    // Filters delete their objects in their own context; the slot order is the reverse of creation.
    for (BEAUTY_FILTER_TYPE slot : {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}) m_filters[slot].reset();
    if (m_inputTexture != kGLNone && current.ok()) glDeleteTextures(1, &m_inputTexture);
    m_inputTexture = kGLNone;
}

int OpenglesProcess::SetBeautyLevel(int level) {
    m_intensity = level >= 0 && level <= 5 ? kLevelIntensity[level] : 0.1f;
    m_intensitySet = true;
    if (auto* adjust = dynamic_cast<GLImageBeautyAdjustFilter*>(m_filters[BEAUTY_FILTER_ADJUST].get()))
        adjust->SetIntensity(m_intensity);
    return 1;
}

void OpenglesProcess::SetWhiteningLookupTable(std::vector<uint8_t> texels) {
    m_lookupTable = std::move(texels);
    auto* whitening = dynamic_cast<GLImageBeautyComplexionFilter*>(m_filters[BEAUTY_FILTER_COMPLEXION].get());
    if (whitening != nullptr && !m_lookupTable.empty()) {
        CurrentContext current(&m_context.handle);
        whitening->ReplaceLookupTable(m_lookupTable);
    }
}

std::shared_ptr<GLImageFilter> OpenglesProcess::Filter(BEAUTY_FILTER_TYPE slot) const {
    return slot >= 0 && slot < kBeautyFilterSlots ? m_filters[slot] : nullptr;
}

int OpenglesProcess::AddFilterInner(VideoFrame* frame, BEAUTY_FILTER_TYPE slot) {
    if (slot < 0 || slot >= kBeautyFilterSlots || frame == nullptr) return 0;
    if (m_filters[slot]) return 1;
    void* context = m_context.handle;
    if (context == nullptr) return 0;
    CurrentContext current(&m_context.handle);
    if (!current.ok()) return 0;
    const int width = int(frame->width);
    const int height = int(frame->height);
    const int smallWidth = int(m_scale * float(width));
    const int smallHeight = int(m_scale * float(height));
    std::shared_ptr<GLImageFilter> filter;
    switch (slot) {
    case BEAUTY_FILTER_COMPLEXION: {
        auto whitening = std::make_shared<GLImageBeautyComplexionFilter>(context);
        whitening->Init();
        if (!m_lookupTable.empty()) whitening->ReplaceLookupTable(m_lookupTable);
        whitening->SetPictureSize(width, height);
        whitening->InitFrameBuffer(width, height);
        filter = whitening;
        break;
    }
    case BEAUTY_FILTER_GAUSSIAN_BLUR:
    case BEAUTY_FILTER_GAUSSIAN_BLUR2: {
        auto blur = std::make_shared<GLImageGaussianBlurFilter>(context);
        blur->Init();
        blur->SetPictureSize(width, height);
        blur->Pass(0).SetDivisors(0.0f, float(smallHeight));
        blur->Pass(1).SetDivisors(float(smallWidth), 0.0f);
        blur->InitFrameBuffer(smallWidth, smallHeight);
        filter = blur;
        break;
    }
    case BEAUTY_FILTER_HIGH_PASS:
        filter = std::make_shared<GLImageBeautyHighPassFilter>(context);
        filter->Init();
        filter->SetPictureSize(width, height);
        filter->InitFrameBuffer(smallWidth, smallHeight);
        break;
    case BEAUTY_FILTER_ADJUST: {
        auto adjust = std::make_shared<GLImageBeautyAdjustFilter>(context);
        adjust->Init();
        adjust->SetPictureSize(width, height);
        adjust->InitFrameBuffer(width, height);
        adjust->SetReadBack(true);
        if (m_intensitySet) adjust->SetIntensity(m_intensity);
        filter = adjust;
        break;
    }
    case BEAUTY_FILTER_INPUT:
        if (frame->fourcc == kFourCCRGBA)
            filter = MakeRGBAInputFilter(context);
        else if (frame->fourcc == kFourCCYUY2)
            filter = MakeShaderlessInputFilter(context);
        else
            filter = MakeI420InputFilter(context);
        filter->Init();
        filter->SetPictureSize(width, height);
        filter->InitFrameBuffer(width, height);
        break;
    case BEAUTY_FILTER_OES_READ:
        filter = std::make_shared<GLImageOesReadFilter>(context);
        filter->Init();
        filter->SetPictureSize(width, height);
        filter->InitFrameBuffer(width, height);
        break;
    case BEAUTY_FILTER_OES_RENDER:
    case BEAUTY_FILTER_OES_REND_YUV: {
        std::shared_ptr<GLImageOesRenderFilter> render;
        if (slot == BEAUTY_FILTER_OES_RENDER)
            render = std::make_shared<GLImageOesRenderFilter>(context);
        else
            render = std::make_shared<GLImageOesRendYUVFilter>(context);
        render->Init();
        render->SetPictureSize(width, height);
        render->InitFrameBufferEncode(width, height);
        render->SetReadBack(slot == BEAUTY_FILTER_OES_REND_YUV);
        filter = render;
        break;
    }
    case BEAUTY_FILTER_OES_READ_I420:
        filter = std::make_shared<GLImageOesReadI420Filter>(context);
        filter->Init();
        filter->SetPictureSize(width, height);
        filter->InitFrameBuffer(width, height);
        filter->SetReadBack(true);
        break;
    default:
        return 0;
    }
    m_filters[slot] = std::move(filter);
    return 1;
}

int OpenglesProcess::RemoveFilterInner(BEAUTY_FILTER_TYPE slot) {
    if (slot < 0 || slot >= kBeautyFilterSlots) return 1;
    if (m_filters[slot]) {
        CurrentContext current(&m_context.handle);
        m_filters[slot].reset();
    }
    return 1;
}

bool OpenglesProcess::BuildChain(VideoFrame* frame) {
    const GLImageFilter* whitening = m_filters[BEAUTY_FILTER_COMPLEXION].get();
    if (whitening != nullptr && whitening->FrameWidth() == int(frame->width) && whitening->FrameHeight() == int(frame->height))
        return true;
    if (whitening != nullptr) {
        WVIDEO_LOG(kProcessSource, "frame size %ux%u: beauty chain rebuilt", frame->width, frame->height);
        ReleaseChain();
        DeInitialiseFbo();
        if (!InitFboContext(int(frame->width), int(frame->height))) return false;
    }
    for (BEAUTY_FILTER_TYPE slot : {2, 3, 4, 5, 6, 9}) AddFilterInner(frame, slot);
    ++m_chainBuilds;
    return m_filters[BEAUTY_FILTER_COMPLEXION] != nullptr;
}

void OpenglesProcess::HostToGpu(const uint8_t* pixels, int width, int height) {
    glBindTexture(GL_TEXTURE_2D, m_inputTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
}

GLuint OpenglesProcess::RunFilter(GLuint texture, VideoFrame* out) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    auto& whitening = m_filters[BEAUTY_FILTER_COMPLEXION];
    if (!whitening) return texture;
    const GLuint whitened = whitening->DrawToTexture(texture, kQuadPositions, kQuadTexCoords, kQuadIndices);
    GLuint blurred = whitened;
    if (auto& blur = m_filters[BEAUTY_FILTER_GAUSSIAN_BLUR])
        blurred = blur->DrawToTexture(whitened, kQuadPositions, kQuadTexCoords, kQuadIndices);
    GLuint highPass = blurred;
    if (auto* filter = dynamic_cast<GLImageBeautyHighPassFilter*>(m_filters[BEAUTY_FILTER_HIGH_PASS].get())) {
        filter->SetBlurTexture(blurred);
        highPass = filter->DrawToTexture(whitened, kQuadPositions, kUprightTexCoords, kQuadIndices);
    }
    GLuint detail = whitened;
    if (auto& blur2 = m_filters[BEAUTY_FILTER_GAUSSIAN_BLUR2])
        detail = blur2->DrawToTexture(highPass, kQuadPositions, kQuadTexCoords, kQuadIndices);
    auto* adjust = dynamic_cast<GLImageBeautyAdjustFilter*>(m_filters[BEAUTY_FILTER_ADJUST].get());
    if (adjust == nullptr) return detail;
    adjust->SetBlurTexture(blurred);
    adjust->SetHighPassBlurTexture(detail);
    return adjust->DrawToTexture(whitened, kQuadPositions, kQuadTexCoords, kQuadIndices, out);
}

int OpenglesProcess::RunPreprocessWithOpengl(VideoFrame* in, VideoFrame* out) {
    if (in == nullptr || out == nullptr || in->data == nullptr || in->width == 0 || in->height == 0) return 0;
    const uint32_t fourcc = in->fourcc;
    const bool planar = fourcc == kFourCCI420 || fourcc == kFourCCIYUV;
    const bool ownBuffer = fourcc == kFourCCRGBA || fourcc == kFourCCBGRA;
    if (!planar && !ownBuffer && fourcc != kFourCCRGB) return 0;
    const uint64_t width = in->width;
    const uint64_t height = in->height;
    const uint64_t pixelBytes = width * height * 4;
    const uint64_t i420Bytes = I420Size(width, height);
    if (width > 16384 || height > 16384) return 0;
    if (uint64_t(in->length) < (planar ? i420Bytes : pixelBytes)) return 0;
    if (!ownBuffer && (out->data == nullptr || uint64_t(out->length) < pixelBytes)) {
        if (!m_loggedOversize) {
            WVIDEO_LOG(kProcessSource, "frame %ux%u needs %llu bytes, output buffer holds %u: passed without beauty",
                       in->width, in->height, static_cast<unsigned long long>(pixelBytes), out->length);
            m_loggedOversize = true;
        }
        return 0;
    }

    CurrentContext current(&m_context.handle);
    if (!current.ok()) return 0;

    const int w = int(width);
    const int h = int(height);
    const int halfWidth = int((width + 1) / 2);
    const int halfHeight = int((height + 1) / 2);
    uint8_t* pixels = in->data;
    uint8_t* result = out->data;
    if (planar) {
        // In the camera's byte order, so that the conversion back below returns the same colours.
        const uint8_t* y = in->data;
        const uint8_t* u = y + width * height;
        const uint8_t* v = u + uint64_t(halfWidth) * uint64_t(halfHeight);
        libyuv::I420ToARGB(y, w, u, halfWidth, v, halfWidth, out->data, w * 4, w, h);
        pixels = out->data;
    } else if (ownBuffer) {
        // The picture is read back apart from the frame, which then receives the planes.
        m_pixels.resize(size_t(pixelBytes));
        result = m_pixels.data();
    }

    VideoFrame sized = *in;
    sized.fourcc = kFourCCBGRA;  // what the chain's input filter is chosen by
    if (!BuildChain(&sized)) return 0;
    HostToGpu(pixels, w, h);
    VideoFrame target{};
    target.width = in->width;
    target.height = in->height;
    target.fourcc = kFourCCBGRA;
    target.data = result;
    target.length = uint32_t(pixelBytes);
    if (!m_filters[BEAUTY_FILTER_ADJUST]) return 0;  // nothing is read back without the final mix
    RunFilter(m_inputTexture, &target);

    uint8_t* y = in->data;
    uint8_t* u = y + width * height;
    uint8_t* v = u + uint64_t(halfWidth) * uint64_t(halfHeight);
    libyuv::ARGBToI420(result, w * 4, y, w, u, halfWidth, v, halfWidth, w, h);
    in->fourcc = kFourCCI420;
    in->length = uint32_t(i420Bytes);
    out->data = in->data;
    out->length = in->length;
    return 1;
}

}  // namespace WVideo
