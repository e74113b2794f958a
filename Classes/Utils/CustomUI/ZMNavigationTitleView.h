// A row of selectable titles for a navigation bar, like a segmented control of text buttons:
// exactly one is selected (the selected colour and font, and, when underlines are shown, a
// short black line under it); choosing another reports its index to the handler.
//
// Buttons carry the tag index + 666, underlines index + 2020 (so a button's underline has its
// tag + 1354). A missing or empty title leaves its slot empty; the others keep their positions
// and indices. One title: a button 120 wide in the middle; n titles: n equal slots with
// `spacing` between them.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Controls.h"
#include "platform/uikit/UIView.h"

class ZMNavigationTitleView : public zmplatform::UIView {
public:
    using Handler = std::function<void(long index)>;
    static constexpr int kButtonTagBase = 666;
    static constexpr int kLineTagBase = 2020;
    static constexpr zmplatform::CGFloat kSingleWidth = 120;
    static constexpr zmplatform::CGFloat kLineWidth = 36;
    static constexpr zmplatform::CGFloat kLineHeight = 2;

    static std::shared_ptr<ZMNavigationTitleView> initWithTitles(const std::vector<std::string>& titles,
                                                                 const zmplatform::CGRect& frame, bool isShowLine,
                                                                 Handler handler);
    explicit ZMNavigationTitleView(const zmplatform::CGRect& frame = zmplatform::CGRectZero) : UIView(frame) {}

    void setButtonTitleColor(const zmplatform::UIColor& color, zmplatform::UIControlState state);
    // Rebuilds the buttons when the number of titles changed (the first selected, no handler
    // call); the same number changes nothing, not even the texts.
    void updateTitles(const std::vector<std::string>& titles);
    // Selects the button at that position as a tap would; an index out of range is ignored.
    void updateSelectedTitleView(long index);
    void onTitleButtonClicked(zmplatform::UIButton& button);

    const std::vector<std::shared_ptr<zmplatform::UIButton>>& titleButtons() const { return m_buttons; }
    const std::vector<std::shared_ptr<zmplatform::UIView>>& lineViews() const { return m_lines; }
    zmplatform::UIButton* selectedButton() const { return m_selected; }
    // The selected title's index (-1 without buttons).
    long selectedIndex() const { return m_selected ? m_selected->tag() - kButtonTagBase : -1; }
    zmplatform::UIView* blackView() const { return m_blackView; }
    const zmplatform::UIColor& normalColor() const { return m_normalColor; }
    const zmplatform::UIColor& selectedColor() const { return m_selectedColor; }
    zmplatform::CGFloat normalFontSize() const { return m_normalFontSize; }
    void setNormalFontSize(zmplatform::CGFloat size) { m_normalFontSize = size; }
    zmplatform::CGFloat selectedFontSize() const { return m_selectedFontSize; }
    void setSelectedFontSize(zmplatform::CGFloat size) { m_selectedFontSize = size; }
    zmplatform::CGFloat spacing() const { return m_spacing; }
    void setSpacing(zmplatform::CGFloat spacing) { m_spacing = spacing; }
    bool isShowLineView() const { return m_showLine; }
    const Handler& block() const { return m_block; }
    void setBlock(Handler handler) { m_block = std::move(handler); }

private:
    void setupSubviews(const std::vector<std::string>& titles);
    void createTitleButton(const std::string& title, long index, const zmplatform::CGRect& frame);

    std::vector<std::shared_ptr<zmplatform::UIButton>> m_buttons;
    std::vector<std::shared_ptr<zmplatform::UIView>> m_lines;
    zmplatform::UIButton* m_selected = nullptr;
    zmplatform::UIView* m_blackView = nullptr;
    zmplatform::UIColor m_normalColor = zmplatform::UIColor::blackColor();
    zmplatform::UIColor m_selectedColor = zmplatform::UIColor::blackColor();
    zmplatform::CGFloat m_normalFontSize = 18;
    zmplatform::CGFloat m_selectedFontSize = 18;
    zmplatform::CGFloat m_spacing = 5;
    bool m_showLine = false;
    Handler m_block;
};
