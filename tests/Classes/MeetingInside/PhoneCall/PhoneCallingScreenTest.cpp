// The gateway calling page: what it shows, the one invitation, the statuses that close it, the
// hang-up and the time-out on the test clock.

#include <gtest/gtest.h>

#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "tests/Classes/MeetingInside/PhoneCall/PhoneCallScreenFixture.h"

using namespace zmplatform;
using namespace phonecalltest;

namespace {

std::shared_ptr<CallUserInfoObj> Status(int64_t code, std::string number = "13800138000") {
    auto r = std::make_shared<CallUserInfoObj>();
    r->callStatus = code;
    r->strPhoneNumber = std::move(number);
    return r;
}

using PhoneCallingScreen = PhoneCallScreenTest;

TEST_F(PhoneCallingScreen, ShowsOneNameLargeAndSeveralJoinedSmallerAndInvitesAllOnce) {
    struct Case {
        std::vector<PhoneCallModel> entries;
        std::string text;
        double size;
        const char* golden;
    };
    const Case cases[] = {
        {{Entry("Ann Lee", "13800138000")}, "Ann Lee", 21, "calling_one"},
        {{Entry("A", "13800138000"), Entry("B", "+14155550100"), Entry("C", "12345")}, "A, B, C", 16, "calling_three"},
    };
    for (const Case& c : cases) {
        written.clear();
        auto page = Calling(c.entries);
        ASSERT_TRUE(Showing(page)) << c.text;
        EXPECT_EQ(page->nameLabel()->text(), c.text);
        EXPECT_EQ(page->nameLabel()->font().pointSize(), c.size);
        EXPECT_EQ(page->timeLabel()->text(), Text("phoneCallWaiting"));
        EXPECT_EQ(page->iconView()->frame().origin.y, 150);
        // One invitation listing every number with its name, in order; the first tick at load.
        ASSERT_EQ(written.size(), 1u);
        EXPECT_TRUE(written[0].invite);
        ASSERT_EQ(written[0].callees.size(), c.entries.size());
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(written[0].callees[i].first, c.entries[i].name);
            EXPECT_EQ(written[0].callees[i].second, c.entries[i].phoneNumber);
        }
        EXPECT_EQ(page->timeCount(), 1);
        expectPicture(c.golden, 0.002);
        page->hangup();
        runUntilIdle();
    }
}

TEST_F(PhoneCallingScreen, FirstKnownStatusClosesWithItsTip) {
    struct Case {
        const char* what;
        std::vector<int64_t> invitation;  // empty: a state message instead
        int64_t state;
        const char* tipKey;  // null: the page stays
    };
    const Case cases[] = {
        {"state 810", {}, 810, "phoneCallCallingSuccess"},
        {"state 805", {}, 805, nullptr},
        {"state of an unknown code", {}, 4242, nullptr},
        {"invitation 802, 803, 800", {802, 803, 800}, 0, "phoneCallCallingPhoneNumberError"},
        {"invitation of ignored codes", {802, 804, 807}, 0, nullptr},
        {"state 815", {}, 815, "房间人数已满"},
    };
    auto& hub = meetingInsideManager::instance();
    for (const Case& c : cases) {
        written.clear();
        auto page = Calling({Entry("Ann", "13800138000"), Entry("Bo", "13900139000")});
        if (c.invitation.empty()) {
            hub.signalOnStateMsg.sendNext(Status(c.state));
        } else {
            std::vector<std::shared_ptr<CallUserInfoObj>> records{nullptr};
            for (int64_t code : c.invitation) records.push_back(Status(code));
            hub.signalOnCallInvitationMsg.sendNext(records);
        }
        runUntilIdle();
        if (!c.tipKey) {
            EXPECT_TRUE(Showing(page)) << c.what;
            EXPECT_TRUE(page->isTimerRunning()) << c.what;
            page->hangup();
            runUntilIdle();
            continue;
        }
        EXPECT_FALSE(Showing(page)) << c.what;
        EXPECT_FALSE(page->isTimerRunning()) << c.what;
        EXPECT_EQ(Tip(), Text(c.tipKey)) << c.what;
        // A status closes without a hang-up; later messages reach nothing.
        EXPECT_EQ(written.size(), 1u) << c.what;
        hub.signalOnStateMsg.sendNext(Status(810));
        page->hangup();
        runUntilIdle();
        EXPECT_EQ(written.size(), 1u) << c.what;
    }
}

TEST_F(PhoneCallingScreen, CancelHangsUpAllNumbersOnlyWithInternet) {
    for (bool online : {true, false}) {
        written.clear();
        ZMAppHUD::reset();
        reachability->setStatus(kReachabilityViaWiFi);
        auto page = Calling({Entry("Ann", "13800138000"), Entry("Bo", "13900139000")});
        if (!online) reachability->setStatus(kReachabilityNotReachable);
        tap("phoneCallingHangup");
        page->hangup();  // a second press (or a tick) finds the page closing
        runUntilIdle();
        EXPECT_FALSE(Showing(page)) << online;
        EXPECT_FALSE(page->isTimerRunning()) << online;
        if (online) {
            ASSERT_EQ(written.size(), 2u);
            EXPECT_FALSE(written[1].invite);
            EXPECT_EQ(written[1].callees, written[0].callees);
            EXPECT_EQ(Tip(), "");
        } else {
            EXPECT_EQ(written.size(), 1u);
            EXPECT_EQ(Tip(), Text("noInternetTip"));
        }
    }
}

TEST_F(PhoneCallingScreen, SixtiethTickHangsUpWithTheTip) {
    auto page = Calling({Entry("Ann", "13800138000")});
    advance(58 * 1000);
    EXPECT_EQ(page->timeCount(), 59);
    EXPECT_TRUE(Showing(page));
    EXPECT_EQ(written.size(), 1u);
    advance(1000);
    EXPECT_FALSE(Showing(page));
    ASSERT_EQ(written.size(), 2u);
    EXPECT_FALSE(written[1].invite);
    EXPECT_EQ(Tip(), Text("phoneCallCallingUnavailable"));
    advance(5000);
    EXPECT_EQ(page->timeCount(), 60);
    EXPECT_EQ(written.size(), 2u);
}

TEST_F(PhoneCallingScreen, IconMovesUpInLandscape) {
    auto page = Calling({Entry("Ann", "13800138000")});
    const std::pair<UIDeviceOrientation, double> cases[] = {{UIDeviceOrientation::LandscapeLeft, 50},
                                                            {UIDeviceOrientation::Portrait, 150}};
    for (const auto& [orientation, top] : cases) {
        driver->injector().rotate(orientation);
        advance(500);
        const CGRect b = page->view()->bounds();
        EXPECT_EQ(b.size.width > b.size.height, top == 50);
        EXPECT_EQ(page->iconView()->frame().origin.y, top) << b.size.width;
        EXPECT_EQ(page->iconView()->frame().origin.x, (b.size.width - 68) / 2);
    }
    page->hangup();
    runUntilIdle();
}

TEST_F(PhoneCallingScreen, PageGoneBeforeItsMessagesDoesNothing) {
    std::weak_ptr<PhoneCallingViewController> gone;
    {
        auto page = Calling({Entry("Ann", "13800138000")});
        gone = page;
        root->dismissViewController(false);
        runUntilIdle();
    }
    runUntilIdle();
    EXPECT_TRUE(gone.expired());
    meetingInsideManager::instance().signalOnStateMsg.sendNext(Status(810));
    advance(61 * 1000);
    EXPECT_EQ(written.size(), 1u);
    EXPECT_EQ(Tip(), "");
}

}  // namespace
