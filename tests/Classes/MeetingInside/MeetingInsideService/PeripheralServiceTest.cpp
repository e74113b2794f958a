// The smart-pen service over the pen simulator, on the test clock: the search and its 10 s end,
// the found-pen rule, connecting, switching, the busy and time-out answers, the points it
// passes on, the kit's configuration, the room's close and kick, Bluetooth power and destory.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/MeetingInsideService/PeripheralService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/corebluetooth/CBCentralManager.h"
#include "platform/shell/ScriptDriver.h"
#include "platform/smartpen/PenSimulator.h"

namespace {

using namespace zmplatform;
using namespace zmplatform::pen;
using Record = PeripheralConnectRecord;
using Records = std::vector<Record>;
using Texts = std::vector<std::string>;

}  // namespace

void PrintTo(const PeripheralConnectRecord& r, std::ostream* os) { *os << "{" << r.connectIndex << ", " << r.connectState << "}"; }

namespace {

std::string Text(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

class PeripheralServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        loop = std::make_unique<MainLoop>();
        clock = std::make_unique<TestClockScript>(*loop);
        PenSimulator::shared().reset();
        PeripheralService::setEventPoster([this](const std::string& e) { events.push_back(e); });
        service = PeripheralService::sharedInstance();
        listen(service);
        advance(0);  // the radio's first report: on
    }
    void TearDown() override {
        bindings.dispose();
        if (service) service->destory();
        service.reset();
        PeripheralService::setEventPoster(nullptr);
        PenSimulator::shared().reset();
        CBCentralManager::resetDevice();
        clock.reset();
        loop.reset();
        WBASELIB::TestClock::Uninstall();
    }
    void listen(const std::shared_ptr<PeripheralService>& s) {
        bindings.add(s->connectDeviceSignal.signal().subscribe(
            [this](const Record& r) { records.push_back(r); }, nullptr, [this] { completed.push_back("connect"); }));
        bindings.add(s->errorSignal.signal().subscribe([this](const std::string& t) { errors.push_back(t); }, nullptr,
                                                       [this] { completed.push_back("error"); }));
        bindings.add(s->markSignal.signal().subscribe([this](const PenOptimizedPoint& p) { marks.push_back(p); }));
        bindings.add(s->updateDeviceInfoSignal.signal().subscribe([this](const std::string& id) { updates.push_back(id); }));
    }
    void advance(uint32_t ms) { clock->advance(ms); }
    static PenKit& kit() { return PenKit::shared(); }
    static PenSimulator& sim() { return PenSimulator::shared(); }
    // Pens in range, found by a search of the service.
    void found(const std::vector<std::pair<std::string, PenSimulator::Answer>>& pens) {
        for (const auto& [name, answer] : pens) sim().addPen(name, answer);
        service->searchDeviceCommand()->execute({});
        advance(0);
    }
    std::vector<std::string> listed() const {
        std::vector<std::string> ids;
        for (const auto& d : service->devices()) ids.push_back(d->identifier);
        return ids;
    }
    // The pen at index connected (its answer taken).
    void connected(int64_t index) {
        service->connectDevice(index);
        advance(PeripheralService::kRefreshDelayMs + 300);
        ASSERT_EQ(PeripheralService::kConnected, service->state());
        records.clear();
        updates.clear();
    }

    std::unique_ptr<MainLoop> loop;
    std::unique_ptr<TestClockScript> clock;
    std::shared_ptr<PeripheralService> service;
    rx::CompositeDisposable bindings;
    Records records;
    Texts errors, events, updates, completed;
    std::vector<PenOptimizedPoint> marks;
};

constexpr auto kConnects = PenSimulator::Answer::Connects;
constexpr auto kFails = PenSimulator::Answer::Fails;
constexpr auto kSilent = PenSimulator::Answer::Silent;

