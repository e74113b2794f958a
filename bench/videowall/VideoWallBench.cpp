// The video area with 25 remote videos in the data layout: each round 25 video-state changes
// arrive together, the throttled arrangement runs, the window's constraints are solved, laid out
// and drawn at 750 x 1334 (375 x 667 points at scale 2); then the 25 close again (not timed).
// The yardstick is what a plain screen would cost: 25 plain views, each with a label pinned as a
// tile's name bar is, placed in a scroll view of the strip's size at the tiles' frames, beside a
// large view constrained above it, laid out and drawn the same way. Each round times both, in
// turns; min and median of the per-arrangement times, with their ratio, and the same up to the
// laid-out window (without the drawing). The goal: under 8 ms an
// arrangement, within 3x of the yardstick.
//   bench_videowall [rounds]   (default 40)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/AV/AVViewController.h"
#include "Classes/MeetingInside/AV/VideoSmallView.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "bench/common/BenchCommon.h"
#include "framecore/base/WTime.h"
#include "platform/Console.h"
#include "platform/MainLoop.h"
#include "platform/shell/Presenter.h"
#include "platform/shell/ScriptDriver.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/UIViewController.h"
#include "platform/video/PlatformInfo.h"

using namespace zmplatform;
using namespace zmbench;

namespace {

constexpr int kVideos = 25;
constexpr uint64_t kFirstUser = 20;

// The meeting screen's frame in the data layout: the video area's host holds only the strip.
class StripScreen : public UIViewController {
public:
    void viewDidLoad() override {
        addChildViewController(wall);
        host = make<VideoSmallView>();
        view()->addSubview(host);
        host->addSubview(wall->viewRef());
        UIViewRef h = host;
        UIViewRef root = viewRef();
        wall->view()->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(h); });
        host->makeConstraints([&](ConstraintMaker& make) {
            make.left().right().bottom().equalTo(root);
            make.height().equalTo(AVViewController::portraitStripThickness());
        });
    }
    std::shared_ptr<AVViewController> wall = make<AVViewController>();
    std::shared_ptr<VideoSmallView> host;
};

std::shared_ptr<BaseUser> User(uint64_t id) {
    auto info = std::make_shared<RoomUserInfoObj>();
    info->dwUserID = id;
    info->strNickName = "user" + std::to_string(id);
    return BaseUser::baseUserWithUserInfo(info);
}

double Ms(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A round's times: up to the laid-out window, and with its drawing.
struct Times {
    double layoutMs = 0;
    double totalMs = 0;
};

// One arrangement of the wall: 25 videos open, arranged, laid out and drawn.
Times WallRound(MainLoop& loop, TestClockScript& clock, UIWindow& window, StripScreen& screen) {
    auto av = AVService::sharedInstance();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kVideos; ++i) av->changeVideoStateSignal.sendNext({kFirstUser + uint64_t(i), 0, 2});
    clock.advance(110);  // past the arrangement's throttle
    loop.RunUntilIdle();
    window.layoutIfNeeded();
    Times t;
    t.layoutMs = Ms(t0);
    const Bitmap picture = RenderWindow(window, 2);
    t.totalMs = Ms(t0);
    if (screen.wall->videos.size() < size_t(kVideos) || picture.width != 750) {
        std::fprintf(stderr, "the wall did not take the videos (%zu tiles, %d wide)\n", screen.wall->videos.size(),
                     picture.width);
        std::exit(1);
    }
    for (int i = 0; i < kVideos; ++i) av->changeVideoStateSignal.sendNext({kFirstUser + uint64_t(i), 0, 0});
    clock.advance(110);
    loop.RunUntilIdle();
    return t;
}

// The yardstick: 25 plain views with name labels at the tiles' frames in a strip-sized scroll
// view, a large view constrained above it; laid out and drawn.
Times PlainRound(MainLoop& loop, UIWindow& window, const std::shared_ptr<UIView>& root) {
    const double thickness = AVViewController::portraitStripThickness();
    const double side = UIScreen::mainScreen().bounds().size.width - 20;
    const double step = side / 3 + 5;
    const auto t0 = std::chrono::steady_clock::now();
    auto large = std::make_shared<UIView>();
    auto strip = std::make_shared<UIScrollView>(CGRect{{0, 0}, {side + 20, thickness}});
    root->addSubview(large);
    root->addSubview(strip);
    UIViewRef r = root;
    strip->makeConstraints([&](ConstraintMaker& make) {
        make.left().right().bottom().equalTo(r);
        make.height().equalTo(thickness);
    });
    UIViewRef s = strip;
    large->makeConstraints([&](ConstraintMaker& make) {
        make.top().left().right().equalTo(r);
        make.bottom().equalTo(mas_top(s));
    });
    for (int i = 0; i < kVideos; ++i) {
        auto tile = std::make_shared<UIView>(CGRect{{step * i + 5, 5}, {side / 3, side / 4}});
        tile->setBackgroundColor(UIColor::grayColor());
        auto name = std::make_shared<UILabel>();
        name->setText("user" + std::to_string(kFirstUser + uint64_t(i)));
        tile->addSubview(name);
        UIViewRef t = tile;
        name->makeConstraints([&](ConstraintMaker& make) {
            make.left().bottom().equalTo(t);
            make.height().equalTo(20);
            make.right().lessThanOrEqualTo(t);
        });
        strip->addSubview(tile);
    }
    strip->setContentSize(CGSize{step * kVideos + 5, side / 4});
    loop.RunUntilIdle();
    window.layoutIfNeeded();
    Times t;
    t.layoutMs = Ms(t0);
    const Bitmap picture = RenderWindow(window, 2);
    t.totalMs = Ms(t0);
    large->removeFromSuperview();
    strip->removeFromSuperview();
    loop.RunUntilIdle();
    if (picture.width != 750) std::exit(1);
    return t;
}

