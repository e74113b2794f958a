// The pop-up sheets: reading their dictionaries, the button row's spacing and fonts, the
// phone's cards and the pad's panel, and what a tap on a button or on cancel does.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>

#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/CustomUI/PopSheetViewController.h"
#include "Classes/Utils/CustomUI/PopoverAnimation.h"
#include "tests/Classes/Utils/CustomUIFixture.h"

using namespace zmplatform;
using customuitest::CustomUIFixture;

namespace {

Value SheetItem(const char* img, const char* title, std::optional<Value> selected, std::optional<Value> canStop,
           const char* selector = nullptr) {
    Value::Dict d{{"imgName", img}, {"title", title}};
    if (selected) d["isSelected"] = *selected;
    if (canStop) d["isCanStop"] = *canStop;
    if (selector) d["selector"] = selector;
    return Value(d);
}

Value SheetContent(const char* header, Value::Array items) {
    return Value(Value::Dict{{"headerTitle", header}, {"dataSource", Value(std::move(items))}});
}

TEST(PopSheetModels, ItemFlagsAndImageNames) {
    struct Case {
        std::optional<Value> selected, canStop;
        bool isSelected, isCanStop;
        const char* image;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, true, "mic"},
        {Value("YES"), std::nullopt, true, true, "mic_focus"},
        {Value("NO"), Value("NO"), false, false, "mic_disable"},
        {Value("1"), Value("0"), true, false, "mic_focus_disable"},
        {Value(1), Value(1), true, true, "mic_focus"},
        {Value(true), Value(false), true, false, "mic_focus_disable"},
        {Value("true"), Value("  yes"), true, true, "mic_focus"},
        // Values without a boolean reading count as missing.
        {Value(Value::Array{Value(1)}), Value(Value::Dict{}), false, true, "mic"},
        {Value(), Value(), false, true, "mic"},
    };
    for (const Case& c : cases) {
        PopSheetItemModel item(SheetItem("mic", "Mute", c.selected, c.canStop, "muteAudio"));
        EXPECT_EQ(item.isSelected, c.isSelected) << c.image;
        EXPECT_EQ(item.isCanStop, c.isCanStop) << c.image;
        EXPECT_EQ(item.imageName(), c.image);
        EXPECT_EQ(item.title, "Mute");
        EXPECT_EQ(item.selector, "muteAudio");
    }
    // Wrong types and missing keys: no icon, no title, no action.
    PopSheetItemModel odd(Value(Value::Dict{{"imgName", 7}, {"title", Value::Array{}}, {"selector", true}}));
    EXPECT_EQ(odd.imageName(), "");
    EXPECT_EQ(odd.title, "");
    EXPECT_EQ(odd.selector, "");
}

TEST(PopSheetModels, SheetReadsItsItemsInOrderAndDefaultsTheRest) {
    PopoverSheetModel sheet(SheetContent("Audio", {SheetItem("a", "A", std::nullopt, std::nullopt), Value("not an item"),
                                            SheetItem("b", "B", std::nullopt, std::nullopt)}));
    EXPECT_EQ(sheet.headerTitle, "Audio");
    ASSERT_EQ(sheet.dataSource.size(), 2u);
    EXPECT_EQ(sheet.dataSource[0]->title, "A");
    EXPECT_EQ(sheet.dataSource[1]->title, "B");

    const Value odd[] = {Value(Value::Dict{}), Value(Value::Dict{{"dataSource", "x"}, {"headerTitle", 3}}), Value("x")};
    for (const Value& v : odd) {
        PopoverSheetModel empty(v);
        EXPECT_EQ(empty.headerTitle, "");
        EXPECT_TRUE(empty.dataSource.empty());
    }
}

// A controller the sheet's buttons act on.
class Acting : public UIViewController, public PopSheetActing {
public:
    Acting() {
        table.add("muteAudio", [](PopSheetActing& t, const Value&) { ++static_cast<Acting&>(t).muted; });
        table.add("stopVideo", [](PopSheetActing& t, const Value&) {
            auto& self = static_cast<Acting&>(t);
            ++self.stopped;
            self.presentingAtAction = self.presentedViewController() != nullptr;
        });
    }
    const SelectorTable<PopSheetActing>& popSheetActions() const override { return table; }
    SelectorTable<PopSheetActing> table;
    int muted = 0, stopped = 0;
    bool presentingAtAction = true;
};