TEST_F(PeripheralServiceTest, ASearchThatFindsNothingStopsScanAndCommandAfterTenSeconds) {
    auto command = service->searchDeviceCommand();
    command->execute({});
    advance(PeripheralService::kSearchTimeoutMs - 1);
    EXPECT_TRUE(command->isExecuting());
    EXPECT_TRUE(kit().scanning());
    advance(1);
    EXPECT_FALSE(command->isExecuting());
    EXPECT_FALSE(kit().scanning());
    EXPECT_TRUE(service->devices().empty());
}

TEST_F(PeripheralServiceTest, TheFirstPenFoundEndsTheSearchButNotTheScan) {
    auto command = service->searchDeviceCommand();
    command->execute({});
    advance(3000);
    sim().addPen("Alpha");
    advance(0);
    EXPECT_FALSE(command->isExecuting());
    EXPECT_TRUE(kit().scanning());
    sim().addPen("Beta");
    advance(PeripheralService::kSearchTimeoutMs);
    EXPECT_EQ((Texts{"pen-1", "pen-2"}), listed());
    EXPECT_TRUE(kit().scanning());
}

// A search that ended early (stopped by the user, or a pen found) must not stop the scan of a
// search started after it when its own ten seconds run out.
TEST_F(PeripheralServiceTest, AnEndedSearchLeavesTheNextSearchScanning) {
    auto command = service->searchDeviceCommand();
    command->execute({});
    advance(4000);
    service->stopSearchSignal.sendNext({});
    service->stopScanDevice();
    EXPECT_FALSE(command->isExecuting());
    command->execute({});
    advance(PeripheralService::kSearchTimeoutMs - 4000);  // the first search's ten seconds
    EXPECT_TRUE(kit().scanning());
    EXPECT_TRUE(command->isExecuting());
    sim().addPen("Late");
    advance(0);
    EXPECT_EQ((Texts{"pen-1"}), listed());
}

TEST_F(PeripheralServiceTest, ASearchWhileAPenIsConnectedListsItFirst) {
    struct Case {
        const char* what;
        bool switching;  // a switch to another pen under way
        int64_t announced;
    };
    for (const Case& c : {Case{"connected", false, 2}, Case{"switching", true, 1}}) {
        SCOPED_TRACE(c.what);
        found({{"Alpha", kConnects}, {"Beta", kSilent}, {"Gamma", kConnects}});
        connected(2);
        if (c.switching) service->connectDevice(1);
        records.clear();
        service->searchDeviceCommand()->execute({});
        EXPECT_EQ(1u, service->devices().size());
        EXPECT_EQ("pen-3", service->devices()[0]->identifier);
        EXPECT_EQ(0, service->connectIndex());
        EXPECT_EQ(service->devices()[0], service->currentConnectDevice());
        EXPECT_EQ((Records{{0, c.announced}}), records);
        advance(0);
        EXPECT_EQ(3u, service->devices().size());
        EXPECT_EQ((std::vector<std::string>{"pen-3", "pen-1", "pen-2"}), listed()) << "the others after it";
        // Back to no pen for the next case.
        service->destory();
        bindings.dispose();
        bindings = rx::CompositeDisposable();
        advance(1000);
        sim().reset();
        service = PeripheralService::sharedInstance();
        listen(service);
        advance(0);
        records.clear();
    }
}

TEST_F(PeripheralServiceTest, APenReportedAgainKeepsItsRowAndANewOneGoesLast) {
    found({{"Alpha", kConnects}, {"Beta", kConnects}});
    const auto firstAlpha = service->devices()[0];
    std::vector<PeripheralService::DeviceRef> added;
    bindings.add(service->addDataSignal.signal().subscribe([&](const PeripheralService::DeviceRef& d) { added.push_back(d); }));
    kit().startScan(true);  // both reported again
    sim().addPen("Gamma");
    advance(0);
    EXPECT_EQ((Texts{"pen-1", "pen-2", "pen-3"}), listed());
    EXPECT_NE(firstAlpha, service->devices()[0]) << "the newer record replaces the older";
    ASSERT_EQ(3u, added.size());
    EXPECT_EQ(service->devices()[0], added[0]);
    EXPECT_EQ(0, service->findDevice("pen-1"));
    EXPECT_EQ(2, service->findDevice("pen-3"));
    EXPECT_EQ(-1, service->findDevice("pen-9"));
}

