// What the standard views draw where a person looks: table separators and pinned section
// headers, text-field borders, and the caret, the selection and the marked text of an input
// being edited.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/Presenter.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIViewController.h"

namespace {

using namespace zmplatform;

class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    long numberOfSections(UITableView&) override { return 2; }
    long numberOfRowsInSection(UITableView&, long) override { return 10; }
    UITableViewCellRef cellForRowAtIndexPath(UITableView& t, NSIndexPath p) override {
        UITableViewCellRef cell = t.dequeueReusableCellWithIdentifier("row", p);
        cell->textLabel()->setText("Row " + std::to_string(p.section) + "." + std::to_string(p.row));
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(UITableView&, long s) override {
        return "Section " + std::to_string(s);
    }
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, long) override { return 28; }
};

class Drawing : public UITestHarness {
protected:
    void SetUp() override {
        UITestHarness::SetUp();
        goldenFolder = ZM_SHELL_GOLDEN_DIR;
        screen = make<UIViewController>();
        show(screen);
    }
    void TearDown() override {
        screen.reset();
        UITestHarness::TearDown();
    }
    // The picture's pixel at a point (the screen's scale is 2).
    static uint32_t At(const Bitmap& b, CGPoint p) { return b.at(int(p.x * 2), int(p.y * 2)); }
    static bool Tinted(uint32_t px) {  // the default tint (0x007AFF), alone or blended over white
        const int r = int((px >> 16) & 0xFF), g = int((px >> 8) & 0xFF), b = int(px & 0xFF);
        return b > 0xF0 && r < 0xE0 && g > r && r + 0x10 < b;
    }
    // The x of the leftmost and rightmost tinted pixels in a row of points y, from x0 to x1.
    static std::optional<std::pair<double, double>> TintSpan(const Bitmap& b, double y, double x0, double x1) {
        std::optional<std::pair<double, double>> span;
        for (int x = int(x0 * 2); x < int(x1 * 2); ++x) {
            if (!Tinted(b.at(x, int(y * 2)))) continue;
            if (!span) span = std::make_pair(x / 2.0, x / 2.0);
            span->second = x / 2.0;
        }
        return span;
    }
    std::shared_ptr<UIViewController> screen;
};

// Rows end in a hairline inset by the separator inset; in the plain style a section's header
// stays at the top while its rows scroll under it, until its section's end pushes it up; the
// grouped style lets headers scroll away.
TEST_F(Drawing, TableSeparatorsAndPinnedSectionHeaders) {
    const struct {
        UITableViewStyle style;
        CGFloat offset;
        std::optional<CGFloat> header0, header1;  // in content coordinates; nullopt: not shown
    } cases[] = {
        {UITableViewStyle::Plain, 0, 0, std::nullopt},
        {UITableViewStyle::Plain, 100, 100, 468},
        {UITableViewStyle::Plain, 450, 440, 468},   // pushed up by the end of its section
        {UITableViewStyle::Plain, 600, std::nullopt, 600},
        {UITableViewStyle::Grouped, 0, 0, std::nullopt},
        {UITableViewStyle::Grouped, 100, std::nullopt, 485},  // after section 0's footer
    };
    auto rows = std::make_shared<Rows>();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.style == UITableViewStyle::Plain ? "plain" : "grouped") + " at " +
                     std::to_string(int(c.offset)));
        auto table = make<UITableView>(CGRectMake(0, 0, 375, 400), c.style);
        table->setAccessibilityIdentifier("table");
        table->registerClass<UITableViewCell>("row");
        table->setDataSource(rows);
        table->setDelegate(rows);
        screen->view()->addSubview(table);
        runUntilIdle();
        table->setContentOffset({0, c.offset});
        runUntilIdle();
        UIView* h0 = table->headerViewForSection(0);
        UIView* h1 = table->headerViewForSection(1);
        EXPECT_EQ(h0 ? std::optional<CGFloat>(h0->frame().origin.y) : std::nullopt, c.header0);
        EXPECT_EQ(h1 ? std::optional<CGFloat>(h1->frame().origin.y) : std::nullopt, c.header1);
        // A pinned header covers the rows under it, in hit testing too.
        if (c.style == UITableViewStyle::Plain && c.header0 && c.offset > 0 && *c.header0 == c.offset) {
            EXPECT_EQ(table->hitTest(table->convertPointFromView({200, 10}, nullptr), nullptr)->superview(), h0);
        }
        if (c.style == UITableViewStyle::Plain && c.offset == 100) {
            expectPicture("table_pinned_header", 0.002);
            // The separator of row 0.3 (ending at 28 + 4 * 44 = 204 in the content, 104 on the
            // screen): drawn from the inset on, the cell's white before it.
            const Bitmap picture = RenderWindow(*window);
            const uint32_t line = At(picture, {200, 103.75});
            EXPECT_NE(line, 0xFFFFFFFFu);
            EXPECT_EQ(At(picture, {5, 103.75}), 0xFFFFFFFFu);
            EXPECT_EQ(At(picture, {200, 100}), 0xFFFFFFFFu);
            table->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
            runUntilIdle();
            EXPECT_EQ(At(RenderWindow(*window), {200, 103.75}), 0xFFFFFFFFu);
        }
        table->removeFromSuperview();
        runUntilIdle();
    }
}

