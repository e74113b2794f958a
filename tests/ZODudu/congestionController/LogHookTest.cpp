// The module writes through its hook only while one is set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZODudu/congestionController/BitrateControllerLog.h"
#include "ZODudu/congestionController/TransportFeedback.h"

namespace {

std::vector<std::string> g_lines;
int32_t Record(ZbMeeting::LogLevel level, const char* file, uint32_t line, const char* format, ...) {
    g_lines.push_back(std::to_string(int(level)) + " " + file + ":" + std::to_string(line) + " " + format);
    return 0;
}

}  // namespace

TEST(BitrateControllerLog, NothingIsWrittenBeforeAHookIsSetAndNothingFails) {
    const uint8_t empty[18] = {};  // status count 0
    bitrate_controller::ZBTransportFeedback feedback;
    ASSERT_EQ(g_pBitrateControllerLog.load(), nullptr);
    EXPECT_FALSE(feedback.Parse(empty, sizeof empty));

    CongestionController_Initialize(&Record);
    EXPECT_FALSE(feedback.Parse(empty, sizeof empty));
    CongestionController_Initialize(nullptr);
    EXPECT_FALSE(feedback.Parse(empty, sizeof empty));

    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_NE(g_lines[0].find("4 "), std::string::npos);
    EXPECT_NE(g_lines[0].find("congestionController/TransportFeedback.cpp:"), std::string::npos);
    EXPECT_NE(g_lines[0].find("Empty feedback messages not allowed."), std::string::npos);
}
