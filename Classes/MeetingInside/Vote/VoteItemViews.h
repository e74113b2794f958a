// The views of one question of the vote screen: the option button (check box, text, tap
// column), the option list that keeps single or multiple choice and the closed state, and the
// table row of the question. They compute no geometry: every rectangle comes from the
// question's VoteInfoItemFrame. A button writes its check state into its option's bLocalSel at
// once, so the records hold the answer across rebuilt rows.
//
// Accessibility identifiers (for the screen's tests and scripts): the row of question q (from
// 0) "voteItem<q>", its option button i "voteOption<q>.<i>", the option's text
// "voteOptionText<q>.<i>" and its tap column "voteOptionTap<q>.<i>".
//
// Main-thread-only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/Vote/VoteInfoItemFrame.h"
#include "Classes/records/VoteRecords.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

class VoteItemBtn : public zmplatform::UIView {
public:
    using Action = std::function<void(VoteItemBtn&)>;

    VoteItemBtn();

    const std::shared_ptr<VoteOptionObj>& option() const { return m_option; }
    // Shows the option: its check state from bLocalSel, its text (a space when empty).
    void setOption(std::shared_ptr<VoteOptionObj> option);
    bool isSelected() const { return m_selected; }
    // The state, the icon and the option's bLocalSel change together.
    void setSelected(bool selected);
    // The tap's receiver, held weakly: a tap once it is gone does nothing.
    void addTarget(const std::shared_ptr<void>& target, Action action);
    void didTapItem();

    zmplatform::UIImageView* iconView() const { return m_iconView.get(); }
    zmplatform::UILabel* contentLabel() const { return m_contentLabel.get(); }
    zmplatform::UIView* actionView() const { return m_actionView.get(); }
    // "check_on" or "check_off", the image the icon shows.
    const std::string& iconName() const { return m_iconName; }

private:
    std::shared_ptr<VoteOptionObj> m_option;
    bool m_selected = false;
    std::string m_iconName;
    std::shared_ptr<zmplatform::UIImageView> m_iconView;
    std::shared_ptr<zmplatform::UILabel> m_contentLabel;
    std::shared_ptr<zmplatform::UIView> m_actionView;
    std::weak_ptr<void> m_target;
    Action m_action;
};

class VoteItemOptionListView : public zmplatform::UIView {
public:
    bool isSingle() const { return m_single; }
    void setIsSingle(bool single) { m_single = single; }
    bool needStop() const { return m_needStop; }
    // Closed: the list takes no touches.
    void setNeedStop(bool stop);

    // The buttons, in option order; only ever grown.
    const std::vector<std::shared_ptr<VoteItemBtn>>& voteItemBtnArray() const { return m_buttons; }
    const VoteInfoItemFrame::OptionFrames& optionFrames() const { return m_optionFrames; }
    // Lays the buttons out, making those missing; buttons beyond the frames get zero rectangles.
    void setOptionFrames(const VoteInfoItemFrame::OptionFrames& frames);
    // A button's tap: single choice checks it alone (a checked one stays), multiple choice
    // toggles it.
    void didSelectItem(VoteItemBtn& button);

private:
    bool m_single = false;
    bool m_needStop = false;
    std::vector<std::shared_ptr<VoteItemBtn>> m_buttons;
    VoteInfoItemFrame::OptionFrames m_optionFrames;
};

class VoteItemCell : public zmplatform::UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "VoteItemCell";

    VoteItemCell(zmplatform::UITableViewCellStyle style, std::string reuseIdentifier);

    zmplatform::UILabel* numberLabel() const { return m_numberLabel.get(); }
    zmplatform::UILabel* titleLabel() const { return m_titleLabel.get(); }
    VoteItemOptionListView* listView() const { return m_listView.get(); }

    unsigned long number() const { return m_number; }
    // One-based, shown with two digits at least ("07").
    void setNumber(unsigned long n);
    const std::shared_ptr<VoteInfoItemFrame>& itemFrame() const { return m_itemFrame; }
    void setItemFrame(std::shared_ptr<VoteInfoItemFrame> frame);
    const std::shared_ptr<VoteItemObj>& voteItem() const { return m_voteItem; }
    // The question text; a multiple-choice question (type 2) shows its "(<voteMulti-Choice>)"
    // suffix grey. Type 1 is single choice, any other type multiple choice without a suffix.
    void setVoteItem(std::shared_ptr<VoteItemObj> item);
    bool needStopVote() const { return m_needStopVote; }
    void setNeedStopVote(bool stop);
    void layoutSubviews() override;

private:
    void applyIdentifiers();

    std::shared_ptr<zmplatform::UILabel> m_numberLabel, m_titleLabel;
    std::shared_ptr<VoteItemOptionListView> m_listView;
    std::shared_ptr<zmplatform::UIView> m_rule;
    std::shared_ptr<VoteItemObj> m_voteItem;
    std::shared_ptr<VoteInfoItemFrame> m_itemFrame;
    unsigned long m_number = 0;
    bool m_needStopVote = false;
};
