// The meeting screen under a steady stream of room events: rounds of 10 s of the test clock at 50
// events a second (presenter states of other users, the local user's audio state, window-layout
// changes of the data block, the strip and the main view, silence switches, invitation codes),
// once with the meeting screen, its tool bar and its view model bound over the hub and the room
// service, once with the hub and the room service alone (the yardstick: what the room costs
// without a screen). Each event is timed on the main thread from its send until the main loop is
// idle again (the screen's layout passes included); min and median of the per-round medians
// and 99th percentiles, with their ratios, and the screen's layout passes per second.
//   bench_meeting_screen [rounds]   (default 6, a minute of the test clock a side; the two sides
//                                    take turns to go first)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/ParentViewController.h"
#include "Classes/MeetingInside/Main/MainRights.h"
#include "Classes/MeetingInside/Main/MainViewController.h"
#include "Classes/MeetingInside/Main/MainViewModel.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "bench/common/BenchCommon.h"
#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/Console.h"
#include "platform/shell/ScriptDriver.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIViewController.h"
#include "platform/video/PlatformInfo.h"

using namespace zmplatform;
using zmplatform::rx::Unit;
using namespace zmbench;

namespace {

constexpr int kRate = 50;
constexpr int kSeconds = 10;  // of the test clock, a round
constexpr uint32_t kStepMs = 1000 / kRate;

// The screen, counting its layout passes.
class CountingScreen : public MainViewController {
public:
    void viewDidLayoutSubviews() override {
        MainViewController::viewDidLayoutSubviews();
        ++passes;
    }
    long passes = 0;
};

struct Round {
    double p50Us = 0;
    double p99Us = 0;
    double passesPerSecond = 0;
};

std::shared_ptr<RoomUserInfoObj> Record(uint64_t id) {
    auto u = std::make_shared<RoomUserInfoObj>();
    u->dwUserID = id;
    u->bUserRight = 2;
    u->vclMgr->setVideoChannelManager(new CVideoChannelManager());
    return u;
}

// Event i of the round, sent the way the hub and the room service send it.
void SendEvent(int i, MeetingRoomService& room) {
    meetingInsideManager& hub = meetingInsideManager::instance();
    auto layout = room.layoutModel();
    switch (i % 8) {
        case 0: {
            auto p = std::make_shared<insideOnUserDataState>();
            p->dwStateUserID = 20 + i % 5;
            p->bDataState = static_cast<uint8_t>((i / 8) % 3);
            hub.signalUserDataState.sendNext(p);
            break;
        }
        case 1: {
            auto a = std::make_shared<insideUserAudioState>();
            a->dwStateUserID = 10;
            a->bAudioState = static_cast<uint8_t>((i / 8) % 3);
            hub.signalUserAudioState.sendNext(a);
            break;
        }
        case 2: {
            auto b = std::make_shared<DataBlockObj>();
            b->dataType = (i / 8) % 2 ? 2 : 1;
            b->dataID = static_cast<uint32_t>(i);
            layout->dataActiveBlockObj.set(b);
            break;
        }
        case 3: layout->videoAreaDisply.set((i / 8) % 2); break;
        case 4: room.setIsSlience((i / 8) % 2 != 0); break;
        case 5: hub.signalInvitationCodeReq.sendNext(std::to_string(100000 + i)); break;
        case 6: layout->mainViewLayout.set((i / 8) % 4 == 3 ? 0 : 2); break;
        default: room.setIsLandscape(false); break;
    }
}

Round RunRound(bool withScreen, MainLoop& loop, TestClockScript& clock, UIWindow& window) {
    UsersService::destroy();
    AVService::destory();
    DataAreaService::destroy();
    MeetingRoomService::destroy();
    auto room = MeetingRoomService::shareInstance();
    room->layoutModel()->mainViewLayout.set(2);
    UsersService::shareInstance().setUserList({BaseUser::baseUserWithUserInfo(Record(10))});
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<CountingScreen> screen;
    if (withScreen) {
        auto vm = ZMViewModel::create<MainViewModel>();
        screen = ZMViewController::initWithViewModel<CountingScreen>(vm);
        nav = make<UINavigationController>(make<UIViewController>());
        window.setRootViewController(nav);
        nav->pushViewController(screen, false);
    }
    loop.RunUntilIdle();
    clock.advance(1000);
    const long passesBefore = screen ? screen->passes : 0;
    std::vector<double> us;
    us.reserve(kRate * kSeconds);
    for (int i = 0; i < kRate * kSeconds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        SendEvent(i, *room);
        loop.RunUntilIdle();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        clock.advance(kStepMs);
    }
    Round m;
    m.p50Us = Percentile(us, 0.5);
    m.p99Us = Percentile(us, 0.99);
    if (screen) m.passesPerSecond = static_cast<double>(screen->passes - passesBefore) / kSeconds;
    window.setRootViewController(nullptr);
    // The last screen to appear is held as the top screen: let it go, or it would go on hearing
    // the hub's events through the yardstick's round (and be freed only at the process's exit).
    ParentViewController::forgetTopVC();
    screen.reset();
    nav.reset();
    loop.RunUntilIdle();
    return m;
}

double Min(std::vector<double> v) { return Percentile(std::move(v), 0); }
double Median(std::vector<double> v) { return Percentile(std::move(v), 0.5); }

}  // namespace

