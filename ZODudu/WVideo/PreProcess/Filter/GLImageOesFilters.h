// The camera-texture filters of the family: they read a camera picture handed over as an
// external OES texture (GL_TEXTURE_EXTERNAL_OES), or pack an RGBA picture into "I420" on the GPU.
// The beauty chain of this platform never creates them (its camera delivers pixels in memory);
// life and threading as for every filter (GLImageFilter.h).
#pragma once

#include "ZODudu/WVideo/PreProcess/Filter/GLImageFilter.h"

namespace WVideo {

constexpr GLenum kGLTextureExternalOES = 0x8D65;

// The camera texture mirrored left to right. For 352 x 288 and 288 x 352 pictures the first
// pixels drawn are read back once per draw until they show bytes 1 and 5 both 0x87; from then on
// the viewport starts 119 pixels further left and is as much wider.
class GLImageOesReadFilter : public GLImageFilter {
public:
    explicit GLImageOesReadFilter(void* context);
    int ViewportShift() const { return m_viewportShift; }

protected:
    void SetViewport(int width, int height) override;
    void AfterDraw() override;

private:
    int m_viewportShift = 0;
};

// Flip codes of the camera-texture filters.
constexpr int kGLFlipNone = 0;
constexpr int kGLFlipHorizontal = 1;
constexpr int kGLFlipVertical = 2;
constexpr int kGLFlipBoth = 3;

// The camera texture drawn through a model-view-projection matrix ("uMvp": the crop-and-zoom of
// a region of interest, then a rotation) and a flip ("uFlip") into a framebuffer of the encoder's
// size.
class GLImageOesRenderFilter : public GLImageFilter {
public:
    explicit GLImageOesRenderFilter(void* context);
    bool Init() override;
    // Camera rotation 0, 90 or 270: the quad turns by pi, -pi/2 or -3pi/2.
    void SetRotation(int rotation);
    void SetFlip(int flip) { m_flip = flip; }
    // The part of the picture (pixels, from the top left) that fills the target; an empty
    // region means the whole picture.
    void SetRegionOfInterest(int x, int y, int width, int height);
    // The encoder-size framebuffer.
    virtual void InitFrameBufferEncode(int width, int height);
    const float* Matrix() const { return m_mvp; }

protected:
    void BindExtras() override;
    // Rebuilds the matrix from the region and the angle.
    void UpdateMatrix();

    float m_angle = 3.14159265f;
    int m_flip = kGLFlipNone;
    int m_roi[4] = {0, 0, 0, 0};
    float m_mvp[16];
    GLint m_matrixHandle = -1;
    GLint m_flipHandle = -1;
};

// The same drawing with a rotation given in degrees into an encoder-size target whose width and
// height swap for 90 and 270, read back into the frame.
class GLImageOesRendYUVFilter : public GLImageOesRenderFilter {
public:
    explicit GLImageOesRendYUVFilter(void* context);
    void SetRotationDegrees(int degrees);
    void InitFrameBufferEncode(int width, int height) override;

private:
    int m_degrees = 0;
};

// Packs an RGBA picture into "I420" (BT.601, limited range; chroma the average of 2 x 2 pixels):
// each texel of the target carries four consecutive bytes of the planes, so the picture's I420
// bytes fill the first 3/8 of a frame-size target. DrawToTexture reads those bytes back into the
// frame (width x height x 3 / 2 of them; even sizes only).
class GLImageOesReadI420Filter : public GLImageFilter {
public:
    explicit GLImageOesReadI420Filter(void* context);
    bool Init() override;
    GLuint DrawToTexture(GLuint texture, const float* positions, const float* texCoords, const uint16_t* indices,
                         VideoFrame* frame = nullptr) override;

protected:
    void BindExtras() override;

private:
    GLint m_widthHandle = -1;
    GLint m_heightHandle = -1;
};

}  // namespace WVideo