TEST_F(PeripheralServiceTest, ConnectingReportsTheRowAndReadsNameAndAddressBack) {
    found({{"Alpha", kConnects}});
    service->connectDevice(0);
    EXPECT_EQ((Records{{0, 1}}), records);
    EXPECT_EQ((Texts{"end_setting_bluetooth"}), events);
    advance(300);
    EXPECT_EQ((Records{{0, 1}, {0, 2}}), records);
    EXPECT_EQ(0, service->connectIndex());
    const PenKitConfiguration& config = kit().configuration();
    EXPECT_FALSE(config.origin);
    EXPECT_TRUE(config.optimization);
    EXPECT_FALSE(config.transform);
    EXPECT_FALSE(config.autoConnectCheck);
    EXPECT_FLOAT_EQ(3.0f, config.strokeWidth);
    EXPECT_TRUE(updates.empty());
    advance(PeripheralService::kRefreshDelayMs);
    EXPECT_EQ((Texts{"pen-1"}), updates);
    EXPECT_EQ("Alpha", service->devices()[0]->deviceName);
    EXPECT_EQ("00:1A:7D:DA:71:01", service->devices()[0]->deviceMac);
}

TEST_F(PeripheralServiceTest, SwitchingDisconnectsTheOldPenHalfASecondLaterThenConnectsTheNew) {
    found({{"Alpha", kConnects}, {"Beta", kConnects}});
    connected(0);
    service->connectDevice(1);
    EXPECT_EQ((Records{{0, 0}, {1, 1}}), records);
    EXPECT_EQ(PeripheralService::kSwitching, service->state());
    advance(PeripheralService::kSwitchDelayMs - 1);
    EXPECT_EQ("pen-1", sim().connectedIdentifier());
    advance(1);
    EXPECT_EQ("", sim().connectedIdentifier());
    EXPECT_EQ("pen-2", sim().connectingIdentifier()) << "connected once the old pen is reported gone";
    advance(300);
    EXPECT_EQ("pen-2", sim().connectedIdentifier());
    EXPECT_EQ((Records{{0, 0}, {1, 1}, {1, 2}}), records);
    EXPECT_EQ(1, service->connectIndex());
    EXPECT_EQ(PeripheralService::kConnected, service->state());
}

TEST_F(PeripheralServiceTest, ARequestWhileConnectingRefusesAnotherPenAndIgnoresTheSame) {
    found({{"Alpha", kSilent}, {"Beta", kConnects}});
    service->connectDevice(0);
    records.clear();
    service->connectDevice(1);
    service->connectDevice(0);
    EXPECT_EQ((Texts{Text("DeviceConnecting")}), errors);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(PeripheralService::kConnecting, service->state());
    EXPECT_EQ("pen-1", service->currentConnectDevice()->identifier);
    // Outside the list: only the usage event.
    events.clear();
    for (int64_t bad : {int64_t{-1}, int64_t{2}, std::numeric_limits<int64_t>::max()}) service->connectDevice(bad);
    EXPECT_EQ(3u, events.size());
    EXPECT_EQ(1u, errors.size());
    EXPECT_TRUE(records.empty());
}

