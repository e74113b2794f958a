#include <tinyxml.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "QosFilesTestSupport.h"
#include "ZODudu/avqostransfer/AVAutoAdjustParam.h"
#include "ZODudu/avqostransfer/ModuleLog.h"
#include "ZODudu/avqostransfer/ParamConfig.h"
#include "support/CaptureLogMgr.h"

using avqos_transfer::CAVAutoAdjustParam;
using avqos_transfer::CParamConfig;
using avqos_transfer::QosClientSParam;

namespace {

class QosFiles : public qostest::DocumentsFolder {
protected:
    void SetUp() override {
        DocumentsFolder::SetUp();
        avqos_transfer::g_qosLog.Bind(&m_log, zmtest::CaptureLogMgr::kLoggerId);
    }
    void TearDown() override {
        avqos_transfer::g_qosLog.Bind(nullptr, 0);
        DocumentsFolder::TearDown();
    }
    // The values in memory are these.
    static void ExpectCurrent(const QosClientSParam& want) {
        QosClientSParam p;
        CParamConfig::ReadQosClientSParam(&p);
        EXPECT_EQ(p.ALostDuration, want.ALostDuration);
        EXPECT_DOUBLE_EQ(p.ARScale, want.ARScale);
        EXPECT_EQ(p.VLostDuration, want.VLostDuration);
        EXPECT_DOUBLE_EQ(p.VRScale, want.VRScale);
    }
    // The saved file's children in order, as name=text.
    std::vector<std::string> SavedChildren() {
        TiXmlDocument doc;
        EXPECT_TRUE(doc.LoadFile((m_dir.str() + "/QosCfg.xml").c_str()));
        std::vector<std::string> out;
        const TiXmlDeclaration* decl = doc.FirstChild() ? doc.FirstChild()->ToDeclaration() : nullptr;
        if (decl == nullptr || std::string(decl->Version()) != "1.0" || std::string(decl->Encoding()) != "UTF-8")
            out.push_back("<no declaration>");
        const TiXmlElement* root = doc.FirstChildElement("root");
        for (const TiXmlElement* e = root ? root->FirstChildElement() : nullptr; e; e = e->NextSiblingElement())
            out.push_back(std::string(e->Value()) + "=" + (e->GetText() ? e->GetText() : ""));
        return out;
    }

