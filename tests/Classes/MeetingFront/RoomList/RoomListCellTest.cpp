// The room items and the two room cells: the texts an item makes from a room record (role line,
// count, room number, editor input), the cells' captions, borders by system version, the edit
// button's editor command, the delegate's optional operations, and pictures of both cells.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingFront/RoomList/RoomListCell.h"
#include "Classes/MeetingFront/RoomList/RoomListInfoViewModel.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/WebRecords.h"
#include "platform/foundation/Bundle.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/UIViewController.h"
#include "platform/video/PlatformInfo.h"
#include "tests/support/TextWarmUp.h"

using namespace zmplatform;
using rx::Signal;
using rx::Unit;

namespace {

std::string Text(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

std::shared_ptr<TagRoomInfoObj> Room(int64_t id, const std::string& name, int64_t cur, int64_t max,
                                     const std::string& right) {
    auto r = std::make_shared<TagRoomInfoObj>();
    r->roomId = id;
    r->roomName = name;
    r->curUserCount = cur;
    r->maxUserCount = max;
    r->userRight = right;
    return r;
}

// The app's bundle, with its string tables, is the main bundle for every test here: the main
// bundle is fixed by the first text looked up, whichever test of this program runs first.
class AppBundle : public testing::Environment {
public:
    void SetUp() override {
        const std::string option = std::string("--bundle-dir=") + ZM_APP_BUNDLE;
        const char* argv[] = {"test_roomlist_items", option.c_str()};
        ASSERT_TRUE(Bundle::setMainPathFromArguments(2, argv));
    }
};
testing::Environment* const kAppBundle = testing::AddGlobalTestEnvironment(new AppBundle);

TEST(RoomListItem, TextsOfARoom) {
    const std::string role = Text("myrole") + ":";
    struct Case {
        const char* right;
        std::string roleLine;
    } cases[] = {
        {"1", role + Text("UserRightObservers")},
        {"2", role + Text("UserRightParticipant")},
        {"3", role + Text("UserRightHost")},
        {" 3", role + Text("UserRightHost")},  // read as an integer value: leading blanks skipped
        {"0", ""},
        {"", ""},
        {"4", ""},
        {"-1", ""},
        {"host", ""},
        {"99999999999999999999999", ""},
    };
    for (const Case& c : cases) {
        auto item = RoomListInfoViewModel::initWithRoomInfo(Room(812, "Board room", 0, 100, c.right));
        EXPECT_EQ(item->roleString(), c.roleLine) << "right \"" << c.right << "\"";
    }
    auto item = RoomListInfoViewModel::initWithRoomInfo(Room(812, "Board room", 0, 100, "2"));
    EXPECT_EQ(item->name(), "Board room");
    EXPECT_EQ(item->countString(), "0/100");
    EXPECT_EQ(item->roomIDString(), Text("meetingroomid") + ":812");
    EXPECT_EQ(item->urlData(), "(editType:1,roomID:812)");
    EXPECT_EQ(item->roles().size(), 3u);

    // A record without a name or with negative counts still gives plain texts; a missing
    // record reads as an empty one.
    auto odd = RoomListInfoViewModel::initWithRoomInfo(Room(7, "", -3, 50, ""));
    EXPECT_EQ(odd->name(), "");
    EXPECT_EQ(odd->countString(), "-3/50");
    auto none = RoomListInfoViewModel::initWithRoomInfo(nullptr);
    ASSERT_TRUE(none->roomInfo());
    EXPECT_EQ(none->countString(), "0/0");
    EXPECT_EQ(none->urlData(), "(editType:1,roomID:0)");
}

class Delegate : public RoomListCellDelegate {
public:
    bool join = true, share = true;
    int joins = 0, shares = 0;
    bool answersJoin() const override { return join; }
    bool answersShare() const override { return share; }
    void roomListCell_didClickedJoinMeetingButton(RoomListCell&, UIButton&) override { ++joins; }
    void roomListCell_didClickedShareButton(RoomListCell&, UIButton&) override { ++shares; }
};

class RoomListCellTest : public UITestHarness {
protected:
    void SetUp() override {
        // The cells' texts come from the app's tables, not their keys.
        ASSERT_EQ(Bundle::main().path(), ZM_APP_BUNDLE);
        zmtest::WarmUpTextOnce();
        m_threads = zmtest::TextWarmUpProbe::Count();
        m_version = PlatformInfo::shared().systemVersion();
        UITestHarness::SetUp();
        goldenFolder = ZM_ROOMLIST_GOLDEN_DIR;
    }
    void TearDown() override {
        window->setRootViewController(nullptr);
        runUntilIdle();
        PlatformInfo::shared().setSystemVersion(m_version);
        zmtest::SettleThreads(m_threads);
        UITestHarness::TearDown();
    }
    // The cell across a white screen, one row high (the room table's row for the cell), at its top.
    template <class Cell>
    std::shared_ptr<Cell> Shown(std::shared_ptr<Cell> cell, const std::shared_ptr<RoomListInfoViewModel>& item,
                                double height = Cell::kRowHeight) {
        auto screen = make<UIViewController>();
        screen->view()->setBackgroundColor(UIColor::whiteColor());
        cell->setFrame(CGRectMake(0, 0, screen->view()->bounds().size.width, height));
        cell->bindViewModel(item);
        screen->view()->addSubview(cell);
        show(screen);
        runUntilIdle();
        return cell;
    }

private:
    size_t m_threads = 0;
    std::string m_version;
};

TEST_F(RoomListCellTest, JoinableRoomCell) {
    auto item = RoomListInfoViewModel::initWithRoomInfo(Room(812, "Board room", 3, 50, "2"));
    auto cell = Shown(RoomListCell::makeFromStoryboard(), item);
    EXPECT_EQ(cell->reuseIdentifier(), "CanJoinIdentifier");
    EXPECT_EQ(cell->viewModel(), item);
    EXPECT_EQ(cell->roomNameLabel()->text(), "Board room");
    EXPECT_EQ(cell->userCountLabel()->text(), "3/50");
    EXPECT_EQ(cell->roomIDLabel()->text(), item->roomIDString());
    EXPECT_EQ(cell->roleLabel()->text(), item->roleString());
    EXPECT_EQ(cell->joinButton()->titleForState(UIControlState::Normal), Text("Join"));
    EXPECT_EQ(cell->detailLabel()->text(), Text("qvt_details"));
    expectPicture("room_cell_joinable", 0.01);

    // A reused cell shows the new item's texts.
    auto other = RoomListInfoViewModel::initWithRoomInfo(Room(9, "Lab", 0, 100, "0"));
    cell->bindViewModel(other);
    EXPECT_EQ(cell->roomNameLabel()->text(), "Lab");
    EXPECT_EQ(cell->userCountLabel()->text(), "0/100");
    EXPECT_EQ(cell->roleLabel()->text(), "");
    EXPECT_EQ(cell->viewModel(), other);
}

// In each row height a table gives the cells (room table 80 and 110, search results 86), every
// label and button lies inside the row and every label is at least its font's line high: no
// text is cut by the row's edge or its own frame.
TEST_F(RoomListCellTest, TextsAndButtonsFitTheirRow) {
    auto item = RoomListInfoViewModel::initWithRoomInfo(Room(812, "Board room", 3, 50, "2"));
    struct Case {
        bool managed;
        double height;
    } cases[] = {{false, 80}, {false, 86}, {true, 110}, {true, 86}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.managed ? "managed" : "joinable") << " row " << c.height);
        std::shared_ptr<RoomListCell> cell;
        if (c.managed)
            cell = Shown(RoomListCreateCell::makeFromStoryboard(), item, c.height);
        else
            cell = Shown(RoomListCell::makeFromStoryboard(), item, c.height);
        EXPECT_DOUBLE_EQ(cell->contentView()->bounds().size.height, c.height);
        int checked = 0;
        for (const UIViewRef& v : cell->contentView()->subviews()) {
            if (v->isHidden() || v->accessibilityIdentifier().empty()) continue;  // the outlets
            SCOPED_TRACE(v->accessibilityIdentifier());
            const CGRect f = v->frame();
            EXPECT_GE(f.origin.y, 0);
            EXPECT_LE(CGRectGetMaxY(f), c.height);
            EXPECT_LE(CGRectGetMaxX(f), cell->contentView()->bounds().size.width);
            if (auto* label = dynamic_cast<UILabel*>(v.get())) {
                EXPECT_GE(f.size.height, label->font().lineHeight());
            }
            ++checked;
        }
        EXPECT_EQ(checked, 6);  // four labels and two buttons shown
        cell->removeFromSuperview();
    }
}

