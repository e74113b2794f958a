// The media statistics reporter with a recording signalling connection, the fake audio device
// and render manager, the fake AV environment, a recording media processor and a timer whose
// one-second messages the test fires. The clock is the frozen test clock.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MdsTestSupport.h"
#include "RecordingConnection.h"
#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/WAVDevice/IVideoDevice.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "ZODudu/wmultiavmp/MediaLog.h"
#include "ZODudu/wmultiavmp/zbp_port/ZbpMds.h"
#include "framecore/base/WTime.h"
#include "peers/fakecomponents/FakeAVComponents.h"
#include "support/CaptureLogMgr.h"
#include "support/TestSupport.h"

namespace {

using zbp_port::CZbpMds;

constexpr HRESULT kFail = HRESULT(0x80004005);
constexpr HRESULT kPointer = HRESULT(0x80004003);

DeviceHwParam Hardware() {
    DeviceHwParam hw{};
    std::snprintf(hw.szCpuInfo, sizeof(hw.szCpuInfo), "%s", "ARMv8 x8");
    std::snprintf(hw.szMemInfo, sizeof(hw.szMemInfo), "%s", "4096MB");
    std::snprintf(hw.szPlatform, sizeof(hw.szPlatform), "%s", "linux");
    std::snprintf(hw.szSystemVersion, sizeof(hw.szSystemVersion), "%s", "6.1");
    std::snprintf(hw.szDeviceModel, sizeof(hw.szDeviceModel), "%s", "board-7");
    // GPU and vendor stay empty; the vendor is not terminated within its array on purpose.
    std::memset(hw.szVendor, 0, sizeof(hw.szVendor));
    return hw;
}

class ZbpMdsTest : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        wmultiavmp::g_mediaLog.Bind(&log, zmtest::CaptureLogMgr::kLoggerId);
        fakeav::Reset();
        fakeav::SetHardware(Hardware());
        conn.SetGroupId("g1");
        conn.SetIdentity("user7", "dev-guid", "app");
        void* out = nullptr;
        ASSERT_EQ(S_OK, fakeav::CreateAV(CLSID_AudioDevice, IID_IAudioDevice, &out));
        audio = static_cast<IAudioDevice*>(out);
        ASSERT_EQ(S_OK, fakeav::CreateAV(CLSID_VideoRenderManager, IID_IVideoRenderManager, &out));
        video = static_cast<IVideoRenderManager*>(out);
        mds = static_cast<CZbpMds*>(CreateZbpMds());
    }
    void TearDown() override {
        DestroyZbpMds();
        if (audio) audio->Release();
        if (video) video->Release();
        wmultiavmp::g_mediaLog.Bind(nullptr, 0);
        fakeav::Reset();
        WBASELIB::TestClock::Uninstall();
    }
    void Start(IMultiAVMP* withProcessor) {
        ASSERT_EQ(S_OK, mds->Initialize(&conn, withProcessor, audio, video, nullptr, &factory));
        // The worker's first act is the terminal description.
        if (conn.serverType == 2) ASSERT_TRUE(zmtest::WaitUntil([&] { return !Reports(1135).empty(); }));
    }
    // Fires the one-second timer n times and waits until the worker has handled them.
    void Ticks(int n) {
        auto timer = factory.timers.Last();
        ASSERT_TRUE(timer);
        const uint32_t target = mds->TicksHandled() + n;
        for (int i = 0; i < n; ++i) ASSERT_TRUE(timer->Fire());
        ASSERT_TRUE(zmtest::WaitUntil([&] { return mds->TicksHandled() >= target; }));
    }
    // The reports of a type the connection sent, in order.
    std::vector<std::string> Reports(uint32_t type) {
        std::vector<std::string> out;
        const std::string key = "\"msgType\":" + std::to_string(type) + ",";
        for (const auto& m : conn.Sent())
            if (m.find(key) != std::string::npos) out.push_back(m);
        return out;
    }
    std::vector<std::string> Calls(const std::string& kind, const std::string& prefix) {
        return fakeav::Calls(kind, 0, prefix);
    }
    bool Logged(const std::string& text) {
        for (const auto& l : log.Lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // The report with its wall-clock start time replaced by T.
    static std::string NoStartTime(const std::string& text) {
        return std::regex_replace(text, std::regex(R"("startTime":-?[0-9]+)"), "\"startTime\":T");
    }

    zmtest::CaptureLogMgr log;
    zbptest::RecordingConnection conn;
    mdstest::MdsFactory factory;
    mdstest::RecordingProcessor processor;
    IAudioDevice* audio = nullptr;
    IVideoRenderManager* video = nullptr;
    CZbpMds* mds = nullptr;
};

TEST_F(ZbpMdsTest, TheReporterIsOneObjectEvenWhenFirstAskedForFromManyThreads) {
    DestroyZbpMds();
    DestroyZbpMds();  // none to destroy
    std::vector<IZbpMds*> got(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = CreateZbpMds(); });
    for (auto& t : threads) t.join();
    const std::set<IZbpMds*> distinct(got.begin(), got.end());
    ASSERT_EQ(1u, distinct.size());
    EXPECT_EQ(CZbpMds::m_pZbpMds, *distinct.begin());
    EXPECT_EQ(*distinct.begin(), CreateZbpMds());
    mds = CZbpMds::m_pZbpMds;
}

