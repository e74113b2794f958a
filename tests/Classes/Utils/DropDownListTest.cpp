// The drop-down list under a text field: its height by the number of rows, deleting rows with
// renumbering, closing by selection or by the last deletion, and bad anchors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/Utils/CustomUI/ZMDropDownList.h"
#include "platform/shell/InputInjector.h"
#include "platform/uikit/TextInput.h"
#include "tests/Classes/Utils/CustomUIFixture.h"

using namespace zmplatform;
using customuitest::CustomUIFixture;

namespace {

class DropDownList : public CustomUIFixture {
protected:
    void SetUp() override {
        CustomUIFixture::SetUp();
        if (HasFatalFailure()) return;
        writeIcon("deleteServer", 0xFFE04040, 40, 40);
        anchor = make<UITextField>(CGRectMake(20, 100, 300, 40));
        root->view()->addSubview(anchor);
        runUntilIdle();
    }
    std::shared_ptr<ZMDropDownList> open(std::vector<std::string> titles, bool withSelect = true, bool withDelete = true) {
        ZMDropDownList::Handle select, remove;
        if (withSelect) select = [this](long i) { selected.push_back(i); };
        if (withDelete) remove = [this](long i) { deleted.push_back(i); };
        auto list = ZMDropDownList::addDropDownListTo(anchor.get(), titles, select, remove);
        advance(400);  // opened and reloaded
        return list;
    }
    ZMDropDownListCell* cell(ZMDropDownList& list, long row) {
        return dynamic_cast<ZMDropDownListCell*>(list.tableView()->cellForRowAtIndexPath({0, row}));
    }
    void tapDelete(ZMDropDownList& list, long row) {
        ZMDropDownListCell* c = cell(list, row);
        ASSERT_NE(c, nullptr);
        tap(centreOf(*c->deleteBtn()));
    }
    void tapRow(ZMDropDownList& list, long row) {
        ZMDropDownListCell* c = cell(list, row);
        ASSERT_NE(c, nullptr);
        tap(centreOf(*c->titleLab()));
    }

    std::shared_ptr<UITextField> anchor;
    std::vector<long> selected, deleted;
};

TEST_F(DropDownList, HeightFollowsTheRowsUpToFiveRows) {
    struct Case {
        size_t rows;
        CGFloat height;
        bool scrolls;
    };
    const Case cases[] = {{1, 36, false}, {3, 108, false}, {5, 180, false}, {10, 180, true}};
    for (const Case& c : cases) {
        std::vector<std::string> titles;
        for (size_t i = 0; i < c.rows; ++i) titles.push_back("10.0.0." + std::to_string(i + 1));
        auto list = open(titles);
        UITableView* t = list->tableView();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->superview(), root->view());
        EXPECT_EQ(t->frame(), CGRectMake(20, 140, 300, c.height)) << c.rows;
        EXPECT_EQ(t->contentSize().height > t->frame().size.height, c.scrolls) << c.rows;
        EXPECT_TRUE(list->isShow());
        list->dismiss();
        advance(400);
        EXPECT_EQ(t->superview(), nullptr);
    }
}

TEST_F(DropDownList, DeletingARowReportsItShrinksAndRenumbers) {
    auto list = open({"alpha", "beta", "gamma"});
    tapDelete(*list, 1);
    advance(400);
    EXPECT_EQ(deleted, std::vector<long>{1});
    EXPECT_EQ(list->titles(), (std::vector<std::string>{"alpha", "gamma"}));
    EXPECT_EQ(list->tableView()->frame().size.height, 72);
    EXPECT_TRUE(list->isShow());
    for (long row : {0L, 1L}) {
        ASSERT_NE(cell(*list, row), nullptr);
        EXPECT_EQ(cell(*list, row)->deleteBtn()->tag(), row);
    }
    EXPECT_EQ(cell(*list, 1)->titleLab()->text(), "gamma");
    EXPECT_TRUE(selected.empty());

    // The renumbered last row deletes as row 1.
    tapDelete(*list, 1);
    advance(400);
    EXPECT_EQ(deleted, (std::vector<long>{1, 1}));
    EXPECT_EQ(list->titles(), std::vector<std::string>{"alpha"});
}

TEST_F(DropDownList, DeletingTheOnlyRowReportsZeroAndCloses) {
    auto list = open({"only"});
    UITableView* t = list->tableView();
    tapDelete(*list, 0);
    EXPECT_EQ(deleted, std::vector<long>{0});
    EXPECT_FALSE(list->isShow());
    EXPECT_NE(t->layer()->animationForKey(ZMDropDownList::kDismissOpacityKey), nullptr);
    advance(400);
    EXPECT_EQ(t->superview(), nullptr);
}

TEST_F(DropDownList, SelectionReportsAndClosesWithOrWithoutCallback) {
    auto list = open({"a", "b", "c"});
    tapRow(*list, 2);
    EXPECT_EQ(selected, std::vector<long>{2});
    EXPECT_FALSE(list->isShow());

    auto silent = open({"a", "b"}, /*withSelect=*/false);
    std::weak_ptr<UIView> t = silent->tableView()->ref();
    tapRow(*silent, 0);
    EXPECT_FALSE(silent->isShow());
    EXPECT_EQ(selected, std::vector<long>{2});
    // The caller drops the list at once: the table still leaves its superview when the
    // collapse ends, and nothing keeps it then.
    silent.reset();
    advance(400);
    EXPECT_TRUE(t.expired());
}

TEST_F(DropDownList, WithoutDeleteCallbackADeleteTapChangesNothing) {
    auto list = open({"a", "b"}, true, /*withDelete=*/false);
    tapDelete(*list, 0);
    advance(400);
    EXPECT_EQ(list->titles().size(), 2u);
    EXPECT_TRUE(list->isShow());
    EXPECT_EQ(list->tableView()->frame().size.height, 72);
}

TEST_F(DropDownList, AnchorWithoutSuperviewShowsNothing) {
    auto loose = make<UITextField>(CGRectMake(0, 0, 100, 30));
    auto list = ZMDropDownList::addDropDownListTo(loose.get(), {"a"}, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isShow());
    EXPECT_EQ(list->tableView(), nullptr);
    EXPECT_TRUE(customuitest::ConsoleHas("drop-down list needs an anchor"));
    list->refreshBounds();
    list->dismiss();
    auto none = ZMDropDownList::addDropDownListTo(nullptr, {"a"}, nullptr, nullptr);
    EXPECT_FALSE(none->isShow());
    advance(400);
    EXPECT_EQ(root->view()->subviews().size(), 1u);  // only the anchor
}

TEST_F(DropDownList, DismissResizeAndShowOfAClosedListDoNothing) {
    auto list = open({"a", "b", "c"});
    UITableView* t = list->tableView();
    list->dismiss();
    list->dismiss();
    list->refreshBounds();
    list->show();  // while it fades: it does not open again
    EXPECT_FALSE(list->isShow());
    advance(400);
    EXPECT_EQ(t->superview(), nullptr);
    EXPECT_EQ(t->frame().size.height, 0);
    list->show();  // once it has gone: neither
    EXPECT_FALSE(list->isShow());
    EXPECT_EQ(t->superview(), nullptr);
}

TEST_F(DropDownList, Picture) {
    auto list = open({"meeting.example.com", "10.20.30.40:8443", "backup.example.org"});
    expectPicture("custom_drop_down_list", 0.01);
}

}  // namespace
