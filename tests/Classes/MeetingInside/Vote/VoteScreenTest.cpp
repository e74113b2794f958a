#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/VoteInfoObj.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/Vote/VoteItemViews.h"
#include "Classes/MeetingInside/Vote/VoteViewController.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/Bundle.h"
#include "platform/quartz/TextMeasurer.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/UIAlertController.h"

using namespace zmplatform;

namespace {

constexpr double kNow = 1700000000;
constexpr uint64_t kLocalUser = 7001;
constexpr uint64_t kStarter = 42;

struct Question {
    int32_t type;
    std::string text;
    std::vector<std::string> options;
};

// What reached the room: one entry per answer written.
struct Written {
    std::vector<std::pair<int32_t, std::vector<int64_t>>> results;
    bool giveup = false;
    uint64_t src = 0, dst = 0, voteId = 0;
};

std::string Text(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

// The app's window is the harness's key window.
class WindowDelegate : public UIApplicationDelegate {
public:
    explicit WindowDelegate(std::weak_ptr<UIWindow> w) : m_window(std::move(w)) {}
    UIWindowRef window() const override { return m_window.lock(); }

private:
    std::weak_ptr<UIWindow> m_window;
};

class VoteScreenTest : public UITestHarness {
protected:
    void SetUp() override {
        UITestHarness::SetUp();
        TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
        TextMeasurer::forgetKeptLayouts();
        WallClock::Pin(kNow);
        auto info = std::make_shared<RoomUserInfoObj>();
        info->dwUserID = kLocalUser;
        UsersService::shareInstance().setUserList({std::make_shared<BaseUser>(info)});
        UIApplication::sharedApplication().setDelegate(std::make_shared<WindowDelegate>(window));
        goldenFolder = ZM_VOTE_GOLDEN_DIR;
        // The screen's pictures, plain stand-ins in the bundle: a filled and an outlined box,
        // and the three button backgrounds.
        Bitmap on(18, 18, 0xFF3290F6), off(18, 18, 0xFFFFFFFF);
        for (int i = 0; i < 18; ++i) off.at(i, 0) = off.at(i, 17) = off.at(0, i) = off.at(17, i) = 0xFFA1A3A8;
        WritePicture("check_on", on);
        WritePicture("check_off", off);
        WritePicture("vote_btn", Bitmap(4, 4, 0xFF3290F6));
        WritePicture("vote_over_btn", Bitmap(4, 4, 0xFFA1A3A8));
        WritePicture("waiver_btn", Bitmap(4, 4, 0xFFE8F1FE));
    }
    // Into the app's bundle, whose folder is the first test's (the bundle keeps the folder it
    // took first); made again when that test removed it, and removed after each test.
    void WritePicture(const std::string& name, const Bitmap& b) {
        std::filesystem::create_directories(Bundle::main().path());
        std::ofstream(Bundle::main().path() + "/" + name + ".png", std::ios::binary) << EncodePng(b);
    }
    void TearDown() override {
        screen.reset();
        UIApplication::sharedApplication().setDelegate(nullptr);
        if (Bundle::main().path() != bundleDir() && Bundle::main().path().rfind("/tmp/zm-uitest-", 0) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(Bundle::main().path(), ignored);
        }
        UsersService::shareInstance().reset();
        WallClock::Unpin();
        TextMeasurer::setShared(nullptr);
        TextMeasurer::forgetKeptLayouts();
        UITestHarness::TearDown();
    }

    static std::shared_ptr<CVoteInfoObj> Vote(const std::vector<Question>& questions, int64_t remain) {
        auto core = std::make_unique<CVoteInfo>();
        core->strName = "Team lunch";
        core->bRememName = true;
        for (const Question& q : questions) {
            VoteItem item;
            item.nType = q.type;
            item.strContent = q.text;
            for (const auto& o : q.options) item.lsOption.push_back(VoteOption{o, false, 0});
            core->lsVoteItem.push_back(item);
        }
        auto vote = std::make_shared<CVoteInfoObj>();
        vote->setVoteInfo(std::move(core));
        vote->setDwSrcUserID(kStarter);
        vote->setEndTime(static_cast<uint64_t>(static_cast<int64_t>(WallClock::Now()) + remain));
        return vote;
    }
    static std::vector<Question> TwoQuestions() {
        return {{1, "Where shall we eat?", {"Noodles", "Pizza", "Salad"}},
                {2, "What to drink?", {"Tea", "Juice"}}};
    }

    // The screen in the window, made as the data area makes it: plainly, then the vote.
    void open(std::shared_ptr<CVoteInfoObj> vote) {
        screen = make<VoteViewController>();
        screen->setVoteWriter([this](const VoteViewController::VoteResults& results, bool giveup, uint64_t src,
                                     uint64_t dst, uint64_t voteId) {
            Written w;
            for (const auto& r : results) w.results.emplace_back(r->nItem, r->lsSel);
            w.giveup = giveup;
            w.src = src;
            w.dst = dst;
            w.voteId = voteId;
            written.push_back(w);
            return int64_t{0};
        });
        screen->setEventPoster([this](const std::string& e) { events.push_back(e); });
        show(screen);
        screen->setVoteInfo(std::move(vote));
        runUntilIdle();
    }
    template <class T>
    T* find(const std::string& id) {
        return dynamic_cast<T*>(window->viewWithAccessibilityIdentifier(id));
    }
    VoteItemBtn* option(int q, int i) { return find<VoteItemBtn>("voteOption" + std::to_string(q) + "." + std::to_string(i)); }
    std::vector<bool> chosen(int q) {
        std::vector<bool> out;
        for (const auto& o : screen->voteItemList()[q]->lsOption) out.push_back(o->bLocalSel);
        return out;
    }
    bool closedFooterShows() { return find<UIButton>("voteEnded") != nullptr && find<UIButton>("voteSubmit") == nullptr; }

    std::shared_ptr<VoteViewController> screen;
    std::vector<Written> written;
    std::vector<std::string> events;
};

TEST_F(VoteScreenTest, CountdownShowsMinutesAndSecondsAndClosesAtZero) {
    open(Vote(TwoQuestions(), 3725));
    ASSERT_NE(find<UIButton>("voteSubmit"), nullptr);
    EXPECT_EQ(find<UIButton>("voteSubmit")->titleForState(UIControlState::Normal), Text("voteVoting") + "(62:05)");
    advance(1000);
    EXPECT_EQ(find<UIButton>("voteSubmit")->titleForState(UIControlState::Normal), Text("voteVoting") + "(62:04)");
    EXPECT_TRUE(screen->isCounting());
    advance(3724 * 1000);
    EXPECT_TRUE(screen->needStopVote());
    EXPECT_TRUE(closedFooterShows());
    EXPECT_FALSE(screen->isCounting());
    EXPECT_TRUE(written.empty());
}

// A time already up (or one that has run below zero) closes voting at the first tick.
TEST_F(VoteScreenTest, VoteWithNoTimeLeftOpensClosed) {
    for (int64_t remain : {0, -30}) {
        open(Vote(TwoQuestions(), remain));
        EXPECT_TRUE(screen->needStopVote()) << remain;
        EXPECT_TRUE(closedFooterShows()) << remain;
        EXPECT_FALSE(screen->isCounting()) << remain;
        EXPECT_TRUE(find<VoteItemOptionListView>("voteItem0") == nullptr);
        EXPECT_FALSE(option(0, 0)->superview()->isUserInteractionEnabled()) << remain;
    }
}

// A screen made with its vote before its view exists lays its rows out once it has a width;
// a closed vote given again and reopened counts and takes taps again.
TEST_F(VoteScreenTest, MadeWithItsVoteAndReopened) {
    screen = VoteViewController::initWithVoteInfo(Vote(TwoQuestions(), 0));
    show(screen);
    EXPECT_EQ(screen->titleLabel()->text(), "Team lunch(" + Text("voteRegisteredVote") + ")");
    ASSERT_EQ(screen->voteItemFrames().size(), 2u);
    EXPECT_EQ(screen->voteItemFrames()[0]->titleFrame.size.width, 375 - 70);
    EXPECT_TRUE(screen->needStopVote());
    EXPECT_TRUE(closedFooterShows());

    screen->setVoteInfo(Vote(TwoQuestions(), 65));
    screen->setNeedStopVote(false);
    runUntilIdle();
    EXPECT_TRUE(screen->isCounting());
    EXPECT_EQ(find<UIButton>("voteSubmit")->titleForState(UIControlState::Normal), Text("voteVoting") + "(01:05)");
    tap("voteOptionTap1.1");
    EXPECT_EQ(chosen(1), (std::vector<bool>{false, true}));
}

TEST_F(VoteScreenTest, ScreenReleasedWhileCountingLeavesNoTimer) {
    open(Vote(TwoQuestions(), 600));
    ASSERT_TRUE(screen->isCounting());
    std::weak_ptr<VoteViewController> gone = screen;
    window->setRootViewController(nullptr);
    screen.reset();
    runUntilIdle();
    EXPECT_TRUE(gone.expired()) << "the countdown kept the screen alive";
    advance(5000);  // a tick reaching a freed screen would crash here
}

TEST_F(VoteScreenTest, NewVoteRecordWhileCountingRestartsTheCountdown) {
    open(Vote(TwoQuestions(), 600));
    advance(2000);
    screen->setVoteInfo(Vote({{1, "Again?", {"Yes", "No"}}}, 90));
    runUntilIdle();
    EXPECT_EQ(find<UIButton>("voteSubmit")->titleForState(UIControlState::Normal), Text("voteVoting") + "(01:30)");
    advance(1000);
    EXPECT_EQ(find<UIButton>("voteSubmit")->titleForState(UIControlState::Normal), Text("voteVoting") + "(01:29)");
    EXPECT_EQ(screen->voteItemFrames().size(), 1u);
}

TEST_F(VoteScreenTest, SubmitSendsEveryQuestionOrAsksForAChoice) {
    struct Case {
        std::string name;
        std::vector<std::pair<int, int>> taps;  // question, option
        bool alertUp;                           // an alert already shows
        bool sent;
        std::vector<std::pair<int32_t, std::vector<int64_t>>> results;
    };
    const Case cases[] = {
        {"second question only", {{1, 1}}, false, true, {{0, {}}, {1, {1}}}},
        {"both, several in the second", {{0, 2}, {1, 1}, {1, 0}}, false, true, {{0, {2}}, {1, {0, 1}}}},
        {"nothing chosen", {}, false, false, {}},
        {"nothing chosen, an alert already up", {}, true, false, {}},
    };
    for (const Case& c : cases) {
        written.clear();
        events.clear();
        open(Vote(TwoQuestions(), 600));
        std::shared_ptr<UIAlertController> other;
        if (c.alertUp) {
            other = UIAlertController::alertControllerWithTitle("", "other", UIAlertControllerStyle::Alert);
            screen->presentViewController(other, false);
            runUntilIdle();
        }
        if (c.alertUp) {  // the taps cannot reach the screen under the alert
            for (auto [q, i] : c.taps) option(q, i)->didTapItem();
        } else {
            for (auto [q, i] : c.taps) tap("voteOptionTap" + std::to_string(q) + "." + std::to_string(i));
        }
        if (c.alertUp)
            screen->submit();
        else
            tap("voteSubmit");
        runUntilIdle();
        EXPECT_EQ(events, std::vector<std::string>{"end_share_vote_ok"}) << c.name;
        auto* shown = dynamic_cast<UIAlertController*>(screen->presentedViewController());
        if (c.sent) {
            ASSERT_EQ(written.size(), 1u) << c.name;
            EXPECT_EQ(written[0].results, c.results) << c.name;
            EXPECT_FALSE(written[0].giveup) << c.name;
            EXPECT_EQ(written[0].src, kLocalUser) << c.name;
            EXPECT_EQ(written[0].dst, kStarter) << c.name;
            EXPECT_EQ(written[0].voteId, screen->voteInfo()->getVoteID()) << c.name;
            EXPECT_TRUE(screen->needStopVote()) << c.name;
            EXPECT_TRUE(closedFooterShows()) << c.name;
            EXPECT_FALSE(screen->isCounting()) << c.name;
        } else {
            EXPECT_TRUE(written.empty()) << c.name;
            EXPECT_FALSE(screen->needStopVote()) << c.name;
            EXPECT_TRUE(screen->isCounting()) << c.name;
            if (c.alertUp) {
                EXPECT_EQ(shown, other.get()) << c.name;
                EXPECT_EQ(other->presentedViewController(), nullptr) << c.name;
            } else {
                ASSERT_NE(shown, nullptr) << c.name;
                EXPECT_EQ(shown->message(), Text("voteValidChoice")) << c.name;
            }
        }
        if (screen->presentedViewController()) {
            screen->dismissViewController(false);
            runUntilIdle();
        }
    }
}

TEST_F(VoteScreenTest, GiveUpSendsAnEmptyAnswerAndCloses) {
    open(Vote(TwoQuestions(), 600));
    tap("voteOptionTap0.1");  // a choice made before giving up is not sent
    tap("voteGiveup");
    runUntilIdle();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].results.empty());
    EXPECT_TRUE(written[0].giveup);
    EXPECT_EQ(written[0].dst, kStarter);
    EXPECT_EQ(events, std::vector<std::string>{"end_share_vote_abstention"});
    EXPECT_TRUE(screen->needStopVote());
    EXPECT_TRUE(closedFooterShows());
    tap("voteEnded");  // the closed footer's button does nothing
    EXPECT_EQ(written.size(), 1u);
}