class Sheets : public CustomUIFixture {
protected:
    void SetUp() override {
        CustomUIFixture::SetUp();
        if (HasFatalFailure()) return;
        for (const char* name : {"mic", "mic_focus", "cam_disable", "share"}) writeIcon(name, 0xFF4A90E2, 84, 84);
        writeIcon("popSheetBK_iPad", 0xFFDDE3EA, 800, 240);
        writeIcon("popSheetBK_iPad_Left", 0xFFD0D8E0, 820, 240);
        acting = make<Acting>();
        acting->view()->setBackgroundColor(UIColor::colorWithRGB24(0x20252B));
        root = acting;
        show(root);
    }
    void TearDown() override {
        sheet.reset();
        CustomUIFixture::TearDown();
    }
    // The sheet over the bottom of the screen, as the meeting screen shows it.
    void present(const Value& content, CGRect frame = CGRectMake(10, 667 - 209 - 10, 355, 209)) {
        sheet = make<PopSheetViewController>();
        sheet->setActionVC(acting);
        sheet->setModel(std::make_shared<PopoverSheetModel>(content));
        animation = std::make_shared<PopoverAnimation>();
        animation->setPresentedAnimationBlock([frame] { return frame; });
        animation->setCancel([this] { ++cancels; });
        sheet->setTransitioningDelegate(animation);
        sheet->setModalPresentationStyle(UIModalPresentationStyle::Custom);
        acting->presentViewController(sheet, true);
        advance(250);
    }
    PopSheetRowCell* row() const {
        UITableView* t = sheet->currentTableView();
        return t ? dynamic_cast<PopSheetRowCell*>(t->cellForRowAtIndexPath({0, 0})) : nullptr;
    }
    PopSheetViewItem* button(long i) const {
        PopSheetRowCell* r = row();
        return r && r->collectionView() ? dynamic_cast<PopSheetViewItem*>(r->collectionView()->cellForItemAtIndexPath({0, i}))
                                        : nullptr;
    }
    Value audioSheet() const {
        return SheetContent("Audio", {SheetItem("mic", "Mute", Value("YES"), std::nullopt, "muteAudio"),
                               SheetItem("cam", "Stop video", Value("0"), Value("NO"), "stopVideo"),
                               SheetItem("share", "Share", std::nullopt, std::nullopt, "shareNothing")});
    }

    std::shared_ptr<Acting> acting;
    std::shared_ptr<PopSheetViewController> sheet;
    std::shared_ptr<PopoverAnimation> animation;
    int cancels = 0;
};

TEST_F(Sheets, PhoneCardLaysOutHeaderButtonsAndCancel) {
    present(audioSheet());
    UITableView* t = sheet->currentTableView();
    ASSERT_EQ(t, sheet->tableView_iPhone());
    EXPECT_FALSE(t->isHidden());
    EXPECT_TRUE(sheet->tableView_iPad()->isHidden());
    EXPECT_TRUE(sheet->popoverBK()->isHidden());
    EXPECT_EQ(t->numberOfSections(), 2);
    EXPECT_EQ(t->rectForRowAtIndexPath({0, 0}).size.height, 103);
    EXPECT_EQ(t->rectForRowAtIndexPath({1, 0}).size.height, 54);
    EXPECT_EQ(t->rectForHeaderInSection(0).size.height, 38);
    ASSERT_NE(sheet->titleLabel(), nullptr);
    EXPECT_EQ(sheet->titleLabel()->text(), "Audio");
    EXPECT_EQ(sheet->titleLabel()->frame(), CGRectMake(0, 22, 355, 18));
    auto* cancel = dynamic_cast<PopSheetCancelCell*>(t->cellForRowAtIndexPath({1, 0}));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->cancelLabel()->text(), "Cancel");
    EXPECT_EQ(cancel->cancelLabel()->font(), UIFont::boldSystemFontOfSize(20));

    // The look of each button by its flags.
    struct Look {
        const char* title;
        bool icon;
        const char* colour;
    };
    const Look looks[] = {{"Mute", true, "9aa0a6"}, {"Stop video", true, "CDD0D2"}, {"Share", true, "9aa0a6"}};
    for (long i = 0; i < 3; ++i) {
        PopSheetViewItem* b = button(i);
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(b->titleLabel()->text(), looks[i].title);
        EXPECT_EQ(b->titleLabel()->textColor(), zmext::zm_rgbByHexString(looks[i].colour)) << i;
        EXPECT_EQ(b->imgView()->image() != nullptr, looks[i].icon) << i;
        EXPECT_EQ(b->imgView()->frame(), CGRectMake(11, 1, 42, 42));
    }
    expectPicture("custom_pop_sheet_phone", 0.01);
}

