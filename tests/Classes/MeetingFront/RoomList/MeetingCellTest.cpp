// The meeting cell in UTC+8 on a pinned clock: invitation-code groups, the time span, the code
// prefix by device, the instant layout, the detail area's taps, and pictures of both layouts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingFront/RoomList/ZMMeetingCell.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/WebRecords.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/Bundle.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/UIViewController.h"
#include "tests/support/TextWarmUp.h"

using namespace zmplatform;

namespace {

class Delegate final : public MeetingCellDelegate {
public:
    std::vector<ZMMeetingCell*> tapped;
    void go2ScheduleMeetingDetailWithCell(ZMMeetingCell& cell) override { tapped.push_back(&cell); }
};

class MeetingCellTest : public UITestHarness {
protected:
    void SetUp() override {
        static const bool bundled = [] {
            const std::string option = std::string("--bundle-dir=") + ZM_APP_BUNDLE;
            const char* argv[] = {"test_roomlist_cell", option.c_str()};
            return Bundle::setMainPathFromArguments(2, argv);
        }();
        ASSERT_TRUE(bundled);
        zmtest::WarmUpTextOnce();
        m_threads = zmtest::TextWarmUpProbe::Count();
        const char* old = std::getenv("TZ");
        m_hadTz = old != nullptr;
        if (old) m_tz = old;
        ::setenv("TZ", "CST-8", 1);
        ::tzset();
        UITestHarness::SetUp();
        goldenFolder = ZM_ROOMLIST_GOLDEN_DIR;
        WallClock::Pin(1772296200);  // 2026-03-01 00:30 in UTC+8
    }
    void TearDown() override {
        window->setRootViewController(nullptr);
        runUntilIdle();
        WallClock::Unpin();
        if (m_hadTz) ::setenv("TZ", m_tz.c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
        zmtest::SettleThreads(m_threads);
        UITestHarness::TearDown();
    }
    static std::shared_ptr<tagScheduleInfoObj> Scheduled() {
        auto m = std::make_shared<tagScheduleInfoObj>();
        m->roomId = 900;
        m->roomName = "Weekly sync";
        m->hopeStartTime = 1772326800;  // 09:00 in UTC+8
        m->hopeEndTime = 1772326800 + 3600;
        m->inviteCode = "123456789";
        return m;
    }
    // The cell from the nib, 86 points high across the screen, at the top of a white screen.
    std::shared_ptr<ZMMeetingCell> Shown() {
        auto cell = ZMMeetingCell::fromNib();
        EXPECT_TRUE(cell);
        auto screen = make<UIViewController>();
        screen->view()->setBackgroundColor(UIColor::whiteColor());
        cell->setFrame(CGRectMake(0, 0, screen->view()->bounds().size.width, ZMMeetingCell::kRowHeight));
        screen->view()->addSubview(cell);
        show(screen);
        return cell;
    }
    static std::string Text(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

    bool m_hadTz = false;
    std::string m_tz;
    size_t m_threads = 0;
};

TEST(MeetingCellCode, GroupsInThreesFromTheEnd) {
    struct Case {
        const char* code;
        const char* grouped;
    } cases[] = {
        {"", ""},
        {"123", "123"},
        {"1234", "1-234"},
        {"123456", "123-456"},
        {"1234567", "1-234-567"},
        {"12345678", "12-345-678"},
        {"123456789", "123-456-789"},
        // Letters are grouped as text; a character of several bytes stays whole.
        {"AB12CD", "AB1-2CD"},
        {"\xe4\xbc\x9a\xe8\xae\xae" "12345", "\xe4\xbc\x9a-\xe8\xae\xae" "12-345"},
    };
    for (const Case& c : cases) EXPECT_EQ(ZMMeetingCell::groupInviteCode(c.code), c.grouped) << c.code;
}

// A scheduled meeting: its times of day in the device's zone, the localised code prefix, and a
// detail area that tells the delegate (and does nothing without one).
TEST_F(MeetingCellTest, ScheduledMeeting) {
    auto cell = Shown();
    cell->setMeetingCellModel(*Scheduled());
    runUntilIdle();
    EXPECT_EQ(cell->meetingNameLabel()->text(), "Weekly sync");
    EXPECT_EQ(cell->meetingTimeLabel()->text(), "09:00-10:00");
    EXPECT_EQ(cell->meetingInviteCodeLabel()->text(), Text("InvitationCode") + ":123-456-789");
    EXPECT_FALSE(cell->meetingInviteCodeLabel()->isHidden());
    EXPECT_EQ(cell->detailLabel()->text(), Text("BookMeetingDetail"));
    expectPicture("meeting_cell_scheduled", 0.01);

    tap("detailView");  // no delegate: nothing happens
    auto delegate = std::make_shared<Delegate>();
    cell->setDelegate(delegate);
    tap("detailView");
    ASSERT_EQ(delegate->tapped.size(), 1u);
    EXPECT_EQ(delegate->tapped[0], cell.get());
    // A delegate that went away is not called.
    delegate.reset();
    tap("detailView");
}

// An instant meeting: the code in the time line, no code line, "Join" that takes no taps.
TEST_F(MeetingCellTest, InstantMeeting) {
    auto cell = Shown();
    tagInstantRoomInfoObj instant;
    instant.meetingName = "Quick call";
    instant.inviteCode = "7654321";
    cell->setInstantCellModel(instant);
    runUntilIdle();
    EXPECT_EQ(cell->meetingNameLabel()->text(), "Quick call");
    EXPECT_EQ(cell->meetingTimeLabel()->text(), Text("InvitationCode") + ":7-654-321");
    EXPECT_TRUE(cell->meetingInviteCodeLabel()->isHidden());
    EXPECT_EQ(cell->detailLabel()->text(), Text("Join"));
    expectPicture("meeting_cell_instant", 0.01);
    auto delegate = std::make_shared<Delegate>();
    cell->setDelegate(delegate);
    tap(CGPoint{cell->frame().size.width - 30, ZMMeetingCell::kRowHeight / 2});
    runUntilIdle();
    EXPECT_TRUE(delegate->tapped.empty());
}

class MeetingCellSmallPhone : public MeetingCellTest {
protected:
    Profile profile() const override {
        Profile p;
        p.width = 320;
        p.height = 568;
        return p;
    }
};

TEST_F(MeetingCellSmallPhone, ScheduledCodeLineSaysCode) {
    auto cell = Shown();
    cell->setMeetingCellModel(*Scheduled());
    EXPECT_EQ(cell->meetingInviteCodeLabel()->text(), "Code:123-456-789");
}

}  // namespace
