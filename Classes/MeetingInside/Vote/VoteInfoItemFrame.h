// Rectangles computed in advance for one question row of the vote screen and for each of its
// option rows, so that a row's height is known before the row is built and the views only
// apply them.
//
// Question row of width W (points): the number at (20, 20) 30 x 20; texts wrap within
// T = W - 70 (a width of 0 or less measures as one line per paragraph, never failing); title at
// (50, 20, T, H) in the system font 16; options in font 15, each row max(h + 10, 28) high when
// its text measures h, each next row starting h + 12 lower; the list at (0, H + 35, W, y) where
// y is the list's summed advance; the row is H + y + 40 high.
//
// Main-thread-only, like the records it reads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes/records/VoteRecords.h"
#include "platform/quartz/Geometry.h"

class VoteOptionFrame {
public:
    std::shared_ptr<VoteOptionObj> option;
    zmplatform::CGRect optionFrame;    // the row, inside the option list
    zmplatform::CGRect checkBoxFrame;  // inside the row
    zmplatform::CGRect contentFrame;   // inside the row
    zmplatform::CGRect triggerFrame;   // the tap column, inside the row
};

class VoteInfoItemFrame {
public:
    using OptionFrames = std::vector<std::shared_ptr<VoteOptionFrame>>;

    std::shared_ptr<VoteItemObj> voteItem;
    zmplatform::CGRect numFrame;
    zmplatform::CGRect titleFrame;
    zmplatform::CGRect listFrame;
    double maxHeight = 0;

    // One per option, in option order; the same container for the record's whole life.
    OptionFrames& optionFrames() { return m_optionFrames; }
    const OptionFrames& optionFrames() const { return m_optionFrames; }

    void setVoteItem(std::shared_ptr<VoteItemObj> item) { voteItem = std::move(item); }
    // Recomputes every rectangle and the height for a row of the width; without a question
    // the row is the empty title's.
    void resetFrameWithMaxWidth(double width);
    // The height of the text wrapped (between any two characters) within the width.
    static double heightForStr(const std::string& text, double fontSize, double maxWidth);

private:
    OptionFrames m_optionFrames;
};
