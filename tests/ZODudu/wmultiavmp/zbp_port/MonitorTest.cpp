// The network monitor on its own: socket-layer counters from a fake socket layer, stream figures
// from a recording media processor and the fake video device, every report caught by sinks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "MdsTestSupport.h"
#include "ZODudu/WAVDevice/IVideoDevice.h"
#include "ZODudu/wmultiavmp/MediaLog.h"
#include "ZODudu/wmultiavmp/zbp_port/Monitor.h"
#include "framecore/base/WTime.h"
#include "peers/fakecomponents/FakeAVComponents.h"
#include "support/CaptureLogMgr.h"
#include "support/TestSupport.h"

namespace {

constexpr HRESULT kFail = HRESULT(0x80004005);

class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        wmultiavmp::g_mediaLog.Bind(&log, zmtest::CaptureLogMgr::kLoggerId);
        fakeav::Reset();
        start = WBASELIB::timeGetTime();
    }
    void TearDown() override {
        monitor.Stop();
        for (IVideoDevice* d : devices) d->Release();
        wmultiavmp::g_mediaLog.Bind(nullptr, 0);
        fakeav::Reset();
        WBASELIB::TestClock::Uninstall();
    }
    IVideoDevice* Camera() {
        void* out = nullptr;
        EXPECT_EQ(S_OK, fakeav::CreateAV(CLSID_VideoDevice, IID_IVideoDevice, &out));
        devices.push_back(static_cast<IVideoDevice*>(out));
        return devices.back();
    }
    bool Logged(const std::string& text) {
        for (const auto& l : log.Lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    zmtest::CaptureLogMgr log;
    mdstest::MdsFactory factory;
    mdstest::RecordingProcessor processor;
    mdstest::SinkRecorder sink;
    zbp_port::CMonitor monitor;
    std::vector<IVideoDevice*> devices;
    uint32_t start = 0;
};

// Counters of the socket layer at a tick, and the bit-rate line expected (empty: none).
struct RateStep {
    uint32_t tcpSent, tcpRecv, udpSent, udpRecv;
    uint32_t at;  // ms after Start
    const char* line;
};
struct RateCase {
    const char* name;
    std::vector<RateStep> steps;
};

TEST_F(MonitorTest, BitRatesComeFromTheCounterDeltasOverTheTickInterval) {
    const RateCase cases[] = {
        {"125000 UDP bytes in a second are 1000 kbit/s; the first tick counts from zero",
         {{0, 0, 125000, 0, 1000,
           R"({"title":"nbr","usb":1000.0,"tsb":0.0,"totsb":1000.0,"urb":0.0,"trb":0.0,"totrb":0.0})"},
          {1000, 2000, 250000, 4000, 2000,
           R"({"title":"nbr","usb":1000.0,"tsb":8.0,"totsb":1008.0,"urb":32.0,"trb":16.0,"totrb":48.0})"}}},
        {"all four counters over 500 ms, decimals cut at three places",
         {{100, 200, 300, 400, 500,
           R"({"title":"nbr","usb":4.8,"tsb":1.6,"totsb":6.4,"urb":6.4,"trb":3.2,"totrb":9.6})"},
          {101, 200, 300, 400, 1250,
           R"({"title":"nbr","usb":0.0,"tsb":0.01,"totsb":0.01,"urb":0.0,"trb":0.0,"totrb":0.0})"}}},
        {"a counter that went down wrapped: 0xFFFFFFFF - previous + current",
         {{0, 0, 0xFFFFFF00u, 0, 1000, nullptr},
          {0, 0, 0x100, 0, 2000,
           R"({"title":"nbr","usb":4.088,"tsb":0.0,"totsb":4.088,"urb":0.0,"trb":0.0,"totrb":0.0})"}}},
        {"the same time again: no line, but the counters are taken",
         {{0, 0, 1000, 0, 1000, nullptr},
          {0, 0, 126000, 0, 1000, ""},
          {0, 0, 251000, 0, 2000,
           R"({"title":"nbr","usb":1000.0,"tsb":0.0,"totsb":1000.0,"urb":0.0,"trb":0.0,"totrb":0.0})"}}},
        {"a tick earlier than the last one measures nothing",
         {{0, 0, 1000, 0, 5000, nullptr}, {0, 0, 2000, 0, 4000, ""}}},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        zbp_port::CMonitor m;
        mdstest::SinkRecorder rates;
        ASSERT_EQ(S_OK, m.AddMonitorDataSink(&rates, 9));
        factory.network.Set(0, 0, 0, 0);
        ASSERT_EQ(S_OK, m.Start(&factory, nullptr));
        for (const RateStep& s : c.steps) {
            rates.Clear();
            factory.network.Set(s.tcpSent, s.tcpRecv, s.udpSent, s.udpRecv);
            m.ReportMediaData(start + s.at);
            if (s.line == nullptr) continue;  // a step that only sets the counters
            if (*s.line == 0) {
                EXPECT_TRUE(rates.Lines().empty()) << "at " << s.at;
            } else {
                EXPECT_EQ(std::vector<std::string>{std::string("wbr 9 ") + s.line}, rates.Lines()) << "at " << s.at;
            }
        }
        m.Stop();
    }
    EXPECT_EQ(1, factory.network.refs.load()) << "the socket layer is let go at Stop";
    EXPECT_EQ(1, factory.refs.load()) << "the factory is let go at Stop";
}

TEST_F(MonitorTest, EveryStreamReportReadsAsExpected) {
    processor.send[0] = 3;
    processor.send[1] = 40;
    processor.send[2] = 5;
    processor.recv[0] = 1;
    processor.recv[1] = 2;
    processor.recv[2] = 3;
    processor.recv[3] = 25;
    processor.recv[4] = 900;
    fakeav::Locked([](fakeav::Settings& s) {
        const uint32_t info[6] = {15, 800000, 640, 360, 2, 1};
        std::copy(info, info + 6, s.stats.sendVideoInfo);
    });
    ASSERT_EQ(S_OK, monitor.AddMonitorDataSink(&sink, 5));
    ASSERT_EQ(S_OK, monitor.Start(&factory, &processor));
    struct StreamCase {
        const char* name;
        uint32_t id;
        const char* user;
        uint8_t type;
        const char* mediaId;
        uint8_t direction;
        bool device;
        std::vector<std::string> lines;
    };
    const StreamCase cases[] = {
        {"received audio", 11, "u9", 1, "0", 1, false,
         {R"(qos 5 {"title":"rqos","suid":"u9","mt":1,"mID":"0","frmr":25,"br":900,"pktlr":1,"rtt":2,"jitter":3})"}},
        {"received video (a device would not be asked)", 12, "u9", 2, "1", 1, true,
         {R"(qos 5 {"title":"rqos","suid":"u9","mt":2,"mID":"1","frmr":25,"br":900,"pktlr":1,"rtt":2,"jitter":3})"}},
        {"sent audio", 13, "me", 1, "0", 0, false,
         {R"(qos 5 {"title":"sqos","mt":1,"mID":"0","pktlr":3,"rtt":40,"jitter":5})"}},
        {"sent video with its device: quality and encoder", 14, "me", 2, "2", 0, true,
         {R"(qos 5 {"title":"sqos","mt":2,"mID":"2","pktlr":3,"rtt":40,"jitter":5})",
          R"(info 5 {"title":"vei","mt":2,"mID":"2","frmr":15,"br":800000,"vw":640,"vh":360,"svc":true})"}},
        {"sent video without a device: quality only", 15, "me", 2, "3", 0, false,
         {R"(qos 5 {"title":"sqos","mt":2,"mID":"3","pktlr":3,"rtt":40,"jitter":5})"}},
        {"sent screen share with a device: no encoder report", 16, "me", 0, "0", 0, true,
         {R"(qos 5 {"title":"sqos","mt":0,"mID":"0","pktlr":3,"rtt":40,"jitter":5})"}},
        {"another direction: nothing", 17, "me", 2, "4", 3, true, {}},
    };
    uint32_t now = start;
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(S_OK, monitor.ClearMediaStreamInfo(2));
        ASSERT_EQ(S_OK, monitor.AddMediaStreamInfo(c.id, c.user, c.type, c.mediaId, c.direction, 77,
                                                   c.device ? Camera() : nullptr));
        sink.Clear();
        monitor.ReportMediaData(now += 1000);
        std::vector<std::string> lines = sink.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(0u, lines.front().find("wbr 5 {\"title\":\"nbr\"")) << "the rates come first";
        lines.erase(lines.begin());
        EXPECT_EQ(c.lines, lines);
    }
}