    zmtest::CaptureLogMgr m_log;
};

TEST_F(QosFiles, ClientParametersStartFromTheirDefaultsWithoutAFile) {
    CParamConfig::WriteQosClientSParam({300, 0.4, 300, 0.1});  // values left by an earlier stream
    std::filesystem::remove(m_dir.path() / "QosCfg.xml");
    CParamConfig::LoadParam();
    ExpectCurrent({80, 0.75, 80, 0.25});
}

TEST_F(QosFiles, SavingCorrectsValuesOutOfRangeInTheFileAndInMemory) {
    struct Case {
        QosClientSParam in;
        QosClientSParam saved;
        std::vector<std::string> children;
    };
    const Case cases[] = {
        {{80, 1.2, 10, 0.5},
         {80, 0.75, 80, 0.5},
         {"ALostDuration=80", "VLostDuration=80", "ARScale=0.750", "VRScale=0.500"}},
        {{20, 0.0, 640, 0.0},
         {20, 0.0, 640, 0.0},
         {"ALostDuration=20", "VLostDuration=640", "ARScale=0.000", "VRScale=0.000"}},
        {{19, -0.1, 641, 0.51},
         {80, 0.75, 80, 0.25},
         {"ALostDuration=80", "VLostDuration=80", "ARScale=0.750", "VRScale=0.250"}},
        {{640, 1.0, 20, NAN},
         {640, 1.0, 20, 0.25},
         {"ALostDuration=640", "VLostDuration=20", "ARScale=1.000", "VRScale=0.250"}},
        {{100, 0.12345, 200, 0.4567},
         {100, 0.12345, 200, 0.4567},
         {"ALostDuration=100", "VLostDuration=200", "ARScale=0.123", "VRScale=0.457"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.children[0] + " " + c.children[2]);
        ASSERT_TRUE(CParamConfig::WriteQosClientSParam(c.in));
        ExpectCurrent(c.saved);
        EXPECT_EQ(SavedChildren(), c.children);
    }

    // What was saved is what the next start reads.
    CParamConfig::WriteQosClientSParam({30, 0.5, 640, 0.125});
    CParamConfig::LoadParam();
    ExpectCurrent({30, 0.5, 640, 0.125});
}

TEST_F(QosFiles, LoadedValuesAreTakenAsTheyAreAndBadOnesClearly) {
    const QosClientSParam defaults;
    struct Case {
        const char* name;
        std::string file;
        QosClientSParam loaded;
    };
    const std::string longScale = "0." + std::string(63, '1');  // 65 characters
    std::string deep = "<root><ALostDuration>30</ALostDuration>";
    for (int i = 0; i < 70; ++i) deep += "<a>";
    for (int i = 0; i < 70; ++i) deep += "</a>";
    deep += "</root>";
    const Case cases[] = {
        {"all four", "<root><ALostDuration>10</ALostDuration><ARScale>1.5</ARScale>"
                     "<VLostDuration>1000</VLostDuration><VRScale>0.9</VRScale></root>",
         {10, 1.5, 1000, 0.9}},  // not corrected on load
        {"some", "<?xml version=\"1.0\"?><root><VLostDuration>300</VLostDuration></root>", {80, 0.75, 300, 0.25}},
        {"not numbers", "<root><ALostDuration>abc</ALostDuration><ARScale>x1</ARScale><VRScale>nan</VRScale></root>",
         {0, 0.0, 80, 0.0}},
        {"scale text too long", "<root><ARScale>" + longScale + "</ARScale></root>", defaults},
        {"empty elements", "<root><ALostDuration/><ARScale></ARScale></root>", defaults},
        {"another root", "<config><ALostDuration>30</ALostDuration></config>", defaults},
        {"cut short", "<root><ALostDuration>30</ALostDuration><VRSc", defaults},
        {"not XML", "ALostDuration=30", defaults},
        {"empty", "", defaults},
        {"nested too deep", deep, defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CParamConfig::WriteQosClientSParam({33, 0.33, 33, 0.33});  // a load starts from the defaults
        Write("QosCfg.xml", c.file);
        CParamConfig::LoadParam();
        ExpectCurrent(c.loaded);
    }
}

TEST_F(QosFiles, AFolderThatCannotBeWrittenKeepsTheValuesInMemory) {
    Write("blocker", "a file where the documents folder should be");
    ::setenv("ZM_DOCUMENTS_DIR", (m_dir.str() + "/blocker/docs").c_str(), 1);
    EXPECT_FALSE(CParamConfig::WriteQosClientSParam({200, 1.7, 300, 0.2}));
    ExpectCurrent({200, 0.75, 300, 0.2});  // ARScale corrected all the same
    CParamConfig::LoadParam();             // nothing to read there: the defaults
    ExpectCurrent({});
}

TEST_F(QosFiles, SavesFromSeveralThreadsLeaveTheFileWithTheValuesInMemory) {
    // Sending streams end on threads of their own, each writing its parameters back: whichever
    // write comes last, the file must hold what memory holds, or the next start loses it.
    for (int round = 0; round < 5; ++round) {
        std::vector<std::thread> streams;
        for (int t = 0; t < 4; ++t) {
            streams.emplace_back([t] {
                for (int i = 0; i < 10; ++i)
                    CParamConfig::WriteQosClientSParam({100 + t * 100 + i, 0.5, 100 + i, 0.125 * (t % 4)});
            });
        }
        for (auto& s : streams) s.join();
        QosClientSParam inMemory;
        CParamConfig::ReadQosClientSParam(&inMemory);
        CParamConfig::LoadParam();
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectCurrent(inMemory);
    }
}

TEST_F(QosFiles, EveryLineOfTheLayerIsAnInformationLine) {
    Write("QosCfg.xml", "<root><ALostDuration>30</ALostDuration><ARScale>0.5</ARScale></root>");
    m_log.level = ZbMeeting::ZBLOG_TRACE;  // the logger's default: the layer writes nothing
    CParamConfig::LoadParam();
    CParamConfig::SaveParam();
    EXPECT_TRUE(m_log.Lines().empty());

    m_log.level = ZbMeeting::ZBLOG_INFO;
    CParamConfig::LoadParam();
    CParamConfig::SaveParam();
    EXPECT_EQ(m_log.Lines(),
              (std::vector<std::string>{
                  "INF:CParamConfig::LoadParam ALostDuration[30] ARScale[0.500000] VLostDuration[80] VRScale[0.250000]\n",
                  "INF:CParamConfig::SaveParam ALostDuration[30] ARScale[0.500000] VLostDuration[80] VRScale[0.250000]\n"}));

    // Without a file nothing is loaded and nothing logged; unbound, nothing is written at all.
    m_log.Clear();
    std::filesystem::remove(m_dir.path() / "QosCfg.xml");
    CParamConfig::LoadParam();
    EXPECT_TRUE(m_log.Lines().empty());
    avqos_transfer::g_qosLog.Bind(nullptr, 0);
    CParamConfig::SaveParam();
    EXPECT_TRUE(m_log.Lines().empty());
}

// The thresholds are process-wide, set once: this test follows them from program start.
TEST_F(QosFiles, AdjustmentThresholdsFromDefaultsAndTheDataFile) {
    using P = CAVAutoAdjustParam;
    ASSERT_FALSE(P::m_bInitialized) << "run this test in a process of its own, first";
    EXPECT_EQ(P::m_nAudioAutoAdjust, 1);
    EXPECT_EQ(P::m_nVideoAutoAdjust, 1);
    EXPECT_EQ(P::m_VideoGoodCond.plr, 0);

    m_log.level = ZbMeeting::ZBLOG_INFO;
    P::InitParam();
    P::LoadParam();  // no "qos.data": nothing changes, nothing is logged
    EXPECT_EQ(qostest::RecordOrder(P::m_VideoGoodCond, P::m_VideoBadCond),
              (std::vector<int>{0, 10, 0, 2, 15, 5, 25, 1}));
    EXPECT_EQ(qostest::RecordOrder(P::m_AudioGoodCond, P::m_AudioBadCond),
              (std::vector<int>{0, 10, 0, 2, 15, 5, 25, 2}));
    EXPECT_EQ(P::m_AudioGoodCond.cpu, 100);
    EXPECT_EQ(P::m_VideoGoodCond.cpu, 80);
    EXPECT_EQ(P::m_AudioGoodCond.upscale, 1.0);
    EXPECT_EQ(P::m_VideoGoodCond.upscale, 1.1);
    EXPECT_EQ(P::m_AudioBadCond.downscale, 1.0);
    EXPECT_EQ(P::m_VideoBadCond.downscale, 0.5);
    EXPECT_EQ(m_log.Lines(),
              (std::vector<std::string>{
                  "INF:CAVAutoAdjustParam::InitParam Audio:bAuto[1],GoodCond[FecPLR:0 PLR:10 BOVR:0 \t\tBPLR:15 "
                  "BFecPLR:2 GoodC:5 CpuLoad:100 Ups:1.000000],BadCond[BOVR:25 BadC:2 Dns:1.000000].\n",
                  "INF:CAVAutoAdjustParam::InitParam Video:bAuto[1],GoodCond[FecPLR:0 PLR:10 BOVR:0 \t\tBPLR:15 "
                  "BFecPLR:2 GoodC:5 CpuLoad:80 Ups:1.100000],BadCond[BOVR:25 BadC:1 Dns:0.500000]\n"}));

    // A file with only the video bad count changes that alone.
    m_log.Clear();
    const avqos_transfer::AVGoodCond audioGood = P::m_AudioGoodCond;
    Write("qos.data", "<root><video><badcond><badcount>3</badcount></badcond></video></root>");
    P::LoadParam();
    EXPECT_EQ(qostest::RecordOrder(P::m_VideoGoodCond, P::m_VideoBadCond),
              (std::vector<int>{0, 10, 0, 2, 15, 5, 25, 3}));
    EXPECT_EQ(qostest::RecordOrder(P::m_AudioGoodCond, P::m_AudioBadCond),
              (std::vector<int>{0, 10, 0, 2, 15, 5, 25, 2}));
    EXPECT_EQ(P::m_AudioGoodCond.cpu, audioGood.cpu);
    EXPECT_EQ(P::m_VideoBadCond.downscale, 0.5);
    ASSERT_EQ(m_log.Lines().size(), 2u);
    EXPECT_EQ(m_log.Lines()[0],
              "INF:CAVAutoAdjustParam::LoadParam Audio:bAuto[1],GoodCond[FecPLR:0 PLR:10 BOVR:0\t\t BPLR:15 "
              "BFecPLR:2 GoodC:5 CpuLoad:100 Ups:1.000000],BadCond[BOVR:25 BadC:2 Dns:1.000000].\n");
    EXPECT_NE(m_log.Lines()[1].find("LoadParam Video:bAuto[1]"), std::string::npos);
    EXPECT_NE(m_log.Lines()[1].find("BadC:3 Dns:0.500000].\n"), std::string::npos);

    // A second start does not bring the defaults back.
    P::InitParam();
    EXPECT_EQ(P::m_VideoBadCond.badcount, 3);

    // Every field of both blocks, and what the readers make of bad numbers.
    Write("qos.data",
          "<root><audio><autoadjust>0</autoadjust><goodcond><fecplr>1</fecplr><plr>2</plr><bovr>3</bovr>"
          "<bfecplr>4</bfecplr><bplr>5</bplr><goodcount>6</goodcount><cpu>7</cpu><upscale>1.5</upscale></goodcond>"
          "<badcond><bovr>8</bovr><badcount>9</badcount><downscale>0.75</downscale></badcond></audio>"
          "<video><goodcond><plr>abc</plr><cpu>-5</cpu></goodcond><badcond><bovr/></badcond></video></root>");
    P::LoadParam();
    EXPECT_EQ(P::m_nAudioAutoAdjust, 0);
    EXPECT_EQ(qostest::RecordOrder(P::m_AudioGoodCond, P::m_AudioBadCond),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 8, 9}));
    EXPECT_EQ(P::m_AudioGoodCond.cpu, 7);
    EXPECT_EQ(P::m_AudioGoodCond.upscale, 1.5);
    EXPECT_EQ(P::m_AudioBadCond.downscale, 0.75);
    EXPECT_EQ(P::m_VideoGoodCond.plr, 0);    // not a number
    EXPECT_EQ(P::m_VideoGoodCond.cpu, -5);   // not range-corrected
    EXPECT_EQ(P::m_VideoBadCond.bovr, 25);   // empty: unchanged

    // Files that cannot be read change nothing and log nothing.
    m_log.Clear();
    const std::vector<int> before = qostest::RecordOrder(P::m_AudioGoodCond, P::m_AudioBadCond);
    for (const char* bad : {"", "<root><audio><goodcond><plr>1</plr>", "<qos><audio/></qos>", "plr=1"}) {
        Write("qos.data", bad);
        P::LoadParam();
        EXPECT_EQ(qostest::RecordOrder(P::m_AudioGoodCond, P::m_AudioBadCond), before) << bad;
    }
    EXPECT_TRUE(m_log.Lines().empty());
}

}  // namespace
