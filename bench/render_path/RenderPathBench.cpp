// 1280 x 720 I420 frames through the render view (texture update, YUV shader draw into a 640 x 360
// view, present with the picture read back) on Mesa's software rasteriser, beside a bare OpenGL ES
// 2 loop doing the same work on a context of its own: the same three alpha textures updated in
// place, the same shader and quad, the same renderbuffer read back and turned upright. Prints
// frames per second of both and their ratio (min and median over repetitions).
//
// The hostile neighbour: a 640 x 480 H.264 stream decoded by a coded-video proxy on one thread,
// alone and beside a second proxy on the same thread that is fed key frames whose sequence
// parameter set asks for 8192 x 8192 behind a 176 x 144 header. Both sides decode the same frames
// of the normal stream; the ratio of its frame rates (beside / alone, goal 0.9 or more) shows what
// the neighbour costs it.
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ZODudu/WVideo/Render/VideoRenderEx.h"
#include "ZODudu/WVideo/Render/render_proxy_coded_video.h"
#include "ZODudu/WVideo/VideoEncProcessor.h"
#include "ZODudu/WVideo/VideoEncoderThread.h"
#include "bench/common/BenchCommon.h"
#include "tests/ZODudu/WVideo/SpsRewrite.h"
#include "tests/third/VCodecWrapper/CodecTestUtil.h"

extern "C" {
#include <libavutil/log.h>
}
#include "platform/gl/ESContext.h"
#include "platform/gl/GLProgram.h"

namespace {

constexpr int kW = 1280, kH = 720;
constexpr int kViewW = 640, kViewH = 360;
constexpr int kRepetitions = 5;

std::vector<uint8_t> Frame(int phase) {
    std::vector<uint8_t> f(size_t(kW) * kH * 3 / 2);
    for (size_t i = 0; i < f.size(); ++i) f[i] = uint8_t((i * 7 + size_t(phase) * 13) & 0xFF);
    return f;
}

void ViewPath(benchmark::State& s) {
    auto view = wvideo::VideoRenderEx::initWithFrame(zmplatform::CGRect{{0, 0}, {kViewW, kViewH}});
    view->setFillMode(2);
    const std::vector<uint8_t> frames[2] = {Frame(0), Frame(1)};
    int i = 0;
    for (auto _ : s) {
        if (!view->renderTextures(frames[i++ & 1], {double(kW), double(kH)})) {
            s.SkipWithError("frame not drawn");
            break;
        }
    }
    s.SetItemsProcessed(int64_t(s.iterations()));
}

const char* const kVertex =
    "attribute vec4 aPosition;\nattribute vec2 aTextureCoord;\nvarying vec2 vTextureCoord;\n"
    "void main() { gl_Position = aPosition; vTextureCoord = aTextureCoord; }\n";
const char* const kFragment =
    "precision mediump float;\nvarying vec2 vTextureCoord;\n"
    "uniform sampler2D Ytex;\nuniform sampler2D Utex;\nuniform sampler2D Vtex;\n"
    "void main() {\n"
    "  float y = 1.1643 * (texture2D(Ytex, vTextureCoord).a - 0.0625);\n"
    "  float u = texture2D(Utex, vTextureCoord).a - 0.5;\n"
    "  float v = texture2D(Vtex, vTextureCoord).a - 0.5;\n"
    "  gl_FragColor = vec4(y + 1.5958 * v, y - 0.39173 * u - 0.81290 * v, y + 2.017 * u, 1.0);\n"
    "}\n";

void BareLoop(benchmark::State& s) {
    zmgl::ESContext context;
    if (!context.initWithFrame(zmgl::Rect{0, 0, kViewW, kViewH}, 2)) {
        s.SkipWithError("no context");
        return;
    }
    {
        zmgl::GLProgram program(kVertex, kFragment);
        program.addAttribute("aPosition");
        program.addAttribute("aTextureCoord");
        if (!program.link()) {
            s.SkipWithError("link failed");
            return;
        }
        program.use();
        GLuint fb = 0, rb = 0, tex[3] = {0, 0, 0};
        glGenFramebuffers(1, &fb);
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        glGenRenderbuffers(1, &rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kViewW, kViewH);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        glViewport(0, 0, kViewW, kViewH);
        glGenTextures(3, tex);
        const int widths[3] = {kW, kW / 2, kW / 2}, heights[3] = {kH, kH / 2, kH / 2};
        const size_t offsets[3] = {0, size_t(kW) * kH, size_t(kW) * kH * 5 / 4};
        const char* names[3] = {"Ytex", "Utex", "Vtex"};
        const std::vector<uint8_t> frames[2] = {Frame(0), Frame(1)};
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int p = 0; p < 3; ++p) {
            glActiveTexture(GL_TEXTURE3 + p);
            glBindTexture(GL_TEXTURE_2D, tex[p]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, widths[p], heights[p], 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                         frames[0].data() + offsets[p]);
            glUniform1i(GLint(program.uniformIndex(names[p])), 3 + p);
        }
        // The view's fit of 16:9 into 16:9: the whole quad.
        const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
        const float coords[8] = {0, 1, 1, 1, 0, 0, 1, 0};
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coords);
        std::vector<uint8_t> pixels(size_t(kViewW) * kViewH * 4), upright(pixels.size());
        int i = 0;
        for (auto _ : s) {
            const std::vector<uint8_t>& f = frames[i++ & 1];
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            for (int p = 0; p < 3; ++p) {
                glActiveTexture(GL_TEXTURE3 + p);
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, widths[p], heights[p], GL_ALPHA, GL_UNSIGNED_BYTE,
                                f.data() + offsets[p]);
            }
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, kViewW, kViewH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            const size_t row = size_t(kViewW) * 4;
            for (int y = 0; y < kViewH; ++y) std::memcpy(&upright[size_t(y) * row], &pixels[size_t(kViewH - 1 - y) * row], row);
            benchmark::DoNotOptimize(upright.data());
        }
        glDeleteTextures(3, tex);
        glDeleteRenderbuffers(1, &rb);
        glDeleteFramebuffers(1, &fb);
    }
    context.destroyContext();
    s.SetItemsProcessed(int64_t(s.iterations()));
}