TEST_F(ZbpMdsTest, StartingSendsTheTerminalDescriptionAndRegistersForOrders) {
    Start(&processor);
    ASSERT_EQ(1u, Reports(1135).size());
    EXPECT_EQ(R"({"business":"MDS","id":22001,"msg":{"msgType":1135,"msgSeq":0,"msgData":{"clientId":"dev-guid",)"
              R"("deviceId":"dev-guid","cpuInfo":"ARMv8 x8","memInfo":"4096MB","osType":"linux","osVer":"6.1",)"
              R"("model":"board-7"}}})",
              Reports(1135)[0]);
    // Logged after the send.
    EXPECT_TRUE(zmtest::WaitUntil([&] { return Logged("ThreadProcEx, data={\"business\":\"MDS\""); }));
    EXPECT_EQ(std::set<avcore::IZbpBusinessBase*>{mds}, conn.Businesses());
    auto timer = factory.timers.Last();
    ASSERT_TRUE(timer);
    EXPECT_EQ(1u, timer->Mode()) << "periodic";
    EXPECT_EQ(1000u, timer->Interval());

    // Taken out of the connection's businesses, so the connection never reaches it again.
    ASSERT_EQ(S_OK, mds->Uninitialize());
    EXPECT_TRUE(conn.Businesses().empty());
    EXPECT_FALSE(timer->IsRunning());
    EXPECT_EQ(1, factory.timers.released.load()) << "the timer went back";
    EXPECT_EQ(1, factory.refs.load());

    // Without the AV environment the description has the ids alone; a second start sends it again.
    conn.Clear();
    factory.hasAVEnv = false;
    Start(&processor);
    EXPECT_EQ(R"({"business":"MDS","id":22001,"msg":{"msgType":1135,"msgSeq":0,"msgData":{"clientId":"dev-guid",)"
              R"("deviceId":"dev-guid"}}})",
              Reports(1135).at(0));
    // A destroyed reporter is no business of the connection either.
    DestroyZbpMds();
    mds = nullptr;
    EXPECT_TRUE(conn.Businesses().empty());
}