// The managed room's cell: borders and overlap by system version, titles, highlighted looks.
TEST_F(RoomListCellTest, ManagedRoomCellBorders) {
    struct Case {
        const char* version;
        double width;
    } cases[] = {{"9.3", 1.0}, {"10.0", 0.5}, {"13.0", 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        PlatformInfo::shared().setSystemVersion(c.version);
        auto cell = RoomListCreateCell::makeFromStoryboard();
        EXPECT_EQ(cell->reuseIdentifier(), "MyCreateIdentifier");
        for (UIButton* b : {cell->editorButton(), cell->shareButton()}) {
            EXPECT_DOUBLE_EQ(b->layer()->borderWidth(), c.width);
            EXPECT_TRUE(b->imageForState(UIControlState::Highlighted));
        }
        ASSERT_TRUE(cell->middleSpaceConstraint());
        EXPECT_DOUBLE_EQ(cell->middleSpaceConstraint()->constant(), -c.width);
        EXPECT_EQ(cell->editorButton()->titleForState(UIControlState::Normal), Text("meeting_edit"));
        EXPECT_EQ(cell->shareButton()->titleForState(UIControlState::Normal), Text("meeting_share"));
    }
    // Laid out, the two buttons overlap by the line width.
    PlatformInfo::shared().setSystemVersion("9.3");
    auto cell = Shown(RoomListCreateCell::makeFromStoryboard(),
                      RoomListInfoViewModel::initWithRoomInfo(Room(5, "Design", 12, 30, "3")));
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(cell->editorButton()->frame()) - cell->shareButton()->frame().origin.x, 1.0);
}

