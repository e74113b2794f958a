// The function the QoS layer installs in the bandwidth estimation's log hook writes to the QoS
// logger.
#include <gtest/gtest.h>

#include <string>

#include "ZODudu/avqostransfer/CongestionControllerLog.h"
#include "ZODudu/avqostransfer/ModuleLog.h"
#include "ZODudu/congestionController/TransportFeedback.h"
#include "support/CaptureLogMgr.h"

using avqos_transfer::CongestionControllerLogCallBack;
using avqos_transfer::g_qosLog;
using zmtest::CaptureLogMgr;

namespace {

class CongestionLogTest : public ::testing::Test {
protected:
    CongestionLogTest() { g_qosLog.Bind(&log, CaptureLogMgr::kLoggerId); }
    ~CongestionLogTest() override {
        CongestionController_Initialize(nullptr);
        g_qosLog.Bind(nullptr, 0);
    }
    CaptureLogMgr log;
};

}  // namespace

TEST_F(CongestionLogTest, WritesTheEstimationsLinesToTheQosLogger) {
    const uint8_t empty[18] = {};
    bitrate_controller::ZBTransportFeedback feedback;
    EXPECT_FALSE(feedback.Parse(empty, sizeof empty));
    EXPECT_TRUE(log.Entries().empty()) << "no hook installed yet";

    CongestionController_Initialize(&CongestionControllerLogCallBack);
    EXPECT_FALSE(feedback.Parse(empty, sizeof empty));
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "Empty feedback messages not allowed.");
    EXPECT_EQ(entries[0].level, ZbMeeting::ZBLOG_ERROR);
    EXPECT_NE(entries[0].file.find("congestionController/TransportFeedback.cpp"), std::string::npos);
}

TEST_F(CongestionLogTest, CutsALongLineTo1023Characters) {
    const std::string text(2000, 'a');
    CongestionControllerLogCallBack(ZbMeeting::ZBLOG_ERROR, "f", 7, "%s", text.c_str());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], std::string(1023, 'a'));
    EXPECT_EQ(log.Entries()[0].line, 7u);
    EXPECT_EQ(log.Entries()[0].file, "f");
}

TEST_F(CongestionLogTest, WritesALineOnlyAtOrAboveTheLoggersLevel) {
    struct Case {
        ZbMeeting::LogLevel logger;
        int line;
        bool written;
    };
    const Case cases[] = {
        {ZbMeeting::ZBLOG_INFO, 1, true},   {ZbMeeting::ZBLOG_TRACE, 1, false}, {ZbMeeting::ZBLOG_TRACE, 2, true},
        {ZbMeeting::ZBLOG_FATAL, 4, false}, {ZbMeeting::ZBLOG_FATAL, 5, true},  {ZbMeeting::ZBLOG_INFO, 0, false},
        {ZbMeeting::ZBLOG_INFO, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.logger) + " " + std::to_string(c.line));
        log.Clear();
        log.level = c.logger;
        CongestionControllerLogCallBack(static_cast<ZbMeeting::LogLevel>(c.line), "f", 1, "x%d", 5);
        EXPECT_EQ(log.Lines().size(), c.written ? 1u : 0u);
    }
    g_qosLog.Bind(nullptr, 0);
    log.Clear();
    log.level = ZbMeeting::ZBLOG_INFO;
    CongestionControllerLogCallBack(ZbMeeting::ZBLOG_FATAL, "f", 1, "unbound");
    EXPECT_TRUE(log.Lines().empty());
}