TEST_F(Sheets, ButtonsSpreadEvenlyAcrossThePhoneAndTheLandscapeWidth) {
    struct Case {
        int items;
        bool landscape;
        CGFloat gap;
    };
    // Phone portrait: 375 - 20; landscape: 667 - 20. Eight buttons do not fit a phone's width:
    // they sit side by side from its left edge and the row scrolls to the last.
    const Case cases[] = {{1, false, 145.5}, {3, false, (355 - 192) / 4.0}, {1, true, 291.5}, {0, false, 355}, {8, false, 0}};
    for (const Case& c : cases) {
        if (c.landscape) MeetingRoomService::shareInstance()->setIsLandscape(true);
        Value::Array items;
        for (int i = 0; i < c.items; ++i) items.push_back(SheetItem("mic", "Mic", std::nullopt, std::nullopt));
        present(SheetContent("Audio", items));
        EXPECT_DOUBLE_EQ(PopSheetRowCell::availableWidth(), c.landscape ? 647 : 355);
        ASSERT_NE(row(), nullptr) << c.items;
        ASSERT_NE(row()->collectionView(), nullptr) << c.items;
        auto* layout = dynamic_cast<UICollectionViewFlowLayout*>(row()->collectionView()->collectionViewLayout().get());
        ASSERT_NE(layout, nullptr);
        EXPECT_DOUBLE_EQ(layout->sectionInset().left, c.gap) << c.items;
        EXPECT_DOUBLE_EQ(layout->minimumLineSpacing(), c.gap) << c.items;
        if (c.items > 0) {
            ASSERT_NE(button(0), nullptr);
            EXPECT_DOUBLE_EQ(row()->collectionView()->layoutAttributesForItemAtIndexPath({0, 0})->frame.origin.x, c.gap);
            EXPECT_EQ(button(0)->frame().size, CGSizeMake(64, 65));
            EXPECT_DOUBLE_EQ(layout->collectionViewContentSize().width, c.items * 64 + (c.items + 1) * c.gap) << c.items;
        }
        acting->dismissViewController(false);
        runUntilIdle();
        MeetingRoomService::destroy();
    }
}

TEST_F(Sheets, TitleFontBySizeOfTheRowAndLanguage) {
    const char* saved = getenv("ZM_PREFERRED_LANGUAGES");
    const std::string keep = saved ? saved : "";
    struct Case {
        int items;
        const char* language;
        double size;
    };
    const Case cases[] = {{4, "en-GB", 11}, {3, "en-GB", 12}, {4, "zh-Hans-CN", 12}, {5, "de", 11}};
    for (const Case& c : cases) {
        setenv("ZM_PREFERRED_LANGUAGES", c.language, 1);
        Value::Array items;
        for (int i = 0; i < c.items; ++i) items.push_back(SheetItem("mic", "Mic", std::nullopt, std::nullopt));
        present(SheetContent("Audio", items));
        for (long i = 0; i < c.items; ++i) {
            ASSERT_NE(button(i), nullptr);
            EXPECT_DOUBLE_EQ(button(i)->titleLabel()->font().pointSize(), c.size) << c.items << " " << c.language;
        }
        acting->dismissViewController(false);
        runUntilIdle();
    }
    if (saved)
        setenv("ZM_PREFERRED_LANGUAGES", keep.c_str(), 1);
    else
        unsetenv("ZM_PREFERRED_LANGUAGES");
}

TEST_F(Sheets, ADisabledLookButtonClosesTheSheetThenActs) {
    present(audioSheet());
    tap(centreOf(*button(1)));
    EXPECT_EQ(acting->stopped, 0);  // not before the sheet has gone
    tap(centreOf(*button(0)));      // while it closes: nothing more runs
    advance(150);
    EXPECT_EQ(acting->stopped, 1);
    EXPECT_FALSE(acting->presentingAtAction);
    EXPECT_EQ(acting->presentedViewController(), nullptr);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(acting->muted, 0);
}

TEST_F(Sheets, AButtonTheActingControllerCannotRunLeavesTheSheetOpen) {
    Value::Array items{SheetItem("share", "Share", std::nullopt, std::nullopt, "shareNothing"),
                       SheetItem("share", "None", std::nullopt, std::nullopt)};
    present(SheetContent("Share", items));
    tap(centreOf(*button(0)));
    tap(centreOf(*button(1)));
    advance(300);
    EXPECT_EQ(acting->presentedViewController(), sheet.get());
    EXPECT_EQ(cancels, 0);

    // An acting controller that is gone: the same.
    sheet->setActionVC(nullptr);
    sheet->reloadTableViewWithModel(std::make_shared<PopoverSheetModel>(audioSheet()));
    runUntilIdle();
    tap(centreOf(*button(0)));
    advance(300);
    EXPECT_EQ(acting->presentedViewController(), sheet.get());
    EXPECT_EQ(acting->muted, 0);
}

