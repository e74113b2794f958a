#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/Vote/VoteInfoItemFrame.h"
#include "platform/quartz/TextMeasurer.h"

using namespace zmplatform;

namespace {

// Characters 0.6 x the font size wide (9 points at size 15), lines of a chosen height at
// size 15 and 1.2 x the size otherwise; nothing kept between questions.
class LineHeightMeasurer : public FixedTextMeasurer {
public:
    explicit LineHeightMeasurer(double optionLine) : m_optionLine(optionLine) {}
    Metrics metrics(const UIFont& font) const override {
        Metrics m = FixedTextMeasurer::metrics(font);
        if (font.pointSize() == 15) m.lineHeight = m_optionLine;
        return m;
    }

protected:
    bool layoutsRepeat() const override { return false; }

private:
    double m_optionLine;
};

class VoteFrameTest : public ::testing::Test {
protected:
    void SetUp() override { use(std::make_shared<FixedTextMeasurer>()); }
    void TearDown() override {
        TextMeasurer::setShared(nullptr);
        TextMeasurer::forgetKeptLayouts();
    }
    static void use(std::shared_ptr<const TextMeasurer> m) {
        TextMeasurer::setShared(std::move(m));
        TextMeasurer::forgetKeptLayouts();
    }
    static std::shared_ptr<VoteItemObj> Question(const std::string& text, const std::vector<std::string>& options) {
        auto q = std::make_shared<VoteItemObj>();
        q->nType = 1;
        q->strContent = text;
        for (const auto& o : options) {
            auto opt = std::make_shared<VoteOptionObj>();
            opt->strText = o;
            q->lsOption.push_back(opt);
        }
        return q;
    }
};

void ExpectRect(const CGRect& r, double x, double y, double w, double h, const std::string& what) {
    EXPECT_DOUBLE_EQ(r.origin.x, x) << what;
    EXPECT_DOUBLE_EQ(r.origin.y, y) << what;
    EXPECT_DOUBLE_EQ(r.size.width, w) << what;
    EXPECT_DOUBLE_EQ(r.size.height, h) << what;
}

TEST_F(VoteFrameTest, QuestionWithoutOptionsPlacesNumberTitleAndAnEmptyList) {
    VoteInfoItemFrame frame;
    frame.setVoteItem(Question("Lunch?", {}));
    frame.resetFrameWithMaxWidth(375);
    const double h = 16 * 1.2;  // one line of the title
    ExpectRect(frame.numFrame, 20, 20, 30, 20, "number");
    ExpectRect(frame.titleFrame, 50, 20, 305, h, "title");
    ExpectRect(frame.listFrame, 0, h + 35, 375, 0, "list");
    EXPECT_DOUBLE_EQ(frame.maxHeight, h + 40);
    EXPECT_TRUE(frame.optionFrames().empty());
}

// Option rows are at least 28 high, else the text plus 10; each next row starts the text's
// height plus 12 lower, whatever the row's own height.
TEST_F(VoteFrameTest, OptionRowsFollowTheirMeasuredText) {
    struct Case {
        double lineHeight;
        size_t chars;  // 33 characters of 9 points fill a line of 305
        double text, row, advance;
    };
    const Case cases[] = {
        {17.9, 10, 17.9, 28, 29.9},
        {20, 40, 40, 50, 52},
        {28, 5, 28, 28, 40},   // exactly 28 is not above it
        {20, 70, 60, 70, 72},  // three lines
    };
    for (const Case& c : cases) {
        use(std::make_shared<LineHeightMeasurer>(c.lineHeight));
        VoteInfoItemFrame frame;
        frame.setVoteItem(Question("Q", {std::string(c.chars, 'x'), "y"}));
        frame.resetFrameWithMaxWidth(375);
        const std::string what = "line " + std::to_string(c.lineHeight) + ", " + std::to_string(c.chars) + " chars";
        ASSERT_EQ(frame.optionFrames().size(), 2u) << what;
        const VoteOptionFrame& first = *frame.optionFrames()[0];
        const VoteOptionFrame& second = *frame.optionFrames()[1];
        ExpectRect(first.optionFrame, 0, 0, 375, c.row, what + " row");
        ExpectRect(first.checkBoxFrame, 20, 5, 18, 18, what + " box");
        ExpectRect(first.contentFrame, 50, 5, 305, c.text, what + " text");
        ExpectRect(first.triggerFrame, 0, 0, 50, c.row, what + " tap column");
        EXPECT_NEAR(second.optionFrame.origin.y, c.advance, 1e-9) << what;
        const double title = 16 * 1.2;
        const double list = c.advance + c.lineHeight + 12;
        EXPECT_NEAR(frame.listFrame.size.height, list, 1e-9) << what;
        EXPECT_NEAR(frame.maxHeight, title + list + 40, 1e-9) << what;
        EXPECT_EQ(first.option, frame.voteItem->lsOption[0]) << what;
    }
}

TEST_F(VoteFrameTest, RecomputingForAnotherWidthRefillsTheSameArray) {
    VoteInfoItemFrame frame;
    frame.setVoteItem(Question("Q", {std::string(40, 'a'), "b", "c"}));
    const auto* array = &frame.optionFrames();
    frame.resetFrameWithMaxWidth(375);
    const double wide = frame.maxHeight;
    frame.resetFrameWithMaxWidth(200);  // 130 points of text: 40 characters take 3 lines
    EXPECT_EQ(&frame.optionFrames(), array);
    ASSERT_EQ(frame.optionFrames().size(), 3u);
    EXPECT_DOUBLE_EQ(frame.optionFrames()[0]->contentFrame.size.width, 130);
    EXPECT_DOUBLE_EQ(frame.optionFrames()[0]->contentFrame.size.height, 3 * 18);
    EXPECT_DOUBLE_EQ(frame.optionFrames()[2]->optionFrame.size.width, 200);
    EXPECT_GT(frame.maxHeight, wide);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(frame.optionFrames()[i]->option, frame.voteItem->lsOption[i]);
}

// A row narrower than its margins (before the table has its width) measures one line per
// paragraph and never fails; long texts still measure in full.
TEST_F(VoteFrameTest, NarrowOrMissingWidthsAndLongTextsMeasure) {
    for (double width : {69.0, 40.0, 0.0, -10.0}) {
        VoteInfoItemFrame frame;
        frame.setVoteItem(Question("Q", {"one two three", "line\nbreak"}));
        frame.resetFrameWithMaxWidth(width);
        ASSERT_EQ(frame.optionFrames().size(), 2u) << width;
        EXPECT_DOUBLE_EQ(frame.optionFrames()[0]->contentFrame.size.height, 18) << width;
        EXPECT_DOUBLE_EQ(frame.optionFrames()[1]->contentFrame.size.height, 36) << width;
        EXPECT_TRUE(std::isfinite(frame.maxHeight)) << width;
    }
    VoteInfoItemFrame longText;
    longText.setVoteItem(Question(std::string(10000, 'q'), {std::string(10000, 'o')}));
    longText.resetFrameWithMaxWidth(375);
    // 10,000 characters of 9.6 points in 305 (31 a line), 9 points for the option (33 a line).
    EXPECT_NEAR(longText.titleFrame.size.height, std::ceil(10000.0 / 31) * 19.2, 1e-6);
    EXPECT_NEAR(longText.optionFrames()[0]->contentFrame.size.height, std::ceil(10000.0 / 33) * 18, 1e-6);
}

TEST_F(VoteFrameTest, FrameWithoutQuestionIsTheEmptyTitlesRow) {
    VoteInfoItemFrame frame;
    frame.resetFrameWithMaxWidth(375);
    EXPECT_TRUE(frame.optionFrames().empty());
    EXPECT_DOUBLE_EQ(frame.listFrame.size.height, 0);
}

}  // namespace
