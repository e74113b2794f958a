#include "Classes/MeetingInside/Vote/VoteInfoItemFrame.h"

#include <limits>

#include "platform/quartz/TextMeasurer.h"

using namespace zmplatform;

double VoteInfoItemFrame::heightForStr(const std::string& text, double fontSize, double maxWidth) {
    TextStyle style;
    style.font = UIFont::systemFontOfSize(fontSize);
    style.lineBreakMode = NSLineBreakMode::CharWrapping;
    style.numberOfLines = 0;
    // A box without width (a row narrower than its margins) lays each paragraph on one line.
    const CGFloat width = maxWidth > 0 ? maxWidth : kUnlimited;
    const CGSize box{width, std::numeric_limits<float>::max()};
    TextAttributes attributes;
    attributes.font = style.font;
    NSAttributedString attributed(text, attributes);
    return TextMeasurer::shared()->sizeOf(attributed, box, style).height;
}

void VoteInfoItemFrame::resetFrameWithMaxWidth(double width) {
    numFrame = CGRectMake(20, 20, 30, 20);
    const double textWidth = width - 20 - 20 - 30;
    const double titleHeight = heightForStr(voteItem ? voteItem->strContent : std::string(), 16, textWidth);
    titleFrame = CGRectMake(50, 20, textWidth, titleHeight);
    maxHeight = titleHeight + 20;

    m_optionFrames.clear();
    double y = 0;
    if (voteItem) {
        for (const auto& option : voteItem->lsOption) {
            auto frame = std::make_shared<VoteOptionFrame>();
            frame->option = option;
            frame->checkBoxFrame = CGRectMake(20, 5, 18, 18);
            const double h = heightForStr(option ? option->strText : std::string(), 15, textWidth);
            frame->contentFrame = CGRectMake(50, 5, textWidth, h);
            const double rowHeight = h > 28 ? h + 10 : 28;
            frame->optionFrame = CGRectMake(0, y, width, rowHeight);
            frame->triggerFrame = CGRectMake(0, 0, 50, rowHeight);
            m_optionFrames.push_back(std::move(frame));
            y += h + 12;
        }
    }
    listFrame = CGRectMake(0, maxHeight + 20 - 5, width, y);
    maxHeight = y + 20 + maxHeight;
}
