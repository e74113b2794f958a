// The OpenGL ES 2 context of one video view, with the serial queue all its GL work runs on and a
// cache of its shader programs.
//
// runSynchronouslyOnVideoProcessingQueue runs a block on the queue and waits for it; called from
// a block already on the queue it runs the block at once (nested calls do not wait on
// themselves). The outermost block makes the context current on the thread the queue lends it
// and detaches it when done, so the context is never left current on a worker of the pool.
//
// Threads and locks: the queue serialises every use of the context, the program cache and the
// current program; the object takes no lock of its own. Blocks must not wait for a thread that
// may itself be waiting for this queue (the main thread, for one: views attach outside it).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/dispatch/Dispatch.h"
#include "platform/gl/GLProgram.h"
#include "platform/quartz/Geometry.h"
#include "platform/view/EAGLContext.h"

namespace wvideo {

class OpenGLESContext {
public:
    // The queue's label.
    static constexpr const char* kQueueLabel = "net.zmeeting.video.glViewQueue";

    // Creates the queue and, on it, the ES 2 context (reported and left null when none can be
    // made), with depth testing off.
    OpenGLESContext();
    // Drops the programs on the queue, then the context.
    ~OpenGLESContext();
    OpenGLESContext(const OpenGLESContext&) = delete;
    OpenGLESContext& operator=(const OpenGLESContext&) = delete;

    // Null when no context could be made.
    zmplatform::EAGLContext* context() const { return m_context.get(); }
    zmplatform::DispatchQueue contextQueue() const { return m_queue.queue(); }

    // See the top of this file. False when the block could not run (no context, queue gone).
    bool runSynchronouslyOnVideoProcessingQueue(const std::function<void()>& block);
    // Makes the context current on the calling thread unless it already is.
    void useImageProcessingContext();
    // Makes the context current; a program other than the current one is recorded and used.
    void setActiveShaderProgram(zmgl::GLProgram* program);
    zmgl::GLProgram* currentShaderProgram() const { return m_currentProgram; }
    // The cached program of the pair, else a new one (compiled, not linked: the caller links it
    // once, initialized() tells whether that happened). The cache owns it; null without a context.
    zmgl::GLProgram* programForVertexShaderString(const std::string& vertex, const std::string& fragment);
    // Drops a program from the cache (a program that failed to link).
    void removeProgram(zmgl::GLProgram* program);
    // Presents the bound colour renderbuffer.
    bool presentBufferForDisplay();

    // On the queue: GL's maximum texture size and texture image units (0 without a context).
    int maximumTextureSizeForThisDevice();
    int maximumTextureUnitsForThisDevice();
    // size unchanged when both sides are below the maximum texture size; else the larger side
    // becomes the maximum and the other keeps the aspect (equal sides scale by the height).
    zmplatform::CGSize sizeThatFitsWithinATextureForSize(zmplatform::CGSize size);
    static bool supportsFastTextureUpload() { return true; }

private:
    zmplatform::SerialQueue m_queue;
    std::unique_ptr<zmplatform::EAGLContext> m_context;
    std::map<std::string, std::unique_ptr<zmgl::GLProgram>> m_programs;
    zmgl::GLProgram* m_currentProgram = nullptr;
    int m_maxTextureSize = 0;
    int m_maxTextureUnits = 0;
};

}  // namespace wvideo
