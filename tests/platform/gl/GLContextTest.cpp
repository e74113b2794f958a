#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

#include "platform/Console.h"
#include "platform/gl/GLProgram.h"
#include "tests/platform/gl/GLTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using zmgl::ESContext;
using zmgl::GLProgram;

const char* const kVertex =
    "attribute vec4 aPosition;\n"
    "attribute vec4 aTextureCoord;\n"
    "varying vec2 textureCoordinate;\n"
    "void main() { gl_Position = aPosition; textureCoordinate = aTextureCoord.xy; }\n";
const char* const kFragment =
    "precision mediump float;\n"
    "varying vec2 textureCoordinate;\n"
    "uniform sampler2D inputTexture;\n"
    "void main() { gl_FragColor = texture2D(inputTexture, textureCoordinate); }\n";

void AttachConsole(bool attach) { zmplatform::ConsoleSetSink(attach ? &zmtest::LogCapture::Sink : nullptr); }

TEST(ESContext, CreatesAnOffscreenContextOnTheSoftwareRasteriser) {
    for (int version : {3, 2}) {
        SCOPED_TRACE(version);
        gltest::UseSoftwareRasteriser();
        ESContext context;
        ASSERT_TRUE(context.initWithFrame(zmgl::Rect{0, 0, 32, 24}, version));
        ASSERT_NE(context.context(), nullptr);
        EXPECT_TRUE(context.isCurrent());
        EXPECT_EQ(context.frame().width, 32);
        EXPECT_EQ(context.frame().height, 24);
        const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const std::string glVersion = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        EXPECT_NE(renderer.find("llvmpipe"), std::string::npos) << renderer;
        ASSERT_EQ(glVersion.rfind("OpenGL ES ", 0), 0u) << glVersion;
        EXPECT_GE(glVersion[10] - '0', version) << glVersion;

        // Drawing goes to framebuffer objects: a cleared one reads back its colour.
        GLuint texture = gltest::MakeTexture(4, 4, gltest::Flat(4, 4, 0, 0, 0));
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, 4, 4);
        glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const auto pixels = gltest::ReadTexture(texture, 4, 4);
        EXPECT_EQ(pixels[0], 255);
        EXPECT_NEAR(pixels[1], 128, 1);
        EXPECT_EQ(pixels[2], 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &texture);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // Destroying a current context leaves the thread without one.
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

TEST(ESContext, HandsOverBetweenThreadsOnlyOnceDetached) {
    gltest::ScopedContext owner;
    ASSERT_TRUE(owner.ok);
    ESContext& context = owner.context;

    bool madeCurrent = true;
    std::thread([&] { madeCurrent = context.makeContext(); }).join();
    EXPECT_FALSE(madeCurrent) << "EGL lets one thread at a time have a context current";

    context.destroyContext();
    EXPECT_FALSE(context.isCurrent());
    std::thread([&] {
        madeCurrent = context.makeContext();
        if (madeCurrent) {
            EXPECT_NE(glGetString(GL_RENDERER), nullptr);
        }
        context.destroyContext();
    }).join();
    EXPECT_TRUE(madeCurrent);
    EXPECT_TRUE(context.makeContext());
    EXPECT_TRUE(context.isCurrent());
}

TEST(ESContext, ProcessingHandleCreatesDetachesAndReattaches) {
    gltest::UseSoftwareRasteriser();
    void* handle = IOSImgProcess_Create(nullptr, 16, 8);
    ASSERT_NE(handle, nullptr);
    auto* context = static_cast<ESContext*>(handle);
    EXPECT_TRUE(context->isCurrent());
    EXPECT_EQ(context->frame().width, 16);
    EXPECT_EQ(context->frame().height, 8);
    IOSImgProcess_Destroy(handle);
    EXPECT_FALSE(context->isCurrent());
    EXPECT_NE(context->context(), nullptr) << "detaching keeps the context";
    EXPECT_EQ(IOSImgProcess_MakeContext(handle), 1);
    EXPECT_TRUE(context->isCurrent());
    IOSImgProcess_Release(handle);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_EQ(IOSImgProcess_MakeContext(nullptr), 0);
    IOSImgProcess_Destroy(nullptr);
    IOSImgProcess_Release(nullptr);
}

TEST(GLProgram, BindsAttributesByIndexAndLinks) {
    gltest::ScopedContext gl;
    ASSERT_TRUE(gl.ok);
    GLProgram program(kVertex, kFragment);
    program.addAttribute("aPosition");
    program.addAttribute("aTextureCoord");
    program.addAttribute("aPosition");
    EXPECT_EQ(program.attributeIndex("aPosition"), 0u);
    EXPECT_EQ(program.attributeIndex("aTextureCoord"), 1u);
    EXPECT_EQ(program.attributeIndex("aColour"), GLuint(-1));
    EXPECT_FALSE(program.initialized());

    ASSERT_TRUE(program.link());
    EXPECT_TRUE(program.initialized());
    EXPECT_EQ(program.vertexShader(), 0u);
    EXPECT_EQ(program.fragmentShader(), 0u);
    // The bindings reached the linked program.
    EXPECT_EQ(glGetAttribLocation(program.program(), "aPosition"), 0);
    EXPECT_EQ(glGetAttribLocation(program.program(), "aTextureCoord"), 1);
    EXPECT_NE(program.uniformIndex("inputTexture"), GLuint(-1));
    EXPECT_EQ(program.uniformIndex("noSuchUniform"), GLuint(-1));
    program.use();
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLuint(current), program.program());
    glUseProgram(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLProgram, ReportsCompileAndLinkFailures) {
    gltest::ScopedContext gl;
    ASSERT_TRUE(gl.ok);
    struct Case {
        const char* name;
        const char* vertex;
        const char* fragment;
        const char* consoleLine;
        bool vertexLog;
        bool fragmentLog;
    };
    const Case cases[] = {
        {"broken vertex shader", "void main() { gl_Position = undeclared; }", kFragment,
         "Failed to compile vertex shader", true, false},
        {"broken fragment shader", kVertex, "void main() { gl_FragColor = vec4(1.0) }",
         "Failed to compile fragment shader", false, true},
        {"empty vertex shader", "", kFragment, "Failed to load vertex shader", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zmtest::LogCapture console(&AttachConsole);
        GLProgram program(c.vertex, c.fragment);
        EXPECT_FALSE(program.link());
        EXPECT_FALSE(program.initialized());
        EXPECT_EQ(console.Count(c.consoleLine), 1);
        const auto vertexLog = program.vertexShaderLog();
        const auto fragmentLog = program.fragmentShaderLog();
        EXPECT_EQ(vertexLog.has_value() && !vertexLog->empty(), c.vertexLog);
        EXPECT_EQ(fragmentLog.has_value() && !fragmentLog->empty(), c.fragmentLog);
        if (c.vertexLog || c.fragmentLog) {
            EXPECT_EQ(console.Count("Shader compile log:\n"), 1);
        }
        // The failed link leaves a program log to ask for.
        EXPECT_TRUE(program.programLog().has_value());
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLProgram, ValidateLogsOnlyWhatTheDriverSays) {
    gltest::ScopedContext gl;
    ASSERT_TRUE(gl.ok);
    zmtest::LogCapture console(&AttachConsole);
    GLProgram program(kVertex, kFragment);
    ASSERT_TRUE(program.link());
    program.validate();
    GLint status = 0;
    glGetProgramiv(program.program(), GL_VALIDATE_STATUS, &status);
    EXPECT_EQ(status, GL_TRUE);
    const auto log = program.programLog();
    const bool driverSaidSomething = log.has_value() && !log->empty() && (*log)[0] != '\0';
    EXPECT_EQ(console.Count("Program validate log:\n"), driverSaidSomething ? 1 : 0);
}

void ExpectRows(const float* m, const float (&rows)[16]) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], rows[i], 1e-6f) << "row " << i / 4 << " column " << i % 4;
}

TEST(GLMatrix, FillsAndMultipliesRowMajorMatrices) {
    float m[16];
    matSetPerspective(m, -1, 1, 1, -1, -1, 1);
    ExpectRows(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.0f, -1, 0, 0, 0, 1});
    EXPECT_TRUE(std::signbit(m[10])) << "(n + f) / (f - n) is -0 for these values";

    matSetPerspective(m, 0, 4, 2, 6, -2, 2);
    ExpectRows(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, -6, 0, 0, 0, 1});

    matSetRotZ(m, float(M_PI / 2));
    ExpectRows(m, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    matSetRotZ(m, 0.0f);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ExpectRows(m, identity);

    const float b[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    float out[16];
    matMul(out, identity, b);
    ExpectRows(out, b);

    // Order matters: shear x rotation differs from rotation x shear.
    const float shear[16] = {1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float rot[16];
    matSetRotZ(rot, float(M_PI / 2));
    matMul(out, shear, rot);
    ExpectRows(out, {2, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    matMul(out, rot, shear);
    ExpectRows(out, {0, -1, 0, 0, 1, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

}  // namespace
