#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "third/VCodecWrapper/CodecLog.h"

namespace {

struct Line {
    std::string file;
    int line;
    int level;
    std::string text;
};
std::vector<Line> g_lines;

void Capture(const char* file, int line, int level, const char* text) { g_lines.push_back({file, line, level, text}); }

TEST(CodecLog, LinesReachTheHookCutAt1023Characters) {
    g_lines.clear();
    ASSERT_EQ(ZMVCodecSetLogFuncEx_VCodecWraper(&Capture), 0);
    CodecLogPrint("third/VCodecWrapper/x264/X264Enc", "open %dx%d %s", 1280, 720, "ok");
    const std::string longText(1500, 'x');
    CodecLogPrint("f", "%s!", longText.c_str());
    CodecLogPrint("f", "%s", std::string(1023, 'y').c_str());

    ASSERT_EQ(g_lines.size(), 3u);
    EXPECT_EQ(g_lines[0].file, "third/VCodecWrapper/x264/X264Enc");
    EXPECT_EQ(g_lines[0].line, 23);
    EXPECT_EQ(g_lines[0].level, 0);
    EXPECT_EQ(g_lines[0].text, "open 1280x720 ok");
    EXPECT_EQ(g_lines[1].text, std::string(1023, 'x'));
    EXPECT_EQ(g_lines[2].text, std::string(1023, 'y'));

    // Without a hook nothing is formatted or delivered.
    g_lines.clear();
    ASSERT_EQ(ZMVCodecSetLogFuncEx_VCodecWraper(nullptr), 0);
    CodecLogPrint("f", "dropped %d", 1);
    EXPECT_TRUE(g_lines.empty());
}

std::atomic<int> g_counted{0};
void Count(const char*, int, int, const char*) { g_counted.fetch_add(1, std::memory_order_relaxed); }

// A codec thread writes while another thread sets and clears the hook: each line reaches the hook
// that was set when it was written, or none (ThreadSanitizer watches the hand-over).
TEST(CodecLog, HookSetAndClearedWhileACodecThreadWrites) {
    g_counted = 0;
    std::atomic<bool> done{false};
    std::thread codec([&] {
        for (int i = 0; i < 2000; ++i) CodecLogPrint("f", "line %d", i);
        done = true;
    });
    while (!done) {
        ZMVCodecSetLogFuncEx_VCodecWraper(&Count);
        ZMVCodecSetLogFuncEx_VCodecWraper(nullptr);
    }
    codec.join();
    EXPECT_LE(g_counted.load(), 2000);

    const int before = g_counted.load();
    ZMVCodecSetLogFuncEx_VCodecWraper(&Count);
    CodecLogPrint("f", "after");
    ZMVCodecSetLogFuncEx_VCodecWraper(nullptr);
    EXPECT_EQ(g_counted.load(), before + 1);
}

}  // namespace