TEST_F(PeripheralServiceTest, ANeverConfirmedOrFailedConnectionGivesTheRowBackWithTimeOutHint) {
    struct Case {
        PenSimulator::Answer answer;
        uint32_t quietMs;  // nothing heard until then
        uint32_t failsAtMs;
        bool kitReportsGone;  // the kit then reports the pen it was connecting disconnected
    };
    const Case cases[] = {{kSilent, PeripheralService::kConnectTimeoutMs - 1, PeripheralService::kConnectTimeoutMs, true},
                          {kFails, 299, 300, false}};
    int pen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        found({{"Pen", c.answer}});
        const int64_t index = service->findDevice("pen-" + std::to_string(++pen));
        ASSERT_GE(index, 0);
        records.clear();
        errors.clear();
        service->connectDevice(index);
        advance(c.quietMs);
        EXPECT_EQ((Records{{index, 1}}), records);
        EXPECT_TRUE(errors.empty());
        advance(c.failsAtMs - c.quietMs);
        Records expected{{index, 1}, {index, 0}};
        if (c.kitReportsGone) expected.push_back({-1, 0});  // not a row: the list ignores it
        EXPECT_EQ(expected, records);
        EXPECT_EQ((Texts{Text("TimeOutHint")}), errors);
        advance(PeripheralService::kConnectTimeoutMs);
        EXPECT_EQ(PeripheralService::kIdle, service->state());
        EXPECT_EQ(1u, errors.size()) << "one answer per request";
        EXPECT_EQ(-1, service->connectIndex());
    }
    // Confirmed in time: the time-out is cancelled.
    found({{"Late", kConnects}});
    sim().setAnswerDelayMs(PeripheralService::kConnectTimeoutMs - 1);
    errors.clear();
    service->connectDevice(service->findDevice("pen-3"));
    advance(3 * PeripheralService::kConnectTimeoutMs);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(PeripheralService::kConnected, service->state());
}

TEST_F(PeripheralServiceTest, OnlyDrawingPointsReachTheWhiteboard) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const PenOptimizedPoint points[] = {{1, 2, 0}, {3, 4, 1}, {5, 6, 2}, {7, 8, 3}, {9, 10, 4}, {11, 12, 5},
                                        {13, 14, -1}, {nan, 1, 2}, {1, std::numeric_limits<float>::infinity(), 2}};
    for (const auto& p : points) sim().reportPoint(p);
    advance(0);
    std::vector<int32_t> states;
    for (const auto& p : marks) states.push_back(p.touchState);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 5, -1}), states);
    EXPECT_FLOAT_EQ(3, marks[0].x);
    EXPECT_FLOAT_EQ(4, marks[0].y);
}

TEST_F(PeripheralServiceTest, TheDrawingAreaReachesTheKitWithOrWithoutAPen) {
    EXPECT_EQ(1, kit().configuration().sceneSizeCalls) << "the initial size at start";
    service->setAreaSize(640, 480);
    EXPECT_FLOAT_EQ(640, kit().configuration().sceneWidth);
    EXPECT_FLOAT_EQ(480, kit().configuration().sceneHeight);
    EXPECT_FALSE(kit().configuration().horizontal);
    found({{"Alpha", kConnects}});
    connected(0);
    sim().draw({{kPenTouchDown, 0.5f, 0.5f}});
    advance(0);
    ASSERT_EQ(1u, marks.size());
    EXPECT_FLOAT_EQ(320, marks[0].x);
    EXPECT_FLOAT_EQ(240, marks[0].y);
}

TEST_F(PeripheralServiceTest, ClosingOrLeavingTheRoomDisconnectsAConnectedPen) {
    meetingInsideManager& room = meetingInsideManager::instance();
    const std::vector<std::pair<const char*, std::function<void()>>> events = {
        {"close", [&] { room.signalCloseRoom.sendNext(0); }},
        {"kick", [&] { room.signalUserKicked.sendNext(7); }},
    };
    found({{"Alpha", kConnects}});
    for (const auto& [what, send] : events) {
        SCOPED_TRACE(what);
        connected(0);
        send();
        advance(0);
        EXPECT_EQ("", sim().connectedIdentifier());
        EXPECT_EQ((Records{{0, 0}}), records);
        EXPECT_EQ(-1, service->connectIndex());
        records.clear();
        send();  // no pen: nothing
        advance(0);
        EXPECT_TRUE(records.empty());
        EXPECT_EQ(PeripheralService::kIdle, service->state());
    }
}

