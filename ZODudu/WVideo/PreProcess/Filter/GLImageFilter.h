// The GPU picture filters of the video path. A filter is one shader program that draws a
// full-screen quad from one or more input textures into a framebuffer of its own and hands that
// framebuffer's texture to the next filter; the last filter of a chain can read its picture back
// into a frame's memory.
//
// Life of a filter: constructed with the context handle of its chain (IOSImgProcess_Create),
// Init() builds the program (with that context made current) and the filter's own textures,
// SetPictureSize() and InitFrameBuffer() size it, per-frame values are set before each draw, and
// destruction deletes its GL objects with its context made current on the calling thread.
//
// Filters are used by one thread at a time, the one that has the chain's context current; they
// take no locks. Log lines go to the video module's log hook.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <string>

#include "ZODudu/WVideo/VideoParam.h"

namespace WVideo {

// "No texture" / "no framebuffer" as the filters hand them around.
constexpr GLuint kGLNone = GLuint(-1);

enum class GLInputFormat { RGBA, I420 };

// Shared shaders: the plain vertex shader (aPosition through, aTextureCoord.xy as
// textureCoordinate) and the pass-through fragment shader.
extern const char* const kGLPlainVertexShader;
extern const char* const kGLPassThroughFragmentShader;

class GLImageFilter {
public:
    // Empty shader texts give a filter without a program, which never counts as initialised.
    // inputTarget: the texture target of the (first) input, GL_TEXTURE_2D or an external texture.
    GLImageFilter(void* context, std::string vertexShader, std::string fragmentShader,
                  GLInputFormat inputFormat = GLInputFormat::RGBA, GLenum inputTarget = GL_TEXTURE_2D);
    // Deletes the program, then the framebuffer's texture and the framebuffer.
    virtual ~GLImageFilter();
    GLImageFilter(const GLImageFilter&) = delete;
    GLImageFilter& operator=(const GLImageFilter&) = delete;

    // Builds the program and looks up the attributes and samplers; a filter whose link failed
    // still counts as initialised and draws with no program. Derived filters add their uniforms
    // and textures.
    virtual bool Init();

    // The size of the frame the chain processes.
    virtual void SetPictureSize(int width, int height);
    // Creates (or re-creates, when the size changed) the framebuffer and its RGBA texture.
    virtual void InitFrameBuffer(int width, int height);

    // Draw onto the current target: viewport of the picture size, cleared, drawn. 1, or 0 when not
    // drawable.
    virtual int DrawOnTarget(GLuint texture, const float* positions, const float* texCoords,
                             const uint16_t* indices);
    // The same, then for a read-back filter given a frame with data, reads the previous picture
    // through two pixel-pack buffers into the frame (one frame of delay). Only the camera-texture
    // filters use it, and only once their read-back gate is at least 21.
    virtual int DrawOnTargetReadBack(GLuint texture, const float* positions, const float* texCoords,
                                     const uint16_t* indices, VideoFrame* frame);
    // Draws into the own framebuffer and returns its texture (the input when not drawable); a
    // read-back filter given a frame reads framebuffer width x height RGBA bytes into frame->data
    // when frame->length holds them.
    virtual GLuint DrawToTexture(GLuint texture, const float* positions, const float* texCoords,
                                 const uint16_t* indices, VideoFrame* frame = nullptr);
    // DrawToTexture for three planes, on texture units 0, 1 and 2.
    virtual GLuint DrawPlanesToTexture(GLuint y, GLuint u, GLuint v, const float* positions,
                                       const float* texCoords, const uint16_t* indices,
                                       VideoFrame* frame = nullptr);

    void SetReadBack(bool readBack) { m_readBack = readBack; }
    bool ReadBack() const { return m_readBack; }
    void SetEnable(bool enable) { m_filterEnable = enable; }
    void SetReadBackGate(int32_t gate) { m_readBackGate = gate; }

    bool IsInitialized() const { return m_isInitialized; }
    GLuint Program() const { return m_program; }
    GLuint FrameBuffer() const { return m_fboId; }
    GLuint FrameBufferTexture() const { return m_fboTextureId; }
    int FrameWidth() const { return m_frameWidth; }
    int FrameHeight() const { return m_frameHeight; }
    int PictureWidth() const { return m_pictureWidth; }
    int PictureHeight() const { return m_pictureHeight; }
    void* Context() const { return m_context; }

protected:
    // Extra inputs of a derived filter, bound after the input texture (units 1 and up) and
    // unbound after the draw.
    virtual void BindExtras() {}
    virtual void UnbindExtras() {}
    // The viewport of a draw of width x height, and what follows each draw (the target still
    // bound).
    virtual void SetViewport(int width, int height) { glViewport(0, 0, width, height); }
    virtual void AfterDraw() {}
    // Deletes the framebuffer and its texture.
    void DeleteFrameBuffer();
    // Makes the filter's context current (for construction and destruction).
    bool MakeCurrent() const;
    bool Drawable(bool needFrameBuffer) const;
    // Binds geometry and inputs, draws six indices, unbinds.
    void Draw(const GLuint* textures, int count, const float* positions, const float* texCoords,
              const uint16_t* indices);
    static GLuint CreateTexture(int width, int height, const void* pixels, GLint filter);

    GLuint m_program = kGLNone;
    std::string m_vertexShader;
    std::string m_fragmentShader;
    void* m_context;
    GLint m_positionHandle = -1;
    GLint m_texCoordHandle = -1;
    GLint m_samplers[3] = {-1, -1, -1};
    GLInputFormat m_inputFormat;
    GLenum m_inputTarget;
    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    GLuint m_fboId = kGLNone;
    GLuint m_fboTextureId = kGLNone;
    bool m_isInitialized = false;
    bool m_filterEnable = true;
    bool m_frameBufferCreated = false;
    bool m_readBack = false;
    GLuint m_pbo[2] = {0, 0};
    uint32_t m_nPboImgSize = 0;
    uint32_t m_pboCount = 0;
    int32_t m_readBackGate = 0;
};

}  // namespace WVideo
