// The contact options sheet: no sheet without options, the strip's width by the number of
// options and paging beyond three, one call of the delegate for a choice, closing without one,
// the empty status slot and the title cut to two lines.
#include "Classes/MeetingFront/Contacts/View/ContactSheetView.h"
#include "tests/Classes/MeetingFront/Contacts/ContactsScreenFixture.h"

namespace contacts_test {
namespace {

using namespace zmplatform;

class Chooser : public ContactSheetViewDelegate {
public:
    void didSelectItemWithType(int64_t flag) override { chosen.push_back(flag); }
    std::vector<int64_t> chosen;
};

std::vector<ContactSheetModel> Options(size_t n) {
    std::vector<ContactSheetModel> options;
    for (size_t i = 0; i < n; ++i)
        options.emplace_back("option" + std::to_string(i), "callbtn_call", static_cast<int64_t>(i));
    return options;
}

class Sheet : public ContactsScreen {
protected:
    void SetUp() override {
        ContactsScreen::SetUp();
        show(make<UIViewController>());
    }
    std::shared_ptr<ContactSheetView> Open(size_t options, const std::string& title = "Alice",
                                           UIImageRef icon = UIImage::imageNamed("state_online")) {
        auto sheet = ContactSheetView::showWithTitle(title, icon, Options(options), chooser);
        advance(2000);
        return sheet;
    }
    bool OnWindow(const std::shared_ptr<ContactSheetView>& sheet) const { return sheet && sheet->superview() == window.get(); }

    std::shared_ptr<Chooser> chooser = std::make_shared<Chooser>();
};

TEST_F(Sheet, SizesItsStripByTheNumberOfOptions) {
    EXPECT_EQ(ContactSheetView::showWithTitle("Alice", nullptr, {}, chooser), nullptr);
    EXPECT_EQ(window->viewWithAccessibilityIdentifier("contactSheetView"), nullptr);
    struct Case {
        size_t options;
        CGFloat width;
        bool pages;
    } cases[] = {{1, 65, false}, {2, 180, false}, {3, 295, false}, {5, 295, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.options) + " options");
        auto sheet = Open(c.options);
        ASSERT_TRUE(OnWindow(sheet));
        UICollectionView& strip = *sheet->collectionView();
        EXPECT_DOUBLE_EQ(strip.frame().size.width, c.width);
        EXPECT_DOUBLE_EQ(strip.frame().origin.x + c.width / 2, sheet->titleLab()->superview()->bounds().size.width / 2);
        EXPECT_EQ(strip.contentSize().width > strip.frame().size.width, c.pages);
        EXPECT_TRUE(strip.isPagingEnabled());
        // The sheet rests with its bottom on the screen's.
        EXPECT_DOUBLE_EQ(sheet->sheetView()->frame().origin.y, 667 - ContactSheetView::kSheetHeight);
        TapView(*sheet->cancelBtn());
        advance(3000);
    }
    EXPECT_TRUE(chooser->chosen.empty());
}

TEST_F(Sheet, AChoiceTellsTheDelegateOnceThenTheSheetLeaves) {
    auto sheet = Open(3);
    UIView* option = sheet->viewWithAccessibilityIdentifier("contactSheetOption_1");
    ASSERT_NE(option, nullptr);
    const CGPoint at = CentreOf(*option);
    tap(at);
    runUntilIdle();
    EXPECT_EQ(chooser->chosen, std::vector<int64_t>{1});
    // A second tap while it slides out is not a second choice.
    tap(at);
    runUntilIdle();
    EXPECT_EQ(chooser->chosen, std::vector<int64_t>{1});
    EXPECT_NE(sheet->layer()->animationForKey("opacityAnimation"), nullptr);
    advance(3000);
    EXPECT_FALSE(OnWindow(sheet));
}

TEST_F(Sheet, CancelTheDimmedAreaAndTheCardCloseWithoutAChoice) {
    struct Case {
        const char* where;
        std::function<CGPoint(ContactSheetView&)> point;
    } cases[] = {
        {"Cancel", [](ContactSheetView& s) { return CentreOf(*s.cancelBtn()); }},
        {"dimmed area", [](ContactSheetView&) { return CGPoint{187, 100}; }},
        {"card beside the title", [](ContactSheetView& s) {
             const CGRect card = s.titleLab()->superview()->frame();
             return s.sheetView()->convertPointToView({card.origin.x + 10, card.origin.y + 10}, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        auto sheet = Open(2);
        tap(c.point(*sheet));
        runUntilIdle();
        advance(3000);
        EXPECT_FALSE(OnWindow(sheet));
    }
    EXPECT_TRUE(chooser->chosen.empty());
}

TEST_F(Sheet, LeavesTheStatusSlotEmptyWithoutAnIconAndCutsTheTitleToTwoLines) {
    auto sheet = Open(1, "short", nullptr);
    EXPECT_EQ(sheet->icon()->image(), nullptr);
    EXPECT_DOUBLE_EQ(sheet->icon()->frame().size.width, 9);
    const CGFloat oneLine = sheet->titleLab()->frame().size.height;
    TapView(*sheet->cancelBtn());
    advance(3000);

    for (const std::string& title : {std::string(300, 'w'), std::string(5000, 'x')}) {
        auto longer = Open(1, title);
        const CGRect f = longer->titleLab()->frame();
        EXPECT_EQ(longer->titleLab()->numberOfLines(), 2);
        EXPECT_GT(f.size.height, oneLine * 1.5);
        EXPECT_LT(f.size.height, oneLine * 2.5);
        EXPECT_LE(f.size.width, 375 - 16 - 70);
        // The strip still sits below the title.
        EXPECT_GE(longer->collectionView()->frame().origin.y, f.origin.y + f.size.height);
        TapView(*longer->cancelBtn());
        advance(3000);
    }
}

TEST_F(Sheet, LooksAsDrawnWithThreeOptions) {
    std::vector<ContactSheetModel> options = {{"call", "callbtn_call", 2}, {"collect", "callbtn_collection_cancel", 0},
                                              {"view", "callbtn_view", 3}};
    auto sheet = ContactSheetView::showWithTitle("Alice", UIImage::imageNamed("state_online"), options, chooser);
    advance(3000);
    expectPicture("sheet_three_options", 0.002);
    TapView(*sheet->cancelBtn());
    advance(3000);
}

}  // namespace
}  // namespace contacts_test
