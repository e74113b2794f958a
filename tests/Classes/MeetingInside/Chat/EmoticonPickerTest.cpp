// The emoticon panel's grid: pages and content width by the number of emoticons, slot side,
// insets and spacings by the grid's height, the notched phone's margins, and a tap handing
// over whatever the slot holds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Classes/MeetingInside/Chat/EmoticonViewController.h"
#include "platform/shell/UITestHarness.h"
#include "tests/Classes/MeetingInside/Chat/EmoticonFiles.h"
#include "tests/support/TestSupport.h"

using namespace zmplatform;

namespace {

// The app's window is the harness's key window.
class WindowDelegate : public UIApplicationDelegate {
public:
    explicit WindowDelegate(std::weak_ptr<UIWindow> w) : m_window(std::move(w)) {}
    UIWindowRef window() const override { return m_window.lock(); }

private:
    std::weak_ptr<UIWindow> m_window;
};

class Picker : public UITestHarness {
protected:
    void SetUp() override {
        UITestHarness::SetUp();
        UIApplication::sharedApplication().setDelegate(std::make_shared<WindowDelegate>(window));
    }
    void TearDown() override {
        UIApplication::sharedApplication().setDelegate(nullptr);
        root.reset();
        runUntilIdle();
        EmoticonPackage::setBundlePath("");
        UITestHarness::TearDown();
    }
    // A panel of this frame in a window, over n emoticons.
    std::shared_ptr<EmoticonViewController> Panel(size_t n, CGRect frame, bool landscape = false) {
        chattest::WriteEmoticonSet(dir.path(), chattest::Numbered(n));
        root = make<UIViewController>();
        show(root);
        auto panel = EmoticonViewController::initWithCallBack([this](const Emoticon& e) {
            picked.push_back(e.isRemoveBtn ? "delete" : e.isEmoticon() ? e.serverStr : "filler");
        });
        panel->setIsLandscape(landscape);
        root->view()->addSubview(panel->view()->ref());
        panel->view()->setFrame(frame);
        runUntilIdle();
        return panel;
    }

    zmtest::TempDir dir;
    std::shared_ptr<UIViewController> root;
    std::vector<std::string> picked;
};

TEST_F(Picker, PagesAndContentWidth) {
    struct Case {
        size_t emoticons;
        long entries;
        double pages;
    };
    for (const Case& c : {Case{39, 40, 1}, Case{80, 120, 3}, Case{0, 40, 1}}) {
        SCOPED_TRACE(c.emoticons);
        auto panel = Panel(c.emoticons, {0, 0, 375, 250});
        UICollectionView& grid = *panel->emoticonView();
        EXPECT_EQ(c.entries, grid.numberOfItemsInSection(0));
        EXPECT_EQ(375 * c.pages, grid.contentSize().width);
        auto& layout = *panel->flowLayout();
        EXPECT_EQ(5, layout.row);
        EXPECT_EQ(8, layout.column);
        // The delete entry in the bottom-right slot; entry 40 at the top left of page two.
        const auto last = layout.layoutAttributesForItemAtIndexPath(NSIndexPath::forItem(39, 0))->frame;
        EXPECT_NEAR(375 - 16 - 40, last.origin.x, 0.01);
        EXPECT_NEAR(250 - 10 - 40, last.origin.y, 0.01);
        EXPECT_EQ(static_cast<size_t>(c.entries), layout.allAttributes().size());
        if (c.entries > 40) {
            const auto next = layout.layoutAttributesForItemAtIndexPath(NSIndexPath::forItem(40, 0))->frame;
            EXPECT_EQ((CGRect{375 + 16, 10, 40, 40}), next);
        }
        // A tap hands over the slot's entry, fillers included.
        for (long item : {0L, 39L, c.entries - 2}) panel->didSelectItemAtIndexPath(grid, NSIndexPath::forItem(item, 0));
        EXPECT_EQ(c.emoticons == 0 ? "filler" : "/:E1(A)", picked.at(0));
        EXPECT_EQ("delete", picked.at(1));
        EXPECT_EQ(c.emoticons == 39 ? "/:E39(AM)" : "filler", picked.at(2));
        picked.clear();
    }
}

TEST_F(Picker, SlotsShrinkAndSpreadWithTheGridHeight) {
    struct Case {
        double height;
        double side, top, lineSpacing;
    };
    for (const Case& c : {Case{150, 30, 0, 0}, Case{230, 40, 10, 2.5}, Case{250, 40, 10, 7.5}, Case{205, 40, 2.5, 0}}) {
        SCOPED_TRACE(c.height);
        auto panel = Panel(10, {0, 0, 375, c.height});
        auto& layout = *panel->flowLayout();
        EXPECT_NEAR(c.side, layout.kItemWidth, 1e-9);
        EXPECT_NEAR(c.top, layout.kTopInset, 1e-9);
        EXPECT_NEAR(c.lineSpacing, layout.lineSpacing(), 1e-9);
        EXPECT_NEAR((375 - 8 * c.side - 2 * layout.kLeftInset) / 7, layout.itemSpacing(), 1e-9);
        const auto bottom = layout.layoutAttributesForItemAtIndexPath(NSIndexPath::forItem(32, 0))->frame;
        EXPECT_LE(bottom.origin.y + bottom.size.height, c.height + 1e-9) << "the last row stays inside";
    }
}

class NotchedPicker : public Picker {
protected:
    Profile profile() const override { return Profile::of(UIDeviceProfile::notchPhone()); }
};

TEST_F(NotchedPicker, MarginsKeepClearOfTheNotchAndTheHomeIndicator) {
    const CGSize screen = UIScreen::mainScreen().bounds().size;
    auto portrait = Panel(41, {0, 0, screen.width, 274});
    EXPECT_EQ((CGRect{0, 0, screen.width, 254}), portrait->emoticonView()->frame());
    EXPECT_EQ(40, portrait->flowLayout()->row * portrait->flowLayout()->column);
    auto landscape = Panel(41, {0, 0, screen.height, 182}, true);
    EXPECT_EQ((CGRect{44, 0, screen.height - 88, 162}), landscape->emoticonView()->frame());
    EXPECT_EQ(3, landscape->flowLayout()->row);
    EXPECT_EQ(14, landscape->flowLayout()->column);
    EXPECT_EQ(42, landscape->emoticonView()->numberOfItemsInSection(0)) << "41 emoticons and the delete entry";
}

}  // namespace
