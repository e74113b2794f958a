// The address menu's rows: chosen and deleted rows reach the delegate, a middle row's gap
// closes with a slide, the last row goes at once.
#include <gtest/gtest.h>

#include "Classes/Utils/CustomUI/VKDropDownMenu.h"
#include "platform/shell/UITestHarness.h"

namespace {

using namespace zmplatform;

class Heard : public VKDropDownMenuDelegate {
public:
    std::vector<std::string> events;
    void didSelectItemAtIndex(VKDropDownMenu&, unsigned long i) override { events.push_back("select " + std::to_string(i)); }
    void didDeleteItemAtIndex(VKDropDownMenu& menu, unsigned long i) override {
        events.push_back("delete " + std::to_string(i) + " of " + std::to_string(menu.dropDownItems.size()));
    }
};

class DropDownMenu : public UITestHarness {
protected:
    void SetUp() override {
        UITestHarness::SetUp();
        menu = make<VKDropDownMenu>(CGRect{{10, 100}, {300, 32}});
        window->addSubview(menu);
        menu->setAddresses({"a.example.test", "b.example.test", "c.example.test"});
        menu->setExpanding(true);
        runUntilIdle();
    }
    void TearDown() override {
        menu->removeFromSuperview();
        menu.reset();
        UITestHarness::TearDown();
    }
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (auto& item : menu->dropDownItems)
            rows.push_back(item->addressStr.value_or("") + " #" + std::to_string(item->index) + " tag " +
                           std::to_string(item->deleteBtn().tag()) + " y " + std::to_string(static_cast<int>(item->frame().origin.y)));
        return rows;
    }
    std::shared_ptr<VKDropDownMenu> menu;
};

TEST_F(DropDownMenu, RowsAreStackedNumberedAndOpenTheMenu) {
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.example.test #0 tag 0 y 0", "b.example.test #1 tag 1 y 32",
                                                "c.example.test #2 tag 2 y 64"}));
    EXPECT_EQ(menu->frame().size.height, 96);
    EXPECT_EQ(menu->oldFrame->size.height, 32);
    auto heard = std::make_shared<Heard>();
    menu->delegate = heard;
    menu->dropDownItems[2]->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(heard->events, std::vector<std::string>{"select 2"});
    menu->setExpanding(false);
    EXPECT_EQ(menu->frame().size.height, 32);
}

TEST_F(DropDownMenu, AMiddleRowSlidesTheRestUpThenGoes) {
    auto heard = std::make_shared<Heard>();
    menu->delegate = heard;
    auto middle = menu->dropDownItems[1];
    middle->deleteBtn().sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(heard->events, std::vector<std::string>{"delete 1 of 3"});  // told before the row goes
    // The last row has moved up one row; the deleted one stays until the slide ends.
    EXPECT_EQ(menu->dropDownItems.size(), 3u);
    EXPECT_EQ(menu->dropDownItems[2]->frame().origin.y, 32);
    advance(299);
    EXPECT_EQ(menu->dropDownItems.size(), 3u);
    advance(1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.example.test #0 tag 0 y 0", "c.example.test #1 tag 1 y 32"}));
    EXPECT_EQ(middle->superview(), nullptr);
}

// Taps during a slide: the row going is not deleted twice, and a row that slides up is told to
// the delegate by its number after the deletion, which is the delegate's own list by then.
TEST_F(DropDownMenu, DeletesDuringASlideTellTheDelegateEachRowOnceByItsNewNumber) {
    menu->setAddresses({"a", "b", "c", "d"});
    auto heard = std::make_shared<Heard>();
    menu->delegate = heard;
    auto b = menu->dropDownItems[1], c = menu->dropDownItems[2];
    b->deleteBtn().sendActionsForControlEvents(UIControlEventTouchUpInside);
    advance(100);
    b->deleteBtn().sendActionsForControlEvents(UIControlEventTouchUpInside);
    c->deleteBtn().sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(heard->events, (std::vector<std::string>{"delete 1 of 4", "delete 1 of 4"}));
    advance(300);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a #0 tag 0 y 0", "d #1 tag 1 y 32"}));
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_EQ(c->superview(), nullptr);
}

TEST_F(DropDownMenu, TheLastRowGoesAtOnceAndAMenuWithoutDelegateStillDeletes) {
    menu->dropDownItems[2]->deleteBtn().sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.example.test #0 tag 0 y 0", "b.example.test #1 tag 1 y 32"}));
    menu->dropDownItems[0]->deleteBtn().sendActionsForControlEvents(UIControlEventTouchUpInside);
    advance(300);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"b.example.test #0 tag 0 y 0"}));
}

}  // namespace