// However the answers come (a double tap on the button, a give-up after a submit, a submit
// after the time ran out), the room gets at most the first one, and a closed vote none.
TEST_F(VoteScreenTest, AVoteIsAnsweredAtMostOnce) {
    struct Case {
        std::string name;
        std::function<void()> answer;
        bool sent;
        bool giveup;
    };
    const auto tapTwice = [this] {
        UIButton* submit = find<UIButton>("voteSubmit");
        ASSERT_NE(submit, nullptr);
        const CGRect f = submit->convertRectToView(submit->bounds(), nullptr);
        const CGPoint at{CGRectGetMidX(f), CGRectGetMidY(f)};
        tap(at);
        tap(at);
    };
    const Case cases[] = {
        {"double tap on submit", tapTwice, true, false},
        {"submit twice", [this] { screen->submit(); screen->submit(); }, true, false},
        {"submit, then give up", [this] { screen->submit(); screen->giveup(); }, true, false},
        {"give up, then submit", [this] { screen->giveup(); screen->submit(); }, true, true},
        {"the time ran out, then submit and give up",
         [this] {
             advance(3000);
             ASSERT_TRUE(screen->needStopVote());
             screen->submit();
             screen->giveup();
         },
         false, false},
    };
    for (const Case& c : cases) {
        written.clear();
        open(Vote(TwoQuestions(), 2));
        tap("voteOptionTap1.1");
        c.answer();
        runUntilIdle();
        EXPECT_EQ(written.size(), c.sent ? 1u : 0u) << c.name;
        if (c.sent && !written.empty()) {
            EXPECT_EQ(written[0].giveup, c.giveup) << c.name;
        }
        EXPECT_TRUE(screen->needStopVote()) << c.name;
        EXPECT_TRUE(closedFooterShows()) << c.name;
        EXPECT_EQ(screen->presentedViewController(), nullptr) << c.name << ": no alert over a closed vote";
    }
}