TEST_F(PeripheralServiceTest, BluetoothPowerAndStrayReports) {
    EXPECT_EQ(1, service->bluetoothState.get());
    found({{"Alpha", kConnects}});
    connected(0);
    CBCentralManager::setDeviceState(CBManagerStatePoweredOff);
    advance(0);
    EXPECT_EQ(2, service->bluetoothState.get());
    EXPECT_EQ(-1, service->connectIndex());
    EXPECT_EQ(PeripheralService::kIdle, service->state());
    EXPECT_EQ("", sim().connectedIdentifier());
    EXPECT_EQ(nullptr, service->currentConnectDevice());

    // States the radio or the kit does not have change nothing.
    for (int64_t bad : {int64_t{-1}, int64_t{6}, int64_t{99}}) service->centralManagerDidUpdateState(bad);
    for (int64_t bad : {int64_t{-1}, int64_t{5}, int64_t{42}}) service->penDeviceStateChanged(bad);
    EXPECT_EQ(2, service->bluetoothState.get());
    EXPECT_EQ(PeripheralService::kIdle, service->state());

    // A fresh service on a radio that was never reported on stays at 0.
    service->destory();
    service = PeripheralService::sharedInstance();
    advance(0);
    EXPECT_EQ(0, service->bluetoothState.get());
    service->centralManagerDidUpdateState(CBManagerStatePoweredOff);
    EXPECT_EQ(0, service->bluetoothState.get());
}

TEST_F(PeripheralServiceTest, BatteryFollowsThePensReport) {
    const std::string id = sim().addPen("Alpha");
    found({});
    connected(0);
    sim().setBattery(id, 4, 77);
    advance(0);
    EXPECT_EQ(77, service->battery.get());
}

TEST_F(PeripheralServiceTest, DestoryDisconnectsEndsTheSubjectsAndTheNextCallGetsAFreshService) {
    found({{"Alpha", kConnects}});
    connected(0);
    service->stopScanDevice();
    std::weak_ptr<PeripheralService> old = service;
    service->destory();
    EXPECT_EQ("", sim().connectedIdentifier());
    EXPECT_EQ((Texts{"error", "connect"}), completed);
    EXPECT_EQ(nullptr, service->searchDeviceCommand());
    service.reset();
    EXPECT_TRUE(old.expired()) << "nothing else holds the old service";
    service = PeripheralService::sharedInstance();
    EXPECT_EQ(-1, service->connectIndex());
    EXPECT_TRUE(service->devices().empty());
    EXPECT_EQ(service, kit().delegate());
    advance(1000);  // the old pen's disconnect report goes nowhere
    EXPECT_TRUE(service->devices().empty());
}

// A screen still holding the service of a meeting that was left must not connect a pen through
// it: the pen would be connected to nobody.
TEST_F(PeripheralServiceTest, AServiceAlreadyDestoryedConnectsNoPen) {
    found({{"Alpha", kConnects}});
    const std::shared_ptr<PeripheralService> held = service;
    service->destory();
    held->connectDevice(0);
    advance(PeripheralService::kConnectTimeoutMs);
    EXPECT_EQ("", sim().connectingIdentifier());
    EXPECT_EQ("", sim().connectedIdentifier());
    EXPECT_EQ(PeripheralService::kIdle, held->state());
    EXPECT_EQ(-1, held->connectIndex());

    // Left in the middle of a switch: the old pen's disconnect report, still heard by the held
    // service, does not start the new pen's connection.
    sim().reset();
    service = PeripheralService::sharedInstance();
    listen(service);
    advance(0);
    found({{"Alpha", kConnects}, {"Beta", kConnects}});
    connected(0);
    const std::shared_ptr<PeripheralService> switching = service;
    service->connectDevice(1);
    service->destory();
    advance(PeripheralService::kConnectTimeoutMs);
    EXPECT_EQ("", sim().connectingIdentifier());
    EXPECT_EQ("", sim().connectedIdentifier());
}