int main(int argc, char** argv) {
    int rounds = 6;
    if (argc > 1) {
        rounds = std::atoi(argv[1]);
        if (argc > 2 || rounds < 1 || rounds > 360) {
            std::fprintf(stderr, "usage: bench_meeting_screen [rounds 1..360]\n");
            return 2;
        }
    }
    const std::string dir = (std::filesystem::temp_directory_path() / "bench_meeting_screen").string();
    std::filesystem::create_directories(dir);
    setenv("ZM_DATA_DIR", dir.c_str(), 1);
    ConsoleSetSink([](const char*) {});
    WBASELIB::TestClock::Install(true);
    PlatformInfo::shared().setBounds({0, 0, 375, 667});
    PlatformInfo::shared().setIdiom(DeviceIdiom::Phone);
    MainRights rights;
    rights.audio = rights.video = rights.share = rights.participant = rights.chat = true;
    MainRights::setSource([rights] { return rights; });
    MainViewModel::setEventSink([](const std::string&) {});
    MainViewController::setEventSink([](const std::string&) {});
    MainViewController::registerClasses();
    MainLoop loop;
    TestClockScript clock(loop);
    auto window = make<UIWindow>(UIScreen::mainScreen().bounds());
    window->makeKeyAndVisible();

    std::vector<double> screenP50, screenP99, hubP50, hubP99, passes;
    for (int m = 0; m < rounds; ++m) {
        for (int side = 0; side < 2; ++side) {
            const bool withScreen = (side == 0) == (m % 2 == 0);
            Round r = RunRound(withScreen, loop, clock, *window);
            (withScreen ? screenP50 : hubP50).push_back(r.p50Us);
            (withScreen ? screenP99 : hubP99).push_back(r.p99Us);
            if (withScreen) passes.push_back(r.passesPerSecond);
        }
    }
    PrintLoadAverage("after the run");
    std::printf("%d rounds of %d s at %d room events a second each side\n", rounds, kSeconds, kRate);
    PrintRatioLine("main-thread time per event, p50, min", "screen", Min(screenP50), "hub+room", Min(hubP50),
                   "screen/hub", 2, " us");
    PrintRatioLine("main-thread time per event, p50, median", "screen", Median(screenP50), "hub+room", Median(hubP50),
                   "screen/hub", 2, " us");
    PrintRatioLine("main-thread time per event, p99, min", "screen", Min(screenP99), "hub+room", Min(hubP99),
                   "screen/hub", 2, " us");
    PrintRatioLine("main-thread time per event, p99, median", "screen", Median(screenP99), "hub+room", Median(hubP99),
                   "screen/hub", 2, " us");
    std::printf("layout passes per second (screen): min %.1f, median %.1f\n", Min(passes), Median(passes));
    UsersService::destroy();
    AVService::destory();
    DataAreaService::destroy();
    MeetingRoomService::destroy();
    MainRights::setSource(nullptr);
    window.reset();
    WBASELIB::TestClock::Uninstall();
    return 0;
}