TEST_F(VoteScreenTest, VoteWithoutQuestionsShowsOnlyTheFooterAndCannotBeSubmitted) {
    open(Vote({}, 600));
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
    tap("voteSubmit");
    runUntilIdle();
    EXPECT_TRUE(written.empty());
    EXPECT_NE(dynamic_cast<UIAlertController*>(screen->presentedViewController()), nullptr);
    screen->dismissViewController(false);
    runUntilIdle();
    screen->setNeedStopVote(true);
    runUntilIdle();
    EXPECT_TRUE(closedFooterShows());
}


// Taps on the options' check-box column, by question kind; the buttons, icons and the option
// records move together.
TEST_F(VoteScreenTest, TapsFollowSingleOrMultipleChoice) {
    struct Case {
        std::string name;
        int32_t type;
        std::vector<bool> preset;
        std::vector<std::string> taps;  // identifiers, "" ends the taps by closing voting
        std::vector<bool> chosen;
    };
    const Case cases[] = {
        {"single moves the check", 1, {0, 0, 0}, {"voteOptionTap0.0", "voteOptionTap0.1"}, {0, 1, 0}},
        {"single, checked again", 1, {0, 0, 0}, {"voteOptionTap0.1", "voteOptionTap0.1"}, {0, 1, 0}},
        {"multiple toggles each", 2, {0, 0, 0}, {"voteOptionTap0.0", "voteOptionTap0.2", "voteOptionTap0.0"}, {0, 0, 1}},
        {"preset shows checked, first tap clears", 2, {0, 1, 0}, {"voteOptionTap0.1"}, {0, 0, 0}},
        {"preset kept in single choice", 1, {0, 1, 0}, {"voteOptionTap0.1"}, {0, 1, 0}},
        {"other kinds are multiple", 5, {0, 0, 0}, {"voteOptionTap0.0", "voteOptionTap0.1"}, {1, 1, 0}},
        {"text outside the tap column", 2, {0, 0, 0}, {"voteOptionText0.0", "voteOptionText0.1"}, {0, 0, 0}},
        {"closed takes no taps", 2, {1, 0, 0}, {"", "voteOptionTap0.0", "voteOptionTap0.1"}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        auto vote = Vote({{c.type, "Pick", {"Noodles", "Pizza", "Salad"}}}, 600);
        std::list<VoteItemResult> preset{{0, {}}};
        for (size_t i = 0; i < c.preset.size(); ++i)
            if (c.preset[i]) preset.front().lsSel.push_back(static_cast<int32_t>(i));
        vote->voteInfo()->UpdateLocalResult(preset);
        open(vote);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(option(0, i)->iconName(), c.preset[i] ? "check_on" : "check_off") << c.name << " option " << i;
        for (const std::string& t : c.taps) {
            if (t.empty()) {
                screen->setNeedStopVote(true);
                runUntilIdle();
            } else {
                tap(t);
            }
        }
        EXPECT_EQ(chosen(0), c.chosen) << c.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(option(0, i)->isSelected(), c.chosen[i]) << c.name << " option " << i;
            EXPECT_EQ(option(0, i)->iconName(), c.chosen[i] ? "check_on" : "check_off") << c.name << " option " << i;
        }
    }
}