// A meeting left while a pen is still connecting must not leave that pen connected to nobody.
TEST_F(PeripheralServiceTest, DestoryGivesUpAPenStillConnecting) {
    struct Case {
        const char* what;
        bool switching;
    };
    for (const Case& c : {Case{"connecting", false}, Case{"switching", true}}) {
        SCOPED_TRACE(c.what);
        found({{"Alpha", kConnects}, {"Beta", kConnects}});
        if (c.switching) {
            connected(0);
            service->connectDevice(1);
            advance(PeripheralService::kSwitchDelayMs + 100);  // the old pen gone, the new one answering
        } else {
            service->connectDevice(0);
        }
        EXPECT_EQ(PeripheralService::kConnecting, service->state());
        service->destory();
        advance(PeripheralService::kConnectTimeoutMs);
        EXPECT_EQ("", sim().connectedIdentifier());
        service = PeripheralService::sharedInstance();
        listen(service);
        advance(0);
        sim().reset();
        PenKit::shared().setDelegate(service);
    }
}

// A switch overtaken in its half second (the radio switched off, or the old pen gone by itself)
// must not have its late disconnect step wedge the service or break the new pen's connection.
TEST_F(PeripheralServiceTest, ASwitchOvertakenBeforeItsDisconnectStepLeavesTheServiceUsable) {
    struct Case {
        const char* what;
        std::function<void(PenSimulator&)> overtake;
        const char* connectedAfter;  // the pen connected once things settle
    };
    const Case cases[] = {
        {"bluetooth off",
         [](PenSimulator&) {
             CBCentralManager::setDeviceState(CBManagerStatePoweredOff);
         },
         ""},
        {"old pen gone", [](PenSimulator& s) { s.removePen("pen-1"); }, "pen-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        found({{"Alpha", kConnects}, {"Beta", kConnects}});
        connected(0);
        service->connectDevice(1);
        advance(100);
        c.overtake(sim());
        advance(PeripheralService::kConnectTimeoutMs + PeripheralService::kSwitchDelayMs);
        EXPECT_EQ(c.connectedAfter, sim().connectedIdentifier());
        if (*c.connectedAfter) {
            EXPECT_EQ(PeripheralService::kConnected, service->state());
            EXPECT_EQ(1, service->connectIndex());
            EXPECT_EQ((Records{{0, 0}, {1, 1}, {1, 2}}), records);
            EXPECT_TRUE(errors.empty());
        } else {
            EXPECT_EQ(PeripheralService::kIdle, service->state());
            CBCentralManager::setDeviceState(CBManagerStatePoweredOn);
            advance(0);
            errors.clear();
            service->connectDevice(1);
            EXPECT_TRUE(errors.empty()) << "not refused as busy";
            EXPECT_EQ(PeripheralService::kConnecting, service->state());
            advance(300);
            EXPECT_EQ("pen-2", sim().connectedIdentifier());
        }
        // Back to no pen for the next case.
        service->destory();
        bindings.dispose();
        bindings = rx::CompositeDisposable();
        advance(1000);
        sim().reset();
        service = PeripheralService::sharedInstance();
        listen(service);
        advance(0);
        records.clear();
        errors.clear();
    }
}

TEST_F(PeripheralServiceTest, BluetoothOffWhileConnectingEndsTheAttempt) {
    found({{"Alpha", kConnects}});
    service->connectDevice(0);
    CBCentralManager::setDeviceState(CBManagerStatePoweredOff);
    advance(PeripheralService::kConnectTimeoutMs * 2);
    EXPECT_EQ("", sim().connectedIdentifier());
    EXPECT_EQ(PeripheralService::kIdle, service->state());
    EXPECT_EQ(-1, service->connectIndex());
}

}  // namespace