TEST_F(MonitorTest, TheEncoderReportsSvcWhenEitherLayerFigureIsAboveOne) {
    const struct {
        uint32_t x, y;
        bool svc;
    } cases[] = {{0, 0, false}, {1, 1, false}, {1, 0, false}, {2, 0, true}, {0, 3, true}, {1, 2, true}};
    ASSERT_EQ(S_OK, monitor.AddMonitorDataSink(&sink, 0));
    ASSERT_EQ(S_OK, monitor.Start(&factory, nullptr));
    ASSERT_EQ(S_OK, monitor.AddMediaStreamInfo(1, "me", 2, "1", 0, 0, Camera()));
    uint32_t now = start;
    for (const auto& c : cases) {
        fakeav::Locked([&](fakeav::Settings& s) {
            s.stats.sendVideoInfo[4] = c.x;
            s.stats.sendVideoInfo[5] = c.y;
        });
        sink.Clear();
        monitor.ReportMediaData(now += 1000);
        const std::vector<std::string> lines = sink.Lines();
        ASSERT_EQ(2u, lines.size()) << "rates and the encoder; no quality without a processor";
        EXPECT_NE(std::string::npos, lines[1].find(c.svc ? R"("svc":true})" : R"("svc":false})"))
            << c.x << "," << c.y << ": " << lines[1];
    }
}