TEST_F(VoteScreenTest, RowsShowNumberGreySuffixAndBlankOptions) {
    const std::string multi = Text("voteMulti-Choice");
    open(Vote({{1, "One", {"A", ""}}, {2, "Two", {"x"}}, {3, "Three kinds of something to choose from", {"y"}}}, 600));
    auto* first = find<VoteItemCell>("voteItem0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->numberLabel()->text(), "01");
    // The converter's letter stays on an empty option; the button shows a space only for a
    // text that is empty.
    EXPECT_EQ(find<UILabel>("voteOptionText0.1")->text(), "B. ");
    VoteItemBtn blank;
    auto empty = std::make_shared<VoteOptionObj>();
    blank.setOption(empty);
    EXPECT_EQ(blank.contentLabel()->text(), " ");

    const UIColor grey = UIColor::colorWithRGB24(0xA1A3A8);
    const UIColor black = UIColor::blackColor();
    struct Case {
        std::string id;
        size_t greyTail;  // UTF-16 units at the end that are grey
    };
    const size_t suffix = NSAttributedString(multi).length() + 2;
    for (const Case& c : {Case{"voteItem0", 0}, Case{"voteItem1", suffix}, Case{"voteItem2", 0}}) {
        auto* cell = find<VoteItemCell>(c.id);
        ASSERT_NE(cell, nullptr) << c.id;
        const NSAttributedString& t = cell->titleLabel()->attributedText();
        ASSERT_GT(t.length(), c.greyTail) << c.id;
        EXPECT_EQ(t.attributesAt(0).foregroundColor, black) << c.id;
        EXPECT_EQ(t.attributesAt(t.length() - 1).foregroundColor, c.greyTail ? grey : black) << c.id;
        if (c.greyTail) {
            EXPECT_EQ(t.attributesAt(t.length() - c.greyTail).foregroundColor, grey) << c.id;
            EXPECT_EQ(t.attributesAt(t.length() - c.greyTail - 1).foregroundColor, black) << c.id;
        }
    }

    VoteItemCell cell(UITableViewCellStyle::Default, VoteItemCell::kReuseIdentifier);
    for (auto [n, shown] : {std::pair<unsigned long, std::string>{7, "07"}, {12, "12"}, {123, "123"}}) {
        cell.setNumber(n);
        EXPECT_EQ(cell.numberLabel()->text(), shown);
    }
}

// Fewer frames than buttons: the spare buttons stay, with zero rectangles, and are reused.
TEST_F(VoteScreenTest, OptionListKeepsSpareButtonsEmpty) {
    TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
    VoteInfoItemFrame four, two;
    std::vector<std::string> texts{"a", "b", "c", "d"};
    auto q4 = std::make_shared<VoteItemObj>(), q2 = std::make_shared<VoteItemObj>();
    for (size_t i = 0; i < 4; ++i) {
        auto o = std::make_shared<VoteOptionObj>();
        o->strText = texts[i];
        q4->lsOption.push_back(o);
        if (i < 2) q2->lsOption.push_back(o);
    }
    four.setVoteItem(q4);
    four.resetFrameWithMaxWidth(375);
    two.setVoteItem(q2);
    two.resetFrameWithMaxWidth(375);
    auto list = make<VoteItemOptionListView>();
    list->setOptionFrames(four.optionFrames());
    const std::vector<std::shared_ptr<VoteItemBtn>> made = list->voteItemBtnArray();
    list->setOptionFrames(two.optionFrames());
    ASSERT_EQ(list->voteItemBtnArray().size(), 4u);
    for (size_t i = 2; i < 4; ++i) {
        const VoteItemBtn& b = *list->voteItemBtnArray()[i];
        EXPECT_EQ(b.frame(), CGRectZero);
        EXPECT_EQ(b.iconView()->frame(), CGRectZero);
        EXPECT_EQ(b.contentLabel()->frame(), CGRectZero);
        EXPECT_EQ(b.actionView()->frame(), CGRectZero);
        EXPECT_EQ(b.superview(), list.get());
    }
    EXPECT_EQ(list->voteItemBtnArray()[1]->frame(), two.optionFrames()[1]->optionFrame);
    list->setOptionFrames(four.optionFrames());
    EXPECT_EQ(list->voteItemBtnArray(), made);
    EXPECT_EQ(list->voteItemBtnArray()[3]->frame(), four.optionFrames()[3]->optionFrame);
    EXPECT_EQ(list->voteItemBtnArray()[3]->actionView()->frame(), four.optionFrames()[3]->triggerFrame);
}


// Long questions and options, so that three questions are taller than the table and their
// heights change with the width.
std::vector<Question> LongQuestions() {
    const std::string words = "a question long enough to wrap over several lines at any width ";
    return {{1, words + words, {words, words + words, "short"}},
            {2, words, {words + words + words, "x", words}},
            {1, words + words + words, {words, words, words, words}}};
}

TEST_F(VoteScreenTest, ReaderKeepsItsPlaceAcrossWidthChanges) {
    struct Case {
        std::string name;
        double fraction;  // of the third question; negative: the reader at the very top
    };
    // A short screen, so that the kept place still lies within the rows once they are shorter.
    for (const Case& c : {Case{"middle of the third", 0.5}, Case{"a quarter into the third", 0.25}, Case{"top", -1}}) {
        window->setFrame(CGRectMake(0, 0, 375, 200));
        open(Vote(LongQuestions(), 600));
        auto heights = [&] {
            std::vector<double> h;
            for (const auto& f : screen->voteItemFrames()) h.push_back(f->maxHeight);
            return h;
        };
        const std::vector<double> before = heights();
        ASSERT_EQ(before.size(), 3u);
        if (c.fraction >= 0) {
            screen->tableView()->setContentOffset(CGPoint{0, before[0] + before[1] + before[2] * c.fraction});
            runUntilIdle();
        }
        window->setFrame(CGRectMake(0, 0, 600, 200));
        runUntilIdle();
        const std::vector<double> after = heights();
        EXPECT_EQ(screen->tableView()->bounds().size.width, 600) << c.name;
        EXPECT_LT(after[0], before[0]) << c.name;
        const double expected = c.fraction >= 0 ? after[0] + after[1] + after[2] * c.fraction : 0;
        EXPECT_NEAR(screen->tableView()->contentOffset().y, expected, 1e-6) << c.name;
        EXPECT_NEAR(screen->lastOffset(), expected, 1e-6) << c.name;
    }
    window->setFrame(CGRectMake(0, 0, 375, 667));
}

// A reader at the end, with the footer in view: the kept place never lies past the end of the
// rows and footer, so rows made shorter by a wider screen leave the footer at the bottom, not
// empty space below it; rows made taller keep the reader's place in the last question.
TEST_F(VoteScreenTest, ReaderAtTheEndStaysWithinTheRowsAcrossWidthChanges) {
    for (double width : {600.0, 320.0}) {
        window->setFrame(CGRectMake(0, 0, 375, 667));
        open(Vote(LongQuestions(), 600));
        UITableView* table = screen->tableView();
        table->setContentOffset(CGPoint{0, table->contentSize().height - table->bounds().size.height});
        runUntilIdle();
        window->setFrame(CGRectMake(0, 0, width, 667));
        runUntilIdle();
        const double end = table->contentSize().height - table->bounds().size.height;
        EXPECT_LE(table->contentOffset().y, end + 1e-6) << width;
        EXPECT_NEAR(screen->lastOffset(), table->contentOffset().y, 1e-6) << width;
        if (width > 375) {
            EXPECT_NEAR(table->contentOffset().y, end, 1e-6) << "the footer at the bottom";
            ASSERT_NE(find<UIButton>("voteSubmit"), nullptr);
        }
    }
    window->setFrame(CGRectMake(0, 0, 375, 667));
}

TEST_F(VoteScreenTest, ClosingBringsTheClosedFooterIntoView) {
    open(Vote(LongQuestions(), 600));
    UITableView* table = screen->tableView();
    ASSERT_GT(table->contentSize().height, table->bounds().size.height);
    screen->setNeedStopVote(true);
    runUntilIdle();
    EXPECT_NEAR(table->contentOffset().y, table->contentSize().height - table->bounds().size.height, 1e-6);
    UIView* ended = find<UIView>("voteEnded");
    ASSERT_NE(ended, nullptr);
    const CGRect inTable = ended->convertRectToView(ended->bounds(), table);
    EXPECT_GE(inTable.origin.y, table->contentOffset().y);
    EXPECT_LE(inTable.origin.y + inTable.size.height, table->contentOffset().y + table->bounds().size.height + 1e-6);

    open(Vote(TwoQuestions(), 600));  // shorter than the table: nothing to scroll
    screen->setNeedStopVote(true);
    runUntilIdle();
    EXPECT_EQ(screen->tableView()->contentOffset().y, 0);
    EXPECT_TRUE(closedFooterShows());
}


TEST_F(VoteScreenTest, OpenAndClosedVoteLookAsDesigned) {
    open(Vote(TwoQuestions(), 3725));
    tap("voteOptionTap0.1");
    tap("voteOptionTap1.0");
    tap("voteOptionTap1.1");
    runUntilIdle();
    expectPicture("voteOpen", 0.01);
    // The thumbnail is the table as drawn: its size at the screen's scale, the first row's
    // checked box (blue) where the row puts it, the white below the footer.
    UIImageRef thumb = screen->getCurrentThumbnail();
    ASSERT_NE(thumb, nullptr);
    const CGSize tableSize = screen->tableView()->bounds().size;
    EXPECT_EQ(thumb->size(), tableSize);
    const Bitmap& px = thumb->bitmap();
    ASSERT_EQ(px.width, static_cast<int>(tableSize.width * 2));
    const CGRect box = find<VoteItemBtn>("voteOption0.1")->iconView()->convertRectToView(
        find<VoteItemBtn>("voteOption0.1")->iconView()->bounds(), screen->tableView());
    EXPECT_EQ(px.at(static_cast<int>((box.origin.x + 9) * 2), static_cast<int>((box.origin.y + 9) * 2)) & 0xFFFFFF, 0x3290F6u);
    EXPECT_EQ(px.at(10, px.height - 10) & 0xFFFFFF, 0xFFFFFFu);
    screen->setNeedStopVote(true);
    runUntilIdle();
    expectPicture("voteClosed", 0.01);
}


// A stored answer naming options beyond the question marks what it can and nothing else; a
// question and an option of 10,000 characters are measured in full and the rows scroll.
TEST_F(VoteScreenTest, OutOfRangeAnswersAndHugeTextsStayUsable) {
    const std::string huge(10000, 'w');
    auto vote = Vote({{1, huge, {huge, "Tea"}}, {1, "Then?", {"Yes", "No"}}}, 600);
    vote->voteInfo()->UpdateLocalResult({{1, {0, 9}}, {5, {0}}});
    open(vote);
    EXPECT_EQ(chosen(0), (std::vector<bool>{false, false}));
    EXPECT_EQ(chosen(1), (std::vector<bool>{true, false}));
    UITableView* table = screen->tableView();
    EXPECT_GT(table->contentSize().height, 10 * table->bounds().size.height);
    EXPECT_NEAR(screen->voteItemFrames()[0]->titleFrame.size.height, std::ceil(10000.0 / 31) * 19.2, 1e-6);
    table->setContentOffset(CGPoint{0, table->contentSize().height - table->bounds().size.height});
    runUntilIdle();
    ASSERT_NE(find<UIButton>("voteSubmit"), nullptr) << "the footer shows at the end of the rows";
    tap("voteSubmit");
    runUntilIdle();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].results, (std::vector<std::pair<int32_t, std::vector<int64_t>>>{{0, {}}, {1, {0}}}));
}

// The title band grows by the top safe-area inset when it is more than a status bar's.
class VoteTitleBandTest : public VoteScreenTest, public ::testing::WithParamInterface<std::pair<double, double>> {
protected:
    Profile profile() const override {
        Profile p;
        p.safeArea = {GetParam().first, 0, 0, 0};
        return p;
    }
};

TEST_P(VoteTitleBandTest, BandFollowsTheTopInset) {
    const auto [inset, band] = GetParam();
    open(Vote(TwoQuestions(), 600));
    EXPECT_EQ(screen->titleViewHeight(), band);
    EXPECT_EQ(screen->titleView()->frame(), CGRectMake(0, 0, 375, band));
    EXPECT_EQ(screen->titleLabel()->frame(), CGRectMake(20, band - 30, 335, 30));
    EXPECT_EQ(screen->tableView()->frame().origin.y, band);
    EXPECT_EQ(screen->titleLabel()->text(), "Team lunch(" + Text("voteRegisteredVote") + ")");
}

INSTANTIATE_TEST_SUITE_P(Insets, VoteTitleBandTest,
                         ::testing::Values(std::pair<double, double>{0, 30}, std::pair<double, double>{20, 30},
                                           std::pair<double, double>{44, 74}));

}  // namespace
