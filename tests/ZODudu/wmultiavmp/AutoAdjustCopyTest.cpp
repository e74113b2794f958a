#include <gtest/gtest.h>

#include "../avqostransfer/QosFilesTestSupport.h"
#include "ZODudu/avqostransfer/ModuleLog.h"
#include "ZODudu/wmultiavmp/AVAutoAdjustParam.h"
#include "ZODudu/wmultiavmp/MediaLog.h"
#include "support/CaptureLogMgr.h"

namespace {

using MediaCopy = wmultiavmp::CAVAutoAdjustParam;
using QosCopy = avqos_transfer::CAVAutoAdjustParam;

class AutoAdjustCopies : public qostest::DocumentsFolder {};

// Both copies read the same file, but each has values of its own and logs where its module does.
TEST_F(AutoAdjustCopies, TheMediaProcessorsCopyStandsApartFromTheQosServicesCopy) {
    zmtest::CaptureLogMgr mediaLog, qosLog;
    mediaLog.level = qosLog.level = ZbMeeting::ZBLOG_INFO;
    wmultiavmp::g_mediaLog.Bind(&mediaLog, zmtest::CaptureLogMgr::kLoggerId);
    avqos_transfer::g_qosLog.Bind(&qosLog, zmtest::CaptureLogMgr::kLoggerId);

    Write("qos.data", "<root><video><goodcond><plr>12</plr></goodcond></video></root>");
    MediaCopy::InitParam();
    MediaCopy::LoadParam();
    EXPECT_TRUE(MediaCopy::m_bInitialized);
    EXPECT_EQ(qostest::RecordOrder(MediaCopy::m_VideoGoodCond, MediaCopy::m_VideoBadCond),
              (std::vector<int>{0, 12, 0, 2, 15, 5, 25, 1}));
    EXPECT_EQ(mediaLog.Lines().size(), 4u);  // two InitParam lines, two LoadParam lines
    EXPECT_EQ(mediaLog.Count("INF:CAVAutoAdjustParam::LoadParam Video:bAuto[1]"), 1);

    // The QoS service's copy has not been started: still the values of program start.
    EXPECT_FALSE(QosCopy::m_bInitialized);
    EXPECT_EQ(QosCopy::m_VideoGoodCond.plr, 0);
    EXPECT_TRUE(qosLog.Lines().empty());

    Write("qos.data", "<root><video><goodcond><plr>30</plr></goodcond></video></root>");
    QosCopy::InitParam();
    QosCopy::LoadParam();
    EXPECT_EQ(QosCopy::m_VideoGoodCond.plr, 30);
    EXPECT_EQ(MediaCopy::m_VideoGoodCond.plr, 12);
    EXPECT_EQ(qosLog.Lines().size(), 4u);
    EXPECT_EQ(mediaLog.Lines().size(), 4u);

    // The media module writes its lines at level 2: a logger at level 2 still gets them.
    mediaLog.Clear();
    mediaLog.level = ZbMeeting::ZBLOG_TRACE;
    MediaCopy::LoadParam();
    EXPECT_EQ(mediaLog.Lines().size(), 2u);

    wmultiavmp::g_mediaLog.Bind(nullptr, 0);
    avqos_transfer::g_qosLog.Bind(nullptr, 0);
}

}  // namespace