// Borders of every style; while a field edits, the caret stands after the text typed, a
// selection is a tinted band under its characters, composing text is underlined; a field
// that does not edit shows none of them.
TEST_F(Drawing, TextFieldBordersCaretSelectionAndMarkedText) {
    const UITextBorderStyle styles[] = {UITextBorderStyle::None, UITextBorderStyle::Line, UITextBorderStyle::Bezel,
                                        UITextBorderStyle::RoundedRect};
    std::vector<std::shared_ptr<UITextField>> fields;
    for (size_t i = 0; i < 4; ++i) {
        auto f = make<UITextField>(CGRectMake(20, 40 + 50 * CGFloat(i), 300, 34));
        f->setBorderStyle(styles[i]);
        f->setAccessibilityIdentifier("field" + std::to_string(i));
        f->setText("Text");
        screen->view()->addSubview(f);
        fields.push_back(f);
    }
    auto& field = *fields[3];
    field.setText("");
    const double y = 40 + 150 + 17;  // the middle of the rounded field
    runUntilIdle();
    EXPECT_FALSE(TintSpan(RenderWindow(*window), y, 20, 320)) << "a caret in a field that does not edit";

    tap("field3");
    ASSERT_TRUE(field.isEditing());
    const auto emptyCaret = TintSpan(RenderWindow(*window), y, 20, 320);
    ASSERT_TRUE(emptyCaret);
    EXPECT_LT(emptyCaret->first, 30);  // at the start of the text rectangle
    type("Da");
    const auto shortCaret = TintSpan(RenderWindow(*window), y, 20, 320);
    type("ve");
    runUntilIdle();
    expectPicture("text_fields_editing", 0.002);
    const auto caret = TintSpan(RenderWindow(*window), y, 20, 320);
    ASSERT_TRUE(shortCaret && caret);
    EXPECT_GT(shortCaret->first, emptyCaret->first + 10);
    EXPECT_GT(caret->first, shortCaret->first + 10);  // it follows the typing
    EXPECT_LE(caret->second - caret->first, 2.0);     // a bar, not a band

    // A selection of "av": a band wider than the caret, and no caret.
    field.setSelectedRange({1, 2});
    runUntilIdle();
    const auto band = TintSpan(RenderWindow(*window), y, 20, 320);
    ASSERT_TRUE(band);
    EXPECT_GT(band->first, emptyCaret->first + 3);
    EXPECT_GT(band->second - band->first, 10);
    EXPECT_LT(band->second, caret->first);

    // Composing text at the end: underlined, the rest not.
    field.setSelectedRange({4, 0});
    field.setMarkedText("ka", {2, 0});
    runUntilIdle();
    const Bitmap marked = RenderWindow(*window);
    // The lowest dark pixel of a column: a line under the marked "ka" reaches below the
    // baseline, where the plain "D" (no descender either) has nothing.
    const auto lowestDark = [&](double x) {
        int lowest = -1;
        for (int py = int((y - 14) * 2); py < int((y + 14) * 2); ++py) {
            if ((marked.at(int(x * 2), py) & 0xFF) < 0x60) lowest = py;
        }
        return lowest;
    };
    const int underMarked = lowestDark(caret->first + 4), underPlain = lowestDark(emptyCaret->first + 3);
    ASSERT_GT(underPlain, 0);
    EXPECT_GT(underMarked, underPlain + 2);
    expectPicture("text_field_marked", 0.002);
    field.unmarkText();
    field.resignFirstResponder();
    runUntilIdle();
    EXPECT_FALSE(TintSpan(RenderWindow(*window), y, 20, 320)) << "the caret stayed after editing ended";
}

// In a text view the caret goes to the line it is on.
TEST_F(Drawing, TextViewCaretFollowsItsLine) {
    auto view = make<UITextView>(CGRectMake(20, 40, 300, 200));
    view->setAccessibilityIdentifier("notes");
    view->setFont(UIFont::systemFontOfSize(17));
    view->setText("one\ntwo");
    screen->view()->addSubview(view);
    runUntilIdle();
    ASSERT_TRUE(view->becomeFirstResponder());
    const auto caretRows = [&] {
        // The rows (points) where the column band at the caret's place holds tint.
        const Bitmap b = RenderWindow(*window);
        std::vector<double> rows;
        for (int py = 40 * 2; py < 240 * 2; ++py) {
            for (int px = 20 * 2; px < 320 * 2; ++px) {
                if (Tinted(b.at(px, py))) {
                    rows.push_back(py / 2.0);
                    break;
                }
            }
        }
        return rows;
    };
    view->setSelectedRange({7, 0});  // after "two"
    runUntilIdle();
    const auto second = caretRows();
    view->setSelectedRange({2, 0});  // inside "one"
    runUntilIdle();
    const auto first = caretRows();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_GE(second.front(), first.back());      // a line further down
    EXPECT_GT(second.back(), first.back() + 10);
    EXPECT_LT(first.front(), 40 + 8 + 25);    // on the first line, below the inset
}

}  // namespace