TEST_F(Sheets, CancelCloses) {
    present(audioSheet());
    UITableView* t = sheet->currentTableView();
    tap(centreOf(*t->cellForRowAtIndexPath({1, 0})));
    advance(150);
    EXPECT_EQ(acting->presentedViewController(), nullptr);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(acting->muted + acting->stopped, 0);
}

TEST_F(Sheets, EmptyContentShowsHeaderAndCancel) {
    present(SheetContent("Nothing to share", {}));
    UITableView* t = sheet->currentTableView();
    EXPECT_EQ(sheet->titleLabel()->text(), "Nothing to share");
    EXPECT_EQ(row()->collectionView()->numberOfItemsInSection(0), 0);
    ASSERT_NE(t->cellForRowAtIndexPath({1, 0}), nullptr);

    present(Value(Value::Dict{}));  // another sheet cannot be presented over it
    EXPECT_EQ(acting->presentedViewController() != nullptr, true);
}

TEST_F(Sheets, RefreshShowsTheNewModelOnScreen) {
    present(audioSheet());
    sheet->reloadTableViewWithModel(std::make_shared<PopoverSheetModel>(
        SheetContent("Video", {SheetItem("cam", "Start video", std::nullopt, std::nullopt, "stopVideo")})));
    runUntilIdle();
    EXPECT_EQ(sheet->titleLabel()->text(), "Video");
    ASSERT_NE(button(0), nullptr);
    EXPECT_EQ(button(0)->titleLabel()->text(), "Start video");
    EXPECT_EQ(button(1), nullptr);
}

TEST_F(Sheets, PadDirectionDoesNothingOnAPhone) {
    present(audioSheet());
    sheet->setIpadPopoverDirectionType(0);
    EXPECT_EQ(sheet->popoverBK()->image(), nullptr);
    EXPECT_TRUE(sheet->popoverBK()->isHidden());
}

class PadSheets : public Sheets {
protected:
    Profile profile() const override { return Profile::of(UIDeviceProfile::pad()); }
};

TEST_F(PadSheets, PanelOverTheBackgroundWithItsArrow) {
    present(audioSheet(), CGRectMake(184, 700, 400, 120));
    UITableView* t = sheet->currentTableView();
    ASSERT_EQ(t, sheet->tableView_iPad());
    EXPECT_FALSE(t->isHidden());
    EXPECT_TRUE(sheet->tableView_iPhone()->isHidden());
    EXPECT_FALSE(sheet->popoverBK()->isHidden());
    EXPECT_EQ(t->numberOfSections(), 1);
    EXPECT_EQ(t->rectForRowAtIndexPath({0, 0}).size.height, 65);
    EXPECT_EQ(t->rectForHeaderInSection(0).size.height, 50);
    EXPECT_EQ(sheet->titleLabel()->frame(), CGRectMake(0, 12, 400, 18));
    EXPECT_DOUBLE_EQ(PopSheetRowCell::availableWidth(), 358);
    EXPECT_DOUBLE_EQ(row()->collectionView()->layoutAttributesForItemAtIndexPath({0, 0})->frame.origin.x, (358 - 192) / 4.0);

    ASSERT_NE(sheet->popoverBK()->image(), nullptr);
    EXPECT_EQ(sheet->popoverBK()->image()->size().width, 400);  // "popSheetBK_iPad"
    sheet->setIpadPopoverDirectionType(0);
    EXPECT_EQ(sheet->popoverBK()->image()->size().width, 410);  // "popSheetBK_iPad_Left"
    sheet->setIpadPopoverDirectionType(2);
    EXPECT_EQ(sheet->popoverBK()->image()->size().width, 400);
    expectPicture("custom_pop_sheet_pad", 0.01);

    // Taps on the rows themselves do nothing; the buttons act.
    tap(CGPoint{384, 705});
    advance(200);
    EXPECT_EQ(acting->presentedViewController(), sheet.get());
    tap(centreOf(*button(0)));
    advance(150);
    EXPECT_EQ(acting->muted, 1);
}

}  // namespace