double Min(std::vector<double> v) { return Percentile(std::move(v), 0); }
double Median(std::vector<double> v) { return Percentile(std::move(v), 0.5); }

}  // namespace

int main(int argc, char** argv) {
    int rounds = 40;
    if (argc > 1) {
        rounds = std::atoi(argv[1]);
        if (argc > 2 || rounds < 1 || rounds > 10000) {
            std::fprintf(stderr, "usage: bench_videowall [rounds 1..10000]\n");
            return 2;
        }
    }
    const std::string dir = (std::filesystem::temp_directory_path() / "bench_videowall").string();
    std::filesystem::create_directories(dir);
    setenv("ZM_DATA_DIR", dir.c_str(), 1);
    ConsoleSetSink([](const char*) {});
    WBASELIB::TestClock::Install(true);
    PlatformInfo::shared().setBounds({0, 0, 375, 667});
    PlatformInfo::shared().setIdiom(DeviceIdiom::Phone);
    MainLoop loop;
    TestClockScript clock(loop);
    auto window = make<UIWindow>(UIScreen::mainScreen().bounds());
    window->makeKeyAndVisible();

    auto room = MeetingRoomService::shareInstance();
    room->layoutModel()->mainViewLayout.set(2);
    std::vector<std::shared_ptr<BaseUser>> users = {User(7)};
    for (int i = 0; i < kVideos; ++i) users.push_back(User(kFirstUser + uint64_t(i)));
    UsersService::shareInstance().setUserList(users);

    auto screen = make<StripScreen>();
    auto plainRoot = make<UIViewController>();
    std::vector<double> wall, plain, wallLayout, plainLayout;
    for (int m = 0; m < rounds; ++m) {
        for (int side = 0; side < 2; ++side) {
            const bool wallSide = (side == 0) == (m % 2 == 0);
            if (wallSide) {
                window->setRootViewController(screen);
                loop.RunUntilIdle();
                clock.advance(500);
                const Times t = WallRound(loop, clock, *window, *screen);
                wall.push_back(t.totalMs);
                wallLayout.push_back(t.layoutMs);
            } else {
                window->setRootViewController(plainRoot);
                loop.RunUntilIdle();
                const Times t = PlainRound(loop, *window, plainRoot->viewRef());
                plain.push_back(t.totalMs);
                plainLayout.push_back(t.layoutMs);
            }
            window->setRootViewController(nullptr);
            loop.RunUntilIdle();
        }
    }
    PrintLoadAverage("after the run");
    std::printf("%d rounds of %d videos opening in the data layout's strip, drawn at 750 x 1334\n", rounds, kVideos);
    PrintRatioLine("time per arrangement, min", "wall", Min(wall), "plain views", Min(plain), "wall/plain", 2, " ms");
    PrintRatioLine("time per arrangement, median", "wall", Median(wall), "plain views", Median(plain), "wall/plain", 2,
                   " ms");
    PrintRatioLine("of which up to the laid-out window, min", "wall", Min(wallLayout), "plain views", Min(plainLayout),
                   "wall/plain", 2, " ms");
    PrintRatioLine("of which up to the laid-out window, median", "wall", Median(wallLayout), "plain views",
                   Median(plainLayout), "wall/plain", 2, " ms");
    std::printf("goal: under 8 ms an arrangement (median %.2f ms), within 3x of the plain views (median ratio %.2f)\n",
                Median(wall), Median(wall) / Median(plain));
    screen->wall->stopCapture();
    screen.reset();
    plainRoot.reset();
    loop.RunUntilIdle();
    UsersService::destroy();
    AVService::destory();
    MeetingRoomService::destroy();
    window.reset();
    WBASELIB::TestClock::Uninstall();
    return 0;
}
