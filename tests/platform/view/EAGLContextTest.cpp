// The EAGL stand-in: renderbuffer storage from a drawable, the presented image read back upright,
// and a context handed from thread to thread.
#include <gtest/gtest.h>

#include <thread>

#include "platform/view/EAGLContext.h"
#include "tests/platform/gl/GLTestSupport.h"

namespace {

using zmplatform::EAGLContext;
using zmplatform::EAGLDrawable;
using zmplatform::EAGLRenderingAPI;

struct Target {
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
};

Target MakeTarget(EAGLContext& context, const std::shared_ptr<EAGLDrawable>& drawable, bool* stored) {
    Target t;
    glGenFramebuffers(1, &t.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glGenRenderbuffers(1, &t.renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, t.renderbuffer);
    *stored = context.renderbufferStorage(GL_RENDERBUFFER, drawable);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.renderbuffer);
    return t;
}

TEST(EAGLContext, PresentReadsTheRenderbufferBackWithTheTopRowFirst) {
    gltest::UseSoftwareRasteriser();
    EAGLContext context(EAGLRenderingAPI::OpenGLES2);
    ASSERT_TRUE(context.valid());
    EXPECT_EQ(EAGLContext::currentContext(), nullptr) << "creation leaves the thread as it was";
    ASSERT_TRUE(EAGLContext::setCurrentContext(&context));
    EXPECT_EQ(EAGLContext::currentContext(), &context);

    auto drawable = std::make_shared<EAGLDrawable>();
    drawable->setDrawableSize(8, 6);
    bool stored = false;
    Target t = MakeTarget(context, drawable, &stored);
    ASSERT_TRUE(stored);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // GL's lower half blue, upper half red.
    glViewport(0, 0, 8, 6);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 3, 8, 3);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    EXPECT_EQ(drawable->presentCount(), 0u);
    ASSERT_TRUE(context.presentRenderbuffer(GL_RENDERBUFFER));
    const zmplatform::PresentedImage image = drawable->presentedImage();
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 6);
    EXPECT_EQ(image.sequence, 1u);
    for (int y = 0; y < 6; ++y) {
        const uint8_t* p = &image.rgba[size_t(y) * 8 * 4];
        EXPECT_EQ(p[0], y < 3 ? 255 : 0) << "row " << y;
        EXPECT_EQ(p[2], y < 3 ? 0 : 255) << "row " << y;
    }
    // The caller's framebuffer stays bound.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), t.framebuffer);

    glDeleteFramebuffers(1, &t.framebuffer);
    glDeleteRenderbuffers(1, &t.renderbuffer);
    EAGLContext::setCurrentContext(nullptr);
    EXPECT_EQ(EAGLContext::currentContext(), nullptr);
}

TEST(EAGLContext, StorageAndPresentNeedACurrentContextAndADrawable) {
    gltest::UseSoftwareRasteriser();
    EAGLContext context(EAGLRenderingAPI::OpenGLES2);
    ASSERT_TRUE(context.valid());
    auto drawable = std::make_shared<EAGLDrawable>();
    drawable->setDrawableSize(4, 4);
    EXPECT_FALSE(context.renderbufferStorage(GL_RENDERBUFFER, drawable)) << "not current";
    EXPECT_FALSE(context.presentRenderbuffer(GL_RENDERBUFFER)) << "not current";
    ASSERT_TRUE(EAGLContext::setCurrentContext(&context));
    EXPECT_FALSE(context.renderbufferStorage(GL_RENDERBUFFER, drawable)) << "no renderbuffer bound";
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    EXPECT_FALSE(context.renderbufferStorage(GL_RENDERBUFFER, nullptr));
    EXPECT_FALSE(context.presentRenderbuffer(GL_RENDERBUFFER)) << "no storage from a drawable";
    // A drawable of no size gives empty storage, which presents nothing.
    drawable->setDrawableSize(0, -3);
    EXPECT_TRUE(context.renderbufferStorage(GL_RENDERBUFFER, drawable));
    EXPECT_FALSE(context.presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(drawable->presentCount(), 0u);
    glDeleteRenderbuffers(1, &rb);
    EAGLContext::setCurrentContext(nullptr);
}

TEST(EAGLContext, AContextMovesBetweenThreadsOnceDetached) {
    gltest::UseSoftwareRasteriser();
    EAGLContext context(EAGLRenderingAPI::OpenGLES2);
    ASSERT_TRUE(context.valid());
    ASSERT_TRUE(EAGLContext::setCurrentContext(&context));
    bool elsewhere = true;
    std::thread([&] { elsewhere = EAGLContext::setCurrentContext(&context); }).join();
    EXPECT_FALSE(elsewhere) << "still current here";
    EAGLContext::setCurrentContext(nullptr);
    std::thread([&] {
        elsewhere = EAGLContext::setCurrentContext(&context);
        EAGLContext::setCurrentContext(nullptr);
    }).join();
    EXPECT_TRUE(elsewhere);
}

TEST(EAGLDrawable, KeepsItsPropertiesAndSize) {
    EAGLDrawable drawable;
    EXPECT_FALSE(drawable.retainedBacking());
    EXPECT_EQ(drawable.colorFormat(), zmplatform::kEAGLColorFormatRGBA8);
    drawable.setDrawableSize(-1, 7);
    int w = 9, h = 9;
    drawable.drawableSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 7);
    EXPECT_TRUE(drawable.presentedImage().rgba.empty());
}

}  // namespace