TEST_F(ZbpMdsTest, OnAGatewayConnectionNothingIsSentButTheTablesWork) {
    conn.serverType = 1;
    Start(&processor);
    EXPECT_FALSE(mds->HoldsConnection());
    EXPECT_TRUE(conn.Businesses().empty());
    ASSERT_EQ(S_OK, mds->AddRecvMedia(2, "v1", 31, "u2"));
    EXPECT_EQ(kFail, mds->OnFirstViewStats("v1", 2, 1, 2, 3, 4, 5));
    EXPECT_EQ(kFail, mds->OnCartonStats("v1", 2, 1, 2, false));
    uint16_t rtts[1] = {1};
    EXPECT_EQ(kFail, mds->OnP2pRttMsg("a1", 1, 2, 1, rtts, "u", 3));
    Ticks(5);
    EXPECT_EQ(std::vector<std::string>{"GetCartonStats 31 v1"}, Calls("VideoRenderManager", "GetCartonStats"));
    EXPECT_TRUE(conn.Sent().empty());
    EXPECT_TRUE(mds->ProcessBusinessCmd(
        "MDS", 22000, zbptest::Json(R"({"msg":{"msgType":1131,"msgSeq":1,"msgData":{}}})")));
    EXPECT_EQ(0u, processor.Count("RerequestAllRecv")) << "an order over a connection that is not held";
}

TEST_F(ZbpMdsTest, InitializeFailuresAreReported) {
    EXPECT_EQ(kPointer, mds->Initialize(nullptr, &processor, audio, video, nullptr, &factory));
    factory.hasTimers = false;
    EXPECT_EQ(E_NOINTERFACE, mds->Initialize(&conn, &processor, audio, video, nullptr, &factory));
    EXPECT_TRUE(Logged("QueryInterface IZbTimerManager Component failed."));
    factory.hasTimers = true;
    factory.timers.giveTimer = false;
    EXPECT_EQ(kFail, mds->Initialize(&conn, &processor, audio, video, nullptr, &factory));
    EXPECT_TRUE(Logged("MallocTimer failed."));
    EXPECT_TRUE(conn.Businesses().empty());
    ASSERT_EQ(S_OK, mds->Uninitialize());
    EXPECT_EQ(1, factory.refs.load()) << "the interfaces held by the failed start were let go";
    void* monitor = nullptr;
    EXPECT_EQ(kPointer, mds->GetMonitor(nullptr));
    ASSERT_EQ(S_OK, mds->GetMonitor(&monitor));
    EXPECT_EQ(static_cast<IMonitor*>(&mds->Monitor()), monitor);
}