// A renderer that takes the pictures and draws nothing: the decode path alone is measured.
class NullRender : public wvideo::RenderBase {
public:
    bool Init(void*) override { return true; }
    void Draw(unsigned char* data, unsigned int length) override { benchmark::DoNotOptimize(data + length); }
    void Release() override {}
    bool SetSourceFormat(const tagBITMAPINFOHEADER&) override { return true; }
    void SetRenderWnd(void*) override {}
    void SetDisplayMode(int) override {}
    void GetDrawRect(tagRECT* rect) override { *rect = tagRECT{0, 0, 640, 480}; }
    void GetWinRect(tagRECT*) override {}
    void GetDisplayRect(tagRECT*) override {}
    void GetMonitorSize(double*, double*) override {}
    void GetVideoOrg(tagPOINT* point) override { point->x = point->y = 0; }
    void GetDisplayOrg(tagPOINT*) override {}
};

using Frames = std::vector<std::vector<uint8_t>>;

// Version-1 frames of the moving test sequence through the encoding processor (x264), a key
// frame first.
Frames EncodeStream(uint32_t width, uint32_t height, int count) {
    WVideo::CVideoEncProcessor processor;
    processor.SetEncOneFrameDuration(30);
    int codecId = 0;
    Frames frames;
    if (!processor.SetParam(codectest::Format(int(width), int(height)), codectest::EncoderParam(1, 30, 800000),
                            &codecId))
        return frames;
    std::vector<std::vector<uint8_t>> outputs;
    for (int l = 0; l < 8; ++l) outputs.emplace_back(WVideo::CVideoEncoderThread::kOutputBytes >> (2 * l));
    for (int i = 0; i < count; ++i) {
        zmtest::I420Picture picture = codectest::MovingPicture(width, height, uint32_t(i));
        Video_Code_Frame2 f{};
        for (int l = 0; l < 8; ++l) {
            f.pOutBuf[l] = outputs[size_t(l)].data();
            f.nOutDataLen[l] = int32_t(outputs[size_t(l)].size());
        }
        f.pData = picture.bytes.data();
        f.nDataLen = uint32_t(picture.bytes.size());
        f.bKeyFrame = i == 0 ? 1 : 0;
        if (!processor.Process(f) || f.nOutDataLen[0] <= 0) return {};
        frames.emplace_back(outputs[0].data(), outputs[0].data() + f.nOutDataLen[0]);
    }
    return frames;
}

const Frames& NormalStream() {
    static const Frames frames = EncodeStream(640, 480, 60);
    return frames;
}