TEST_F(MonitorTest, AStreamIdAlreadyThereKeepsItsFirstEntryAndItsDevice) {
    ASSERT_EQ(S_OK, monitor.AddMonitorDataSink(&sink, 0));
    ASSERT_EQ(S_OK, monitor.Start(&factory, &processor));
    IVideoDevice* first = Camera();
    ASSERT_EQ(S_OK, monitor.AddMediaStreamInfo(7, "me", 2, "1", 0, 0, first));
    void* out = nullptr;
    ASSERT_EQ(S_OK, fakeav::CreateAV(CLSID_VideoDevice, IID_IVideoDevice, &out));
    IVideoDevice* second = static_cast<IVideoDevice*>(out);
    ASSERT_EQ(S_OK, monitor.AddMediaStreamInfo(7, "other", 1, "9", 1, 0, second));
    second->Release();
    const auto journals = fakeav::Journals("VideoDevice");
    ASSERT_EQ(2u, journals.size());
    EXPECT_TRUE(journals[1].destroyed) << "the second device got a reference";
    EXPECT_EQ(1u, monitor.StreamCount());

    monitor.ReportMediaData(start + 1000);
    EXPECT_EQ(std::vector<std::string>{"ReportSendQosInfo 2 1"}, processor.Calls()) << "the first entry was replaced";

    // The device is held while its entry is in the table, and let go with it.
    devices.clear();
    first->Release();
    EXPECT_FALSE(fakeav::Journals("VideoDevice")[0].destroyed);
    ASSERT_EQ(S_OK, monitor.RmvMediaStreamInfo(7));
    EXPECT_TRUE(fakeav::Journals("VideoDevice")[0].destroyed);
    EXPECT_EQ(S_OK, monitor.RmvMediaStreamInfo(7)) << "an unknown id";
}