// Stall timers: made when a received stream is added, due once 5000 ms of the reporter's own
// tick (1000 per timer message, whatever the clock says) have passed.
TEST_F(ZbpMdsTest, AStallTimerFiresOnTheFirstTickFiveSecondsAfterItWasMade) {
    struct Case {
        const char* name;
        uint32_t startAt;     // clock reading at Initialize (0: as it is)
        uint32_t madeAfter;   // ms the clock moves between Initialize and the stream's adding
        uint32_t lateBy;      // ms the clock jumps after the first firing (a late message)
        std::vector<int> fires;  // the timer messages (1-based, of 14) on which the stall is asked for
    };
    const Case cases[] = {
        {"made at the tick's start", 0, 0, 0, {5, 10}},
        {"made between two ticks", 0, 2500, 0, {8, 13}},
        {"a late message delays the later firings too", 0, 2500, 60000, {8, 13}},
        {"the tick wraps past 32 bits", 0xFFFFFFFFu - 1500, 0, 0, {5, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t started = Calls("VideoRenderManager", "StartCartonStats").size();
        const size_t asked = Calls("VideoRenderManager", "GetCartonStats").size();
        if (c.startAt != 0) {
            const uint32_t now = WBASELIB::timeGetTime();
            WBASELIB::TestClock::Advance(uint32_t(c.startAt - now));
            ASSERT_EQ(c.startAt, WBASELIB::timeGetTime());
        }
        Start(&processor);
        WBASELIB::TestClock::Advance(c.madeAfter);
        ASSERT_EQ(S_OK, mds->AddRecvMedia(2, "v1", 31, "u2"));
        EXPECT_EQ(started + 1, Calls("VideoRenderManager", "StartCartonStats").size());
        EXPECT_EQ("StartCartonStats 31", Calls("VideoRenderManager", "StartCartonStats").back());
        std::vector<int> fired;
        for (int i = 1; i <= 14; ++i) {
            Ticks(1);
            if (Calls("VideoRenderManager", "GetCartonStats").size() - asked > fired.size()) fired.push_back(i);
            if (i == 8) WBASELIB::TestClock::Advance(c.lateBy);
        }
        EXPECT_EQ(c.fires, fired);
        EXPECT_EQ("GetCartonStats 31 v1", Calls("VideoRenderManager", "GetCartonStats").back());
        ASSERT_EQ(S_OK, mds->Uninitialize());
    }
}

TEST_F(ZbpMdsTest, StallsAndFirstViewsAreReportedThroughTheTick) {
    fakeav::Locked([](fakeav::Settings& s) { s.stats.stalls = {{1000, 250}, {1500, 90}}; });
    processor.onFirstView = [&](const char* id) { mds->OnFirstViewStats(id, 0, 100, 110, 130, 160, 200); };
    Start(&processor);
    ASSERT_EQ(S_OK, mds->AddRecvMedia(1, "a1", 41, "u2"));
    ASSERT_EQ(S_OK, mds->AddRecvMedia(0, "s1", 0, "u3"));
    EXPECT_EQ(std::vector<std::string>{"StartCartonStats 41"}, Calls("AudioDevice", "StartCartonStats"));
    Ticks(5);
    EXPECT_EQ(std::vector<std::string>{"GetCartonStats 41 a1"}, Calls("AudioDevice", "GetCartonStats"));
    const auto stalls = Reports(1136);
    ASSERT_EQ(2u, stalls.size());
    EXPECT_EQ(R"({"business":"MDS","id":22001,"msg":{"msgType":1136,"msgSeq":0,"msgData":{"clientId":"dev-guid",)"
              R"("groupId":"g1","userId":"user7","version":"3.17.2.5_B1809_all","streamId":"a1",)"
              R"("streamType":"Audio","svc":0,"duration":250,"startTime":T}}})",
              NoStartTime(stalls[0]));
    // The start times are wall-clock times of the tick values given.
    const auto startTime = [](const std::string& text) {
        std::smatch m;
        std::regex_search(text, m, std::regex(R"("startTime":(-?[0-9]+))"));
        return std::stoll(m[1]);
    };
    EXPECT_EQ(500, startTime(stalls[1]) - startTime(stalls[0]));
    EXPECT_TRUE(Logged("OnCartonStats, data="));
    // Both streams asked the processor for their first view (the screen share has no stall timer).
    EXPECT_EQ(1u, processor.Count("GetFirstViewStats a1"));
    EXPECT_EQ(1u, processor.Count("GetFirstViewStats s1"));
    const auto views = Reports(1137);
    ASSERT_EQ(2u, views.size());
    EXPECT_NE(std::string::npos, views[1].find(R"("sendUserId":"u3")")) << views[1];
}

TEST_F(ZbpMdsTest, FirstViewReportsTable) {
    Start(&processor);
    ASSERT_EQ(S_OK, mds->AddRecvMedia(1, "a1", 41, "u2"));
    ASSERT_EQ(S_OK, mds->AddRecvMedia(2, "v1", 51, "u4"));
    ASSERT_EQ(S_OK, mds->AddRecvMedia(0, "s1", 0, "u3"));
    const struct {
        const char* stream;
        uint8_t type;
        const char* text;
    } cases[] = {
        {"a1", 1,
         R"({"business":"MDS","id":22001,"msg":{"msgType":1137,"msgSeq":0,"msgData":{"clientId":"dev-guid",)"
         R"("groupId":"g1","sendUserId":"u2","receiveUserId":"user7","version":"3.17.2.5_B1809_all",)"
         R"("streamId":"a1","streamType":"Audio","startTime":T,"scst":10,"rfpt":20,"dfft":30}}})"},
        {"v1", 2,
         R"({"business":"MDS","id":22001,"msg":{"msgType":1137,"msgSeq":0,"msgData":{"clientId":"dev-guid",)"
         R"("groupId":"g1","sendUserId":"u4","receiveUserId":"user7","version":"3.17.2.5_B1809_all",)"
         R"("streamId":"v1","streamType":"Video","startTime":T,"scst":10,"rfpt":20,"dfft":30,"rfft":40}}})"},
        {"s1", 0,
         R"({"business":"MDS","id":22001,"msg":{"msgType":1137,"msgSeq":0,"msgData":{"clientId":"dev-guid",)"
         R"("groupId":"g1","sendUserId":"u3","receiveUserId":"user7","version":"3.17.2.5_B1809_all",)"
         R"("streamId":"s1","streamType":"Vnc","startTime":T,"scst":10,"rfpt":20,"dfft":30,"rfft":40}}})"},
        {"zz", 2,
         R"({"business":"MDS","id":22001,"msg":{"msgType":1137,"msgSeq":0,"msgData":{"clientId":"dev-guid",)"
         R"("groupId":"g1","sendUserId":"","receiveUserId":"user7","version":"3.17.2.5_B1809_all",)"
         R"("streamId":"zz","streamType":"Video","startTime":T,"scst":10,"rfpt":20,"dfft":30,"rfft":40}}})"},
    };
    for (const auto& c : cases) {
        conn.Clear();
        EXPECT_EQ(S_OK, mds->OnFirstViewStats(c.stream, c.type, 1000, 1010, 1030, 1060, 1100));
        ASSERT_EQ(1u, conn.Sent().size());
        EXPECT_EQ(c.text, NoStartTime(conn.Last())) << c.stream;
    }
    EXPECT_EQ(kFail, mds->OnFirstViewStats(nullptr, 2, 1, 2, 3, 4, 5));
    // Differences are unsigned 32-bit.
    conn.Clear();
    ASSERT_EQ(S_OK, mds->OnFirstViewStats("v1", 2, 10, 5, 5, 5, 5));
    EXPECT_NE(std::string::npos, conn.Last().find(R"("scst":4294967291,)")) << conn.Last();
}

TEST_F(ZbpMdsTest, RoundTripReportCarriesTheOrdersSequence) {
    Start(&processor);
    uint16_t rtts[3] = {12, 65535, 7};
    conn.Clear();
    ASSERT_EQ(S_OK, mds->OnP2pRttMsg("a1", 300, 40, 3, rtts, "u9", 4242));
    EXPECT_EQ(R"({"business":"MDS","id":22001,"msg":{"msgType":1122,"msgSeq":4242,"msgData":{"rspCode":0,)"
              R"("userId":"u9","totalRtt":300,"decBuf":40,"enc":0,"d2dRtts":[12,65535,7]}}})",
              conn.Last());
    EXPECT_TRUE(Logged("OnP2pRttMsg, data="));
    EXPECT_EQ(kFail, mds->OnP2pRttMsg("a1", 1, 1, 1, nullptr, "u9", 1));
    EXPECT_EQ(kFail, mds->OnP2pRttMsg(nullptr, 1, 1, 1, rtts, "u9", 1));
    EXPECT_EQ(1u, conn.Sent().size());
}

// The orders of the statistics service, as the connection offers them.
TEST_F(ZbpMdsTest, OrdersTable) {
    Start(&processor);
    ASSERT_EQ(S_OK, mds->AddRecvMedia(1, "a1", 41, "u2"));
    ASSERT_EQ(S_OK, mds->AddRecvMedia(2, "v1", 51, "u4"));
    struct Case {
        const char* name;
        const char* message;
        bool handled;
        std::vector<std::string> processorCalls;
        const char* answer;  // the text sent, or null for none
        const char* device;  // a call the devices got ("AudioDevice StartP2pRttStats 41 3000 9"), or null
        const char* logLine;
    };
    const Case cases[] = {
        {"re-request one stream",
         R"({"business":"MDS","id":22000,"msg":{"msgType":1133,"msgSeq":77,"msgData":{"streamId":"v1","toServer":"UDP:10.0.0.1:5000"}}})",
         true, {"RerequestRecvMedia v1 UDP:10.0.0.1:5000"},
         R"({"business":"MDS","id":22001,"msg":{"msgType":1134,"msgSeq":77,"msgData":{"rspCode":0}}})", nullptr,
         "ProcessBusinessCmd, MDS_MSG_TYPE_MEDIA_DISPATCH"},
        {"re-request without a server: handled, not answered",
         R"({"business":"MDS","id":22000,"msg":{"msgType":1133,"msgSeq":78,"msgData":{"streamId":"v1"}}})", true, {},
         nullptr, nullptr, "ProcessBusinessCmd, MDS_MSG_TYPE_MEDIA_DISPATCH"},
        {"re-request all",
         R"({"business":"MDS","id":22000,"msg":{"msgType":1131,"msgSeq":5,"msgData":{}}})", true,
         {"RerequestAllRecv"},
         R"({"business":"MDS","id":22001,"msg":{"msgType":1132,"msgSeq":5,"msgData":{"rspCode":0}}})", nullptr,
         "ProcessBusinessCmd, MDS_MSG_TYPE_GROUP_DISPATCH"},
        {"round trips of a received audio stream",
         R"({"business":"MDS","id":22000,"msg":{"msgType":1121,"msgSeq":9,"msgData":{"interval":3,"streamId":"a1"}}})",
         true, {}, nullptr, "AudioDevice StartP2pRttStats 41 3000 9",
         "ProcessBusinessCmd, MDS_MSG_TYPE_SUBS_TERMINAL_RTT"},
        {"round trips of a received video stream, the interval in 32-bit ms",
         R"({"business":"MDS","id":22000,"msg":{"msgType":1121,"msgSeq":10,"msgData":{"interval":4294968,"streamId":"v1"}}})",
         true, {}, nullptr, "VideoRenderManager StartP2pRttStats 51 704 10", nullptr},
        {"round trips of an unknown stream, or without one",
         R"({"business":"MDS","id":22000,"msg":{"msgType":1121,"msgSeq":11,"msgData":{"interval":3,"streamId":"zz"}}})",
         true, {}, nullptr, nullptr, nullptr},
        {"round trips without a stream id",
         R"({"business":"MDS","id":22000,"msg":{"msgType":1121,"msgSeq":12,"msgData":{"interval":3}}})", true, {},
         nullptr, nullptr, nullptr},
        {"a report of our own coming back from the server",
         R"({"business":"MDS","id":22001,"msg":{"msgType":1133,"msgSeq":1,"msgData":{"streamId":"v1","toServer":"x"}}})",
         false, {}, nullptr, nullptr, "ERR: ProcessBusinessCmd, Illegal cmdType MDS, CmdId 22001"},
        {"another business", R"({"business":"SS","id":22000,"msg":{"msgType":1131,"msgSeq":1,"msgData":{}}})",
         false, {}, nullptr, nullptr, "ERR: ProcessBusinessCmd, Illegal cmdType SS, CmdId 22000"},
        {"no msg", R"({"business":"MDS","id":22000,"msgType":1131})", false, {}, nullptr, nullptr,
         "ERR: ProcessBusinessCmd, Illegal cmdType MDS, CmdId 22000"},
        {"msg is no object", R"({"business":"MDS","id":22000,"msg":[1131]})", false, {}, nullptr, nullptr,
         "ERR: ProcessBusinessCmd, Illegal cmdType MDS, CmdId 22000"},
        {"msg without msgData", R"({"business":"MDS","id":22000,"msg":{"msgType":1131,"msgSeq":1}})", false, {},
         nullptr, nullptr, "ERR: ProcessBusinessCmd, lack of element !"},
        {"an unknown type", R"({"business":"MDS","id":22000,"msg":{"msgType":1999,"msgSeq":1,"msgData":{}}})",
         false, {}, nullptr, nullptr, "CZbpMds::ProcessBusinessCmd invalid cmd: 22000"},
        {"a type that is no number",
         R"({"business":"MDS","id":22000,"msg":{"msgType":"1131","msgSeq":1,"msgData":{}}})", false, {}, nullptr,
         nullptr, "CZbpMds::ProcessBusinessCmd invalid cmd: 22000"},
        {"a re-request whose data is no object",
         R"({"business":"MDS","id":22000,"msg":{"msgType":1133,"msgSeq":1,"msgData":"v1"}})", true, {}, nullptr,
         nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn.Clear();
        log.Clear();
        fakeav::Reset();
        const size_t before = processor.Calls().size();
        EXPECT_EQ(c.handled, conn.Offer(c.message));
        const auto calls = processor.Calls();
        EXPECT_EQ(c.processorCalls, std::vector<std::string>(calls.begin() + before, calls.end()));
        if (c.answer) EXPECT_EQ(std::vector<std::string>{c.answer}, conn.Sent());
        else EXPECT_TRUE(conn.Sent().empty());
        const auto rtt = fakeav::Order();
        if (c.device) EXPECT_EQ(std::vector<std::string>{c.device}, rtt);
        else EXPECT_TRUE(rtt.empty());
        if (c.logLine) EXPECT_TRUE(Logged(c.logLine));
    }
    EXPECT_FALSE(mds->ProcessBusinessCmd(nullptr, 22000, zbptest::Json("{}")));
}

TEST_F(ZbpMdsTest, ReRequestOrdersWithoutAMediaProcessorAreHandledAndNothingIsCalled) {
    Start(nullptr);
    conn.Clear();
    EXPECT_TRUE(conn.Offer(R"({"business":"MDS","id":22000,"msg":{"msgType":1133,"msgSeq":1,)"
                           R"("msgData":{"streamId":"v1","toServer":"x"}}})"));
    EXPECT_TRUE(conn.Offer(R"({"business":"MDS","id":22000,"msg":{"msgType":1131,"msgSeq":2,"msgData":{}}})"));
    EXPECT_TRUE(conn.Sent().empty()) << "an order not carried out was answered as done";
    // Nor is there a first-view timer to fire.
    ASSERT_EQ(S_OK, mds->AddRecvMedia(0, "s1", 0, "u3"));
    Ticks(6);
    EXPECT_TRUE(Reports(1137).empty());
}

TEST_F(ZbpMdsTest, StreamTablesTakeAndLetGoTheirDevicesAndStatistics) {
    Start(&processor);
    void* out = nullptr;
    ASSERT_EQ(S_OK, fakeav::CreateAV(CLSID_VideoDevice, IID_IVideoDevice, &out));
    IVideoDevice* camera = static_cast<IVideoDevice*>(out);
    EXPECT_EQ(kFail, mds->AddSendMedia(2, "c1", nullptr)) << "video without a device";
    EXPECT_EQ(kFail, mds->AddSendMedia(1, nullptr, nullptr));
    EXPECT_EQ(kFail, mds->AddRecvMedia(1, nullptr, 1, "u"));
    EXPECT_EQ(kFail, mds->AddRecvMedia(1, "a", 1, nullptr));
    EXPECT_EQ(kFail, mds->RemoveMedia(1, nullptr, true));
    EXPECT_EQ(S_OK, mds->AddSendMedia(3, "x", nullptr));
    EXPECT_TRUE(Logged("CZbpMds::AddSendMedia cannot find matching type 3"));
    EXPECT_EQ(S_OK, mds->AddRecvMedia(4, "x", 1, "u"));
    EXPECT_TRUE(Logged("CZbpMds::AddRecvMedia cannot find matching type 4"));

    ASSERT_EQ(S_OK, mds->AddSendMedia(2, "c1", camera));
    ASSERT_EQ(S_OK, mds->AddSendMedia(2, "c1", camera)) << "again: the one reference is kept";
    ASSERT_EQ(S_OK, mds->AddSendMedia(1, "m1", nullptr));
    ASSERT_EQ(S_OK, mds->AddRecvMedia(2, "v1", 51, "u4"));
    ASSERT_EQ(S_OK, mds->AddRecvMedia(1, "a1", 41, "u2"));
    EXPECT_EQ(1u, mds->StreamCount(2, true));
    EXPECT_EQ(1u, mds->StreamCount(1, true));
    camera->Release();
    EXPECT_FALSE(fakeav::Journals("VideoDevice").at(0).destroyed) << "the table holds the camera";

    ASSERT_EQ(S_OK, mds->RemoveMedia(2, "v1", false));
    EXPECT_EQ((std::vector<std::string>{"StopCartonStats 51", "StopRecvStats 51", "StopP2pRttStats 51"}),
              Calls("VideoRenderManager", "Stop"));
    ASSERT_EQ(S_OK, mds->RemoveMedia(2, "v1", false));
    EXPECT_TRUE(Logged("CZbpMds::RemoveMedia cannot find this stream v1"));
    ASSERT_EQ(S_OK, mds->RemoveMedia(2, "c1", true));
    EXPECT_EQ(std::vector<std::string>{"StopSendStats"}, fakeav::Calls("VideoDevice", 0, "StopSendStats"));
    EXPECT_TRUE(fakeav::Journals("VideoDevice").at(0).destroyed) << "the removed camera was kept";
    ASSERT_EQ(S_OK, mds->RemoveMedia(7, "c1", true)) << "another type does nothing";

    // Uninitialize empties what is left, stopping its statistics.
    ASSERT_EQ(S_OK, mds->Uninitialize());
    EXPECT_EQ(0u, mds->StreamCount(1, true));
    EXPECT_EQ(0u, mds->StreamCount(1, false));
    EXPECT_EQ((std::vector<std::string>{"StopSendStats", "StopCartonStats 41", "StopRecvStats 41",
                                        "StopP2pRttStats 41"}),
              Calls("AudioDevice", "Stop"));
}

TEST_F(ZbpMdsTest, ATickDrivesTheMonitorWithTheStreamsItWasGiven) {
    mdstest::SinkRecorder sink;
    Start(&processor);
    void* out = nullptr;
    ASSERT_EQ(S_OK, mds->GetMonitor(&out));
    IMonitor* monitor = static_cast<IMonitor*>(out);
    ASSERT_EQ(S_OK, monitor->AddMonitorDataSink(&sink, 3));
    ASSERT_EQ(S_OK, mds->SetLocalInfo("user7", "g1"));
    EXPECT_EQ("user7", mds->Monitor().LocalUserId());
    EXPECT_EQ("g1", mds->Monitor().LocalGroupId());
    ASSERT_EQ(S_OK, mds->AddMonitorStreamInfo(9, "u2", 1, "0", 1, 41, nullptr));
    factory.network.Set(0, 0, 125000, 0);
    Ticks(1);
    const auto lines = sink.Lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(R"(wbr 3 {"title":"nbr","usb":1000.0,"tsb":0.0,"totsb":1000.0,"urb":0.0,"trb":0.0,"totrb":0.0})",
              lines[0]);
    EXPECT_EQ(1u, processor.Count("ReportRecvQosInfo u2 1 0"));
    ASSERT_EQ(S_OK, mds->RmvMonitorStreamInfo(9));
    ASSERT_EQ(S_OK, mds->AddMonitorStreamInfo(10, "u2", 1, "0", 1, 41, nullptr));
    ASSERT_EQ(S_OK, mds->ClearMonitorStreamInfo(1));
    EXPECT_EQ(0u, mds->Monitor().StreamCount());
    EXPECT_EQ(S_OK, mds->ProcessLogReportResult("x", true, "y"));
    ASSERT_EQ(S_OK, monitor->RemoveMonitorDataSink(&sink));
}

}  // namespace
