// A list of address rows, each with a delete button, telling its delegate which row was
// chosen or deleted. A deleted row that has rows after it goes once those rows slid up by one
// row (32 points) over 0.3 s; the last row goes at once. The rows are numbered again as the
// delete is told (a row going has no number, so a second tap on it does nothing; the rows
// after it answer by their new numbers, as the delegate's list holds them).
//
// Rows are set with setAddresses (32 points high, stacked from the top, numbered and wired);
// setExpanding opens the menu to show them all (keeping the frame it had) and closes it back.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/Controls.h"

class VKDropDownMenu;

class VKDropDownMenuDelegate {
public:
    virtual ~VKDropDownMenuDelegate() = default;
    virtual void didSelectItemAtIndex(VKDropDownMenu& menu, unsigned long index) {}
    // Before the row is removed.
    virtual void didDeleteItemAtIndex(VKDropDownMenu& menu, unsigned long index) {}
};

class VKDropDownItem : public zmplatform::UIControl {
public:
    static constexpr int kUnnumberedTag = 9999;
    explicit VKDropDownItem(const zmplatform::CGRect& frame = zmplatform::CGRectZero);

    long index = -1;
    std::optional<zmplatform::UIColor> bkColor;
    std::optional<std::string> addressStr;

    zmplatform::UILabel& addressLabel();
    zmplatform::UIButton& deleteBtn();
    bool hasDeleteBtn() const { return m_deleteBtn != nullptr; }
    // Shows addressStr and bkColor.
    void refresh();
    void layoutSubviews() override;

private:
    std::shared_ptr<zmplatform::UILabel> m_addressLabel;
    std::shared_ptr<zmplatform::UIButton> m_deleteBtn;
};

class VKDropDownMenu : public zmplatform::UIControl {
public:
    static constexpr zmplatform::CGFloat kRowHeight = 32;
    static constexpr double kSlideDuration = 0.3;

    explicit VKDropDownMenu(const zmplatform::CGRect& frame = zmplatform::CGRectZero);

    std::optional<zmplatform::CGRect> oldFrame;
    std::optional<zmplatform::CGSize> itemSize;
    bool isExpanding = false;
    std::vector<std::shared_ptr<VKDropDownItem>> dropDownItems;
    std::shared_ptr<VKDropDownMenuDelegate> delegate;

    // Replaces the rows: one per address, as wide as the menu, numbered and wired.
    void setAddresses(const std::vector<std::string>& addresses);
    void setExpanding(bool open);

    void onClickedItem(VKDropDownItem& item);
    void onClickedItemDeleteBtn(zmplatform::UIButton& button);

private:
    void Renumber();

    std::vector<std::shared_ptr<VKDropDownItem>> m_going;  // deleted rows whose slide is under way
};