// The media processor registers and removes streams while it holds the locks its figures are
// read under: a report must not hold the stream table while it asks, or the two wait for each
// other. Here the processor, asked for a figure, waits for another thread that changes the
// table; a stream removed meanwhile keeps its device until the report is done with it.
TEST_F(MonitorTest, StreamsChangeWhileTheProcessorIsAskedForTheirFigures) {
    ASSERT_EQ(S_OK, monitor.AddMonitorDataSink(&sink, 0));
    ASSERT_EQ(S_OK, monitor.Start(&factory, &processor));
    IVideoDevice* camera = Camera();
    ASSERT_EQ(S_OK, monitor.AddMediaStreamInfo(1, "me", 2, "1", 0, 0, camera));
    ASSERT_EQ(S_OK, monitor.AddMediaStreamInfo(2, "u2", 1, "0", 1, 0, nullptr));
    devices.clear();
    camera->Release();
    int asked = 0;
    std::atomic<bool> changed{false};
    std::thread other;
    processor.onQosReport = [&] {
        if (++asked != 1) return;
        other = std::thread([&] {
            if (monitor.RmvMediaStreamInfo(1) == S_OK && monitor.AddMediaStreamInfo(3, "u3", 2, "2", 1, 0, nullptr) == S_OK)
                changed = true;
        });
        // Bounded: with the table locked the other thread goes on once the report is over.
        EXPECT_TRUE(zmtest::WaitUntil([&] { return changed.load(); }, std::chrono::seconds(10)))
            << "the table stayed locked while the processor was asked";
        EXPECT_FALSE(fakeav::Journals("VideoDevice")[0].destroyed) << "the device went during the report";
    };
    monitor.ReportMediaData(start + 1000);
    ASSERT_TRUE(other.joinable());
    other.join();
    EXPECT_EQ(2, asked) << "the report walks the streams it began with";
    EXPECT_TRUE(fakeav::Journals("VideoDevice")[0].destroyed) << "the removed stream's device is let go";
    EXPECT_EQ(2u, monitor.StreamCount());
    processor.onQosReport = nullptr;
}

TEST_F(MonitorTest, ClearingByDirectionAndStopLetEntriesAndDevicesGo) {
    ASSERT_EQ(S_OK, monitor.Start(&factory, &processor));
    ASSERT_EQ(S_OK, monitor.AddMediaStreamInfo(1, "me", 2, "1", 0, 0, Camera()));
    ASSERT_EQ(S_OK, monitor.AddMediaStreamInfo(2, "u2", 2, "1", 1, 0, nullptr));
    ASSERT_EQ(S_OK, monitor.AddMediaStreamInfo(3, "u3", 1, "0", 1, 0, nullptr));
    ASSERT_EQ(S_OK, monitor.AddMediaStreamInfo(4, "me", 2, "2", 0, 0, Camera()));
    for (IVideoDevice* d : devices) d->Release();
    devices.clear();
    ASSERT_EQ(S_OK, monitor.ClearMediaStreamInfo(1));
    EXPECT_EQ(2u, monitor.StreamCount());
    EXPECT_FALSE(fakeav::Journals("VideoDevice")[0].destroyed);
    ASSERT_EQ(S_OK, monitor.AddMediaStreamInfo(5, "u5", 0, "0", 1, 0, nullptr));
    ASSERT_EQ(S_OK, monitor.ClearMediaStreamInfo(0));
    EXPECT_EQ(1u, monitor.StreamCount()) << "the received one stays";
    for (const auto& j : fakeav::Journals("VideoDevice")) EXPECT_TRUE(j.destroyed);

    ASSERT_EQ(S_OK, monitor.AddMediaStreamInfo(6, "me", 2, "1", 0, 0, Camera()));
    devices.back()->Release();
    devices.clear();
    ASSERT_EQ(S_OK, monitor.Stop());
    EXPECT_EQ(0u, monitor.StreamCount());
    EXPECT_TRUE(fakeav::Journals("VideoDevice").back().destroyed);
}