TEST_F(RoomListCellTest, ManagedRoomCellPicture) {
    PlatformInfo::shared().setSystemVersion("13.0");
    Shown(RoomListCreateCell::makeFromStoryboard(),
          RoomListInfoViewModel::initWithRoomInfo(Room(5, "Design review", 12, 30, "3")));
    expectPicture("room_cell_managed", 0.01);
}

// The edit button runs the item's editor command with the item's input; the share and join
// buttons tell the delegate only what it answers.
TEST_F(RoomListCellTest, ButtonsReachTheirReceivers) {
    auto item = RoomListInfoViewModel::initWithRoomInfo(Room(5, "Design", 12, 30, "3"));
    std::vector<std::string> edited;
    item->setEditorMeetingCommand(std::make_shared<RoomListInfoViewModel::EditorCommand>([&](const std::string& t) {
        edited.push_back(t);
        return Signal<Unit>::empty();
    }));
    auto cell = Shown(RoomListCreateCell::makeFromStoryboard(), item);
    tap("editorButton");
    EXPECT_EQ(edited, std::vector<std::string>{"(editType:1,roomID:5)"});

    auto delegate = std::make_shared<Delegate>();
    cell->setDelegate(delegate);
    struct Case {
        bool join, share;
        int joins, shares;
    } cases[] = {{true, true, 1, 1}, {false, true, 0, 1}, {true, false, 1, 0}, {false, false, 0, 0}};
    for (const Case& c : cases) {
        delegate->join = c.join;
        delegate->share = c.share;
        delegate->joins = delegate->shares = 0;
        cell->onJoinMeetingButtonClicked(*cell->joinButton());
        tap("shareButton");
        EXPECT_EQ(delegate->joins, c.joins);
        EXPECT_EQ(delegate->shares, c.shares);
    }
    // A joinable cell's join button reaches the delegate; a delegate gone is not called.
    auto joinable = RoomListCell::makeFromStoryboard();
    joinable->setDelegate(delegate);
    delegate->join = true;
    delegate->joins = 0;
    joinable->joinButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(delegate->joins, 1);
    delegate.reset();
    joinable->joinButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
}

// A table hands out both prototypes under their identifiers.
TEST_F(RoomListCellTest, TablePrototypes) {
    auto table = make<UITableView>();
    RoomListCell::registerPrototypes(*table);
    auto joinable = std::dynamic_pointer_cast<RoomListCell>(table->dequeueReusableCellWithIdentifier("CanJoinIdentifier", NSIndexPath::forRow(0, 0)));
    auto managed = std::dynamic_pointer_cast<RoomListCreateCell>(table->dequeueReusableCellWithIdentifier("MyCreateIdentifier", NSIndexPath::forRow(1, 0)));
    ASSERT_TRUE(joinable);
    ASSERT_TRUE(managed);
    EXPECT_EQ(joinable->joinButton()->titleForState(UIControlState::Normal), Text("Join"));
    EXPECT_EQ(managed->editorButton()->titleForState(UIControlState::Normal), Text("meeting_edit"));
}

}  // namespace
