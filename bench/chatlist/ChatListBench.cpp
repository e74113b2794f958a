// The chat list at 5 000 received messages, each with two emoticon codes: the body's
// conversion, the title, the row heights and the scroll to the end with the chat screen shown
// in a window; beside it the same texts with the codes left out (no emoticons to look up or
// draw). The two runs are interleaved, repeated, and compared per 1 000 messages (min and median
// ratios). The emoticon package is read once (the property-list reads are counted and printed).
//
// Run with FONTCONFIG_FILE=tests/platform/quartz/fonts.conf for the fonts the tests use.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/Chat/ChatViewController.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/records/InMeetingRecords.h"
#include "platform/MainLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/video/PlatformInfo.h"

using namespace zmplatform;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMessages = 5000;

double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<std::string> Texts(bool emoticons) {
    std::vector<std::string> out;
    for (int i = 0; i < kMessages; ++i) {
        const std::string a = emoticons ? "/:E" + std::to_string(1 + i % 8) + "(SMILE)" : "";
        const std::string b = emoticons ? "/:E3(OK)" : "";
        out.push_back("message " + std::to_string(i) + " " + a + " from the room, " + b + " with some words");
    }
    return out;
}

// One run: the screen shown, every message arriving through the hub (body, title), then the
// list laid out with every row's height and scrolled to its end. Milliseconds.
double Run(MainLoop& loop, const std::shared_ptr<UIWindow>& window, const std::vector<std::string>& texts) {
    auto nav = make<UINavigationController>(make<UIViewController>());
    window->setRootViewController(nav);
    auto chat = ChatViewController::instantiate();
    nav->pushViewController(chat, false);
    loop.RunUntilIdle();
    const auto start = Clock::now();
    for (const std::string& text : texts) {
        auto e = std::make_shared<insideOnChatMsgState>();
        e->chatMsg->src_user_id = 20;
        e->chatMsg->msg = text;
        meetingInsideManager::instance().signalChatMsg.sendNext(e);
    }
    loop.RunUntilIdle();
    UITableView& table = *chat->tableView();
    double heights = 0;
    for (long r = 0; r < table.numberOfRowsInSection(0); ++r)
        heights += *chat->heightForRowAtIndexPath(table, NSIndexPath::forRow(r, 0));
    chat->scrollMessageContentViewToBottom();
    loop.RunUntilIdle();
    const double ms = Ms(start);
    if (table.numberOfRowsInSection(0) != kMessages || heights <= 0) std::printf("unexpected list\n");
    window->setRootViewController(nullptr);
    loop.RunUntilIdle();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    PlatformInfo::shared().setBounds({0, 0, 375, 667});
    MainLoop loop;
    EmoticonPackage::setBundlePath(std::string(ZM_APP_BUNDLE_SOURCE) + "/Emoticons.bundle");
    auto window = make<UIWindow>(UIScreen::mainScreen().bounds());
    window->makeKeyAndVisible();
    const std::vector<std::string> with = Texts(true), without = Texts(false);
    std::vector<double> mine, yard;
    const uint64_t readsBefore = EmoticonPackage::propertyListReads();
    for (int r = 0; r < repetitions; ++r) {
        mine.push_back(Run(loop, window, with) * 1000.0 / kMessages);
        yard.push_back(Run(loop, window, without) * 1000.0 / kMessages);
    }
    const double mmin = *std::min_element(mine.begin(), mine.end());
    const double ymin = *std::min_element(yard.begin(), yard.end());
    std::printf("chat list, %d messages, %d repetitions, ms per 1000 messages\n", kMessages, repetitions);
    std::printf("with emoticons min %.2f median %.2f | without min %.2f median %.2f | ratio min %.3f median %.3f\n", mmin,
                Median(mine), ymin, Median(yard), mmin / ymin, Median(mine) / Median(yard));
    std::printf("property-list reads during the runs: %llu\n",
                static_cast<unsigned long long>(EmoticonPackage::propertyListReads() - readsBefore));
    return 0;
}