TEST_F(MonitorTest, SinksAreKeptOnceInOrderAndARefusedOneIsLogged) {
    mdstest::SinkRecorder second;
    EXPECT_EQ(kFail, monitor.AddMonitorDataSink(nullptr, 1));
    EXPECT_TRUE(Logged("pSink is NULL, AddMonitorDataSink failed!"));
    ASSERT_EQ(S_OK, monitor.AddMonitorDataSink(&sink, 1));
    ASSERT_EQ(S_OK, monitor.AddMonitorDataSink(&second, 2));
    ASSERT_EQ(S_OK, monitor.AddMonitorDataSink(&sink, 3));
    EXPECT_TRUE(Logged("Call Interface CMonitor::AddMonitorDataSink pSink["));
    EXPECT_EQ(2u, monitor.SinkCount());
    ASSERT_EQ(S_OK, monitor.Start(&factory, nullptr));
    monitor.ReportMediaData(start + 1000);
    ASSERT_EQ(1u, sink.Lines().size()) << "no streams: the rate line only";
    EXPECT_EQ(0u, sink.Lines()[0].find("wbr 1 ")) << "the first user value stays";
    EXPECT_EQ(0u, second.Lines()[0].find("wbr 2 "));

    EXPECT_EQ(S_OK, monitor.RemoveMonitorDataSink(&second));
    EXPECT_EQ(S_OK, monitor.RemoveMonitorDataSink(&second)) << "an unknown sink";
    EXPECT_TRUE(Logged("Call Interface CMonitor::RemoveMonitorDataSink pSink["));
    monitor.ReportMediaData(start + 2000);
    EXPECT_EQ(2u, sink.Lines().size());
    EXPECT_EQ(1u, second.Lines().size()) << "a removed sink was called";

    // Sinks outlive Stop and Start.
    monitor.Stop();
    ASSERT_EQ(S_OK, monitor.Start(&factory, nullptr));
    monitor.ReportMediaData(WBASELIB::timeGetTime() + 1000);
    EXPECT_EQ(3u, sink.Lines().size());
}

TEST_F(MonitorTest, WithoutSocketLayerOrFactoryTheMonitorStillWorks) {
    EXPECT_EQ(0, monitor.GetNetCardtype()) << "before Start";
    EXPECT_TRUE(Logged("QueryInterface IID_ISessionManager2 Component failed."));
    EXPECT_EQ(kFail, monitor.Start(nullptr, &processor));

    factory.hasNetwork = false;
    EXPECT_EQ(E_NOINTERFACE, monitor.Start(&factory, &processor));
    EXPECT_TRUE(Logged("QueryInterface IID_IWNetwork Component failed."));
    ASSERT_EQ(S_OK, monitor.AddMonitorDataSink(&sink, 0));
    ASSERT_EQ(S_OK, monitor.AddMediaStreamInfo(1, "u1", 1, "0", 1, 0, nullptr));
    monitor.ReportMediaData(start + 1000);
    ASSERT_EQ(1u, sink.Lines().size()) << "no rate line without a socket layer";
    EXPECT_NE(std::string::npos, sink.Lines()[0].find("\"title\":\"rqos\""));

    factory.sessions.type = 3;
    EXPECT_EQ(3, monitor.GetNetCardtype());
    EXPECT_EQ(1, factory.sessions.refs.load()) << "the session manager is released after each call";
    factory.hasSessions = false;
    EXPECT_EQ(0, monitor.GetNetCardtype());
    monitor.Stop();
    factory.hasSessions = true;
    EXPECT_EQ(0, monitor.GetNetCardtype()) << "after Stop";

    // The monitor is not counted and answers no interface.
    void* out = &out;
    EXPECT_EQ(kFail, monitor.QueryInterface(IID_IMonitor, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0u, monitor.AddRef());
    EXPECT_EQ(0u, monitor.Release());
}

}  // namespace
