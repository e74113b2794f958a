// The navigation title view: the slots titles get, selection by tap and by index, the
// underlines, and rebuilding for other titles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/Utils/CustomUI/ZMNavigationTitleView.h"
#include "tests/Classes/Utils/CustomUIFixture.h"

using namespace zmplatform;
using customuitest::CustomUIFixture;

namespace {

class NavigationTitleViewTest : public CustomUIFixture {
protected:
    std::shared_ptr<ZMNavigationTitleView> Make(const std::vector<std::string>& titles, CGFloat width, bool lines = false) {
        auto view = ZMNavigationTitleView::initWithTitles(titles, CGRectMake(0, 100, width, 40), lines,
                                                          [this](long i) { reported.push_back(i); });
        root->view()->addSubview(view);
        runUntilIdle();
        return view;
    }
    void Tap(ZMNavigationTitleView& view, long index) {
        UIView* b = view.viewWithTag(static_cast<int>(index) + ZMNavigationTitleView::kButtonTagBase);
        ASSERT_NE(b, nullptr);
        tap(centreOf(*b));
        advance(300);
    }
    std::vector<long> reported;
};

TEST_F(NavigationTitleViewTest, TitlesGetTheirSlots) {
    struct Case {
        std::vector<std::string> titles;
        CGFloat width;
        std::vector<int> tags;
        std::vector<CGRect> frames;
    } cases[] = {
        {{"A", "B"}, 240, {666, 667}, {CGRectMake(0, 0, 117.5, 40), CGRectMake(122.5, 0, 117.5, 40)}},
        {{"A"}, 300, {666}, {CGRectMake(90, 0, 120, 40)}},
        {{"A", "", "C"}, 310, {666, 668}, {CGRectMake(0, 0, 100, 40), CGRectMake(210, 0, 100, 40)}},
        {{""}, 300, {}, {}},
        {{}, 300, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.titles.size()) + " titles in " + std::to_string(c.width));
        auto view = Make(c.titles, c.width);
        ASSERT_EQ(view->titleButtons().size(), c.tags.size());
        for (size_t i = 0; i < c.tags.size(); ++i) {
            EXPECT_EQ(view->titleButtons()[i]->tag(), c.tags[i]);
            const CGRect f = view->titleButtons()[i]->frame();
            EXPECT_DOUBLE_EQ(f.origin.x, c.frames[i].origin.x);
            EXPECT_DOUBLE_EQ(f.size.width, c.frames[i].size.width);
            EXPECT_DOUBLE_EQ(f.size.height, c.frames[i].size.height);
        }
        if (c.tags.empty()) EXPECT_EQ(view->selectedButton(), nullptr);
        else EXPECT_EQ(view->selectedButton(), view->titleButtons()[0].get());
        view->removeFromSuperview();
    }
}

TEST_F(NavigationTitleViewTest, TappingSelectsAndReportsTheTitlesIndex) {
    auto view = Make({"A", "", "C"}, 310);
    Tap(*view, 0);  // already selected: nothing
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(view->titleButtons()[0]->isSelected());
    Tap(*view, 2);
    EXPECT_EQ(reported, std::vector<long>({2}));
    EXPECT_FALSE(view->titleButtons()[0]->isSelected());
    EXPECT_TRUE(view->titleButtons()[1]->isSelected());
    EXPECT_EQ(view->selectedButton(), view->titleButtons()[1].get());
    Tap(*view, 2);
    EXPECT_EQ(reported, std::vector<long>({2}));
}

TEST_F(NavigationTitleViewTest, SelectingByPositionIgnoresIndicesOutOfRange) {
    auto view = Make({"A", "B"}, 240);
    for (long bad : {5L, 2L, -1L}) view->updateSelectedTitleView(bad);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(view->selectedButton(), view->titleButtons()[0].get());
    view->updateSelectedTitleView(1);
    EXPECT_EQ(reported, std::vector<long>({1}));
    EXPECT_EQ(view->selectedButton(), view->titleButtons()[1].get());
}

TEST_F(NavigationTitleViewTest, SelectedFontAndColours) {
    auto view = Make({"A", "B"}, 240);
    view->setSelectedFontSize(20);
    view->setButtonTitleColor(UIColor(1, 0, 0, 1), UIControlState::Selected);
    view->setButtonTitleColor(UIColor(0, 0, 1, 1), UIControlState::Normal);
    view->updateSelectedTitleView(1);
    const auto& b = view->titleButtons();
    EXPECT_DOUBLE_EQ(b[1]->titleLabel()->font().pointSize(), 20);
    EXPECT_DOUBLE_EQ(b[0]->titleLabel()->font().pointSize(), 18);
    EXPECT_EQ(b[1]->titleColorForState(UIControlState::Selected), UIColor(1, 0, 0, 1));
    EXPECT_EQ(b[0]->titleColorForState(UIControlState::Normal), UIColor(0, 0, 1, 1));
}

TEST_F(NavigationTitleViewTest, UnderlinesFollowTheSelection) {
    auto view = Make({"A", "B", "C"}, 310, true);
    ASSERT_EQ(view->lineViews().size(), 3u);
    const CGRect first = view->lineViews()[0]->frame();
    const CGRect button = view->titleButtons()[0]->frame();
    EXPECT_DOUBLE_EQ(first.size.width, 36);
    EXPECT_DOUBLE_EQ(first.size.height, 2);
    EXPECT_DOUBLE_EQ(first.origin.x + 18, button.origin.x + button.size.width / 2);
    EXPECT_DOUBLE_EQ(first.origin.y, button.origin.y + button.size.height - 5);
    EXPECT_EQ(view->blackView(), view->lineViews()[0].get());
    auto shown = [&] {
        std::vector<int> tags;
        for (const auto& l : view->lineViews())
            if (!l->isHidden()) tags.push_back(l->tag());
        return tags;
    };
    EXPECT_EQ(shown(), std::vector<int>({2020}));
    Tap(*view, 2);
    EXPECT_EQ(shown(), std::vector<int>({2022}));
    // Other titles of the same number change nothing, not even the texts.
    view->updateTitles({"X", "Y", "Z"});
    EXPECT_EQ(view->titleButtons()[0]->titleForState(UIControlState::Normal), "A");
    EXPECT_EQ(shown(), std::vector<int>({2022}));
    // Another number rebuilds: the first selected, only its underline shown, no report.
    reported.clear();
    view->updateTitles({"X", "Y"});
    ASSERT_EQ(view->titleButtons().size(), 2u);
    EXPECT_EQ(view->titleButtons()[0]->titleForState(UIControlState::Normal), "X");
    EXPECT_EQ(view->selectedButton(), view->titleButtons()[0].get());
    EXPECT_EQ(shown(), std::vector<int>({2020}));
    EXPECT_EQ(view->subviews().size(), 4u);
    EXPECT_TRUE(reported.empty());
}

}  // namespace