const std::vector<uint8_t>& HostileKeyFrame() {
    static const std::vector<uint8_t> frame = [] {
        Frames small = EncodeStream(176, 144, 1);
        return small.empty() ? std::vector<uint8_t>() : spsrewrite::FrameWithSpsSize(small[0], 8192, 8192);
    }();
    return frame;
}

std::unique_ptr<wvideo::RenderProxyCodecVideo> MakeProxy(wvideo::BytesObjectPool* pool, uint32_t id) {
    WBASE_NOTIFY notify{};
    auto proxy = std::make_unique<wvideo::RenderProxyCodecVideo>(id, nullptr, notify, pool, id);
    proxy->AdoptRenderer(new NullRender);
    proxy->Open();
    return proxy;
}

// Normal frames decoded and drawn on this thread; with a hostile neighbour, each one is followed
// by the neighbour's oversized key frame on the same thread.
void CodedPath(benchmark::State& s, bool neighbour) {
    av_log_set_level(AV_LOG_QUIET);
    const Frames& normal = NormalStream();
    const std::vector<uint8_t>& hostile = HostileKeyFrame();
    if (normal.empty() || hostile.empty()) {
        s.SkipWithError("no stream");
        return;
    }
    wvideo::BytesObjectPool pool;
    auto shown = MakeProxy(&pool, 1);
    auto other = MakeProxy(&pool, 2);
    std::vector<uint8_t> frame, bad;
    size_t i = 0;
    int64_t drawn = 0;
    for (auto _ : s) {
        frame = normal[i++ % normal.size()];
        if (shown->DecAndDraw(frame.data(), uint32_t(frame.size()))) ++drawn;
        if (neighbour) {
            bad = hostile;
            other->DecAndDraw(bad.data(), uint32_t(bad.size()));
        }
    }
    if (drawn < int64_t(s.iterations())) s.SkipWithError("a normal frame was not drawn");
    s.SetItemsProcessed(int64_t(s.iterations()));
}

void CodedAlone(benchmark::State& s) { CodedPath(s, false); }
void CodedBesideHostile(benchmark::State& s) { CodedPath(s, true); }

}  // namespace

int main(int argc, char** argv) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    benchmark::RegisterBenchmark("BM_RenderPath_View", ViewPath)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RenderPath_BareGLES2", BareLoop)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RenderPath_CodedAlone", CodedAlone)
        ->Repetitions(kRepetitions)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RenderPath_CodedBesideHostile", CodedBesideHostile)
        ->Repetitions(kRepetitions)
        ->Unit(benchmark::kMillisecond);
    zmbench::RepetitionReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter, true)) return 1;
    std::printf("\n");
    const auto& alone = reporter.times["BM_RenderPath_CodedAlone"];
    const auto& beside = reporter.times["BM_RenderPath_CodedBesideHostile"];
    if (!alone.empty() && !beside.empty()) {
        const double aloneMin = *std::min_element(alone.begin(), alone.end());
        const double besideMin = *std::min_element(beside.begin(), beside.end());
        zmbench::PrintRatioLine("640 x 480 H.264 decoded and drawn, best", "beside a hostile neighbour",
                                1000 / besideMin, "alone", 1000 / aloneMin, "beside/alone (goal >= 0.9)", 1,
                                " frames/s");
        const double besideMed = zmbench::Percentile(beside, 0.5), aloneMed = zmbench::Percentile(alone, 0.5);
        zmbench::PrintRatioLine("640 x 480 H.264 decoded and drawn, median", "beside a hostile neighbour",
                                1000 / besideMed, "alone", 1000 / aloneMed, "beside/alone (goal >= 0.9)", 1,
                                " frames/s");
    }
    const auto& a = reporter.times["BM_RenderPath_View"];
    const auto& b = reporter.times["BM_RenderPath_BareGLES2"];
    if (a.empty() || b.empty()) return 0;
    // Times are ms per frame; frames per second = 1000 / ms.
    const double aMin = *std::min_element(a.begin(), a.end()), bMin = *std::min_element(b.begin(), b.end());
    const double aMed = zmbench::Percentile(a, 0.5), bMed = zmbench::Percentile(b, 0.5);
    zmbench::PrintRatioLine("1280 x 720 I420 into a 640 x 360 view, best", "view", 1000 / aMin, "bare GLES 2", 1000 / bMin,
                            "view/bare", 1, " frames/s");
    zmbench::PrintRatioLine("1280 x 720 I420 into a 640 x 360 view, median", "view", 1000 / aMed, "bare GLES 2",
                            1000 / bMed, "view/bare", 1, " frames/s");
    return 0;
}
