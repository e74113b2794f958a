// The filters of the GPU beauty chain (see GLImageFilter.h for their life and threading):
// whitening (levels, a tone curve and a colour lookup table), the separable 11-tap blur, the high
// pass of the whitened picture against its blur, and the final skin-smoothing mix; plus the input
// filters of planar pictures.
#pragma once

#include <memory>
#include <vector>

#include "ZODudu/WVideo/PreProcess/Filter/GLImageFilter.h"

namespace WVideo {

// Whitening. Per pixel: levels stretch 5..250 to the full range, each channel goes through the
// 256-entry tone curve, then through a 16 x 16 x 16 colour table (a 64 x 64 texture of 4 x 4
// tiles, blue picking the tile) mixed half and half with the curve's result.
class GLImageBeautyComplexionFilter : public GLImageFilter {
public:
    explicit GLImageBeautyComplexionFilter(void* context);
    ~GLImageBeautyComplexionFilter() override;
    bool Init() override;

    // The tone curve: 256 RGBA texels, red = green = blue = curve(i), alpha 255.
    static std::vector<uint8_t> ToneCurveTexels();
    // The whitening table: 64 x 64 RGBA texels; texel (x, y) is the colour for red = x mod 16,
    // green = y mod 16, blue = 4 (y / 16) + x / 16, each on a scale of 0 to 15.
    static std::vector<uint8_t> WhiteningTableTexels();
    // Replaces the colour table (64 x 64 RGBA texels) of this filter; for tests. False when the
    // size is wrong or the filter has no table texture.
    bool ReplaceLookupTable(const std::vector<uint8_t>& texels);
    GLuint GrayTexture() const { return m_grayTexture; }
    GLuint LookupTexture() const { return m_lookupTexture; }

protected:
    void BindExtras() override;
    void UnbindExtras() override;

private:
    GLuint m_grayTexture = kGLNone;
    GLuint m_lookupTexture = kGLNone;
    GLint m_graySampler = -1;
    GLint m_lookupSampler = -1;
    GLint m_levelRangeInv = -1;
    GLint m_levelBlack = -1;
    GLint m_alpha = -1;
};

// One pass of the blur: the average of 11 samples, the centre and five on either side at steps
// of (texelWidthOffset, texelHeightOffset).
class GLImageGaussPassFilter : public GLImageFilter {
public:
    explicit GLImageGaussPassFilter(void* context);
    bool Init() override;
    // Offsets 1 / divisor (0 for a divisor of 0).
    void SetDivisors(float widthDivisor, float heightDivisor);
    float TexelWidthOffset() const { return m_texelWidthOffset; }
    float TexelHeightOffset() const { return m_texelHeightOffset; }

protected:
    void BindExtras() override;

private:
    GLint m_widthOffsetHandle = -1;
    GLint m_heightOffsetHandle = -1;
    float m_texelWidthOffset = 0.0f;
    float m_texelHeightOffset = 0.0f;
};

// The separable blur: pass 0 then pass 1, the first pass's texture the second's input.
class GLImageGaussianBlurFilter : public GLImageFilter {
public:
    explicit GLImageGaussianBlurFilter(void* context);
    bool Init() override;
    void SetPictureSize(int width, int height) override;
    // Sizes both passes' framebuffers.
    void InitFrameBuffer(int width, int height) override;
    // Returns the second pass's texture (the input when a pass cannot draw).
    GLuint DrawToTexture(GLuint texture, const float* positions, const float* texCoords, const uint16_t* indices,
                         VideoFrame* frame = nullptr) override;
    GLImageGaussPassFilter& Pass(int index) { return *m_passes[index == 0 ? 0 : 1]; }

private:
    std::unique_ptr<GLImageGaussPassFilter> m_passes[2];
};

// High pass: per channel clamp(2 h h 24, 0, 1) with h = input - blur.
class GLImageBeautyHighPassFilter : public GLImageFilter {
public:
    explicit GLImageBeautyHighPassFilter(void* context);
    bool Init() override;
    void SetBlurTexture(GLuint texture) { m_blurTexture = texture; }

protected:
    void BindExtras() override;
    void UnbindExtras() override;

private:
    GLuint m_blurTexture = kGLNone;
    GLint m_blurSampler = -1;
};

// Final mix: the whitened picture moved towards its blur by
// (1 - m / (m + 0.2)) * clamp((min(input.b, blur.b) - 0.2) * 5, 0, 1) * intensity, m the largest
// channel of the blurred high pass.
class GLImageBeautyAdjustFilter : public GLImageFilter {
public:
    explicit GLImageBeautyAdjustFilter(void* context);
    bool Init() override;
    void SetBlurTexture(GLuint texture) { m_blurTexture = texture; }
    void SetHighPassBlurTexture(GLuint texture) { m_highPassBlurTexture = texture; }
    void SetIntensity(float intensity) { m_intensity = intensity; }
    float Intensity() const { return m_intensity; }

protected:
    void BindExtras() override;
    void UnbindExtras() override;

private:
    GLuint m_blurTexture = kGLNone;
    GLuint m_highPassBlurTexture = kGLNone;
    GLint m_blurSampler = -1;
    GLint m_highPassBlurSampler = -1;
    GLint m_intensityHandle = -1;
    float m_intensity = 0.5f;
};

// Input filters: one RGBA sampler (pass-through), three "I420" samplers converted to RGB, or none
// at all (a filter without shaders, for "YUY2").
std::shared_ptr<GLImageFilter> MakeRGBAInputFilter(void* context);
std::shared_ptr<GLImageFilter> MakeI420InputFilter(void* context);
std::shared_ptr<GLImageFilter> MakeShaderlessInputFilter(void* context);

}  // namespace WVideo
