// What every business test starts from: a recording connection (signalling server, in a group)
// and the media module's log lines captured.
#pragma once

#include <gtest/gtest.h>

#include "RecordingConnection.h"
#include "ZODudu/wmultiavmp/MediaLog.h"
#include "support/CaptureLogMgr.h"

namespace zbptest {

class ZbpBusinessTest : public ::testing::Test {
protected:
    void SetUp() override { wmultiavmp::g_mediaLog.Bind(&m_log, zmtest::CaptureLogMgr::kLoggerId); }
    void TearDown() override { wmultiavmp::g_mediaLog.Bind(nullptr, 0); }

    RecordingConnection m_conn;
    zmtest::CaptureLogMgr m_log;
};

}  // namespace zbptest
