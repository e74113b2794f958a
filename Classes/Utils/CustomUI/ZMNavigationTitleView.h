// A row of selectable titles, like a segmented control made of text buttons: exactly one title
// is selected (its button selected, in the selected colour and font and, with underlines, with
// a short black line under it); choosing another one reports its index to the handler.
//
// Buttons share the width with `spacing` between them (a single title gets a 120-point button
// in the middle); a missing or empty title leaves its slot empty and the others keep their
// places and indices. Button tags are index + 666, underline tags index + 2020.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Controls.h"

class ZMNavigationTitleView : public zmplatform::UIView {
public:
    using Handler = std::function<void(int64_t index)>;
    static constexpr int kButtonTagBase = 666;
    static constexpr int kLineTagBase = 2020;

    static std::shared_ptr<ZMNavigationTitleView> initWithTitles(const std::vector<std::string>& titles,
                                                                 const zmplatform::CGRect& frame, bool isShowLine,
                                                                 Handler handler);

    // The colour of every title button in state (Selected, else the normal colour).
    void setButtonTitleColor(const zmplatform::UIColor& color, zmplatform::UIControlState state);
    // Rebuilds the buttons when the number of titles changed (first one selected, no handler).
    void updateTitles(const std::vector<std::string>& titles);
    // As a tap on the title at index; ignored outside the buttons.
    void updateSelectedTitleView(int64_t index);
    void onTitleButtonClicked(zmplatform::UIButton& button);

    const std::vector<std::shared_ptr<zmplatform::UIButton>>& titleButtons() const { return m_buttons; }
    const std::vector<std::shared_ptr<zmplatform::UIView>>& lineViews() const { return m_lines; }
    zmplatform::UIButton* selectedButton() const { return m_selected; }
    // The selected title's index (-1 without buttons).
    int64_t selectedIndex() const { return m_selected ? m_selected->tag() - kButtonTagBase : -1; }

    zmplatform::UIColor normalColor = zmplatform::UIColor::blackColor();
    zmplatform::UIColor selectedColor = zmplatform::UIColor::blackColor();
    double normalFontSize = 18;
    double selectedFontSize = 18;
    double spacing = 5;
    bool isShowLineView = false;

    explicit ZMNavigationTitleView(const zmplatform::CGRect& frame = zmplatform::CGRectZero) : UIView(frame) {}

private:
    void setupSubviews(const std::vector<std::string>& titles);
    void createTitleButton(const std::string& title, int index, const zmplatform::CGRect& frame);

    std::vector<std::shared_ptr<zmplatform::UIButton>> m_buttons;
    std::vector<std::shared_ptr<zmplatform::UIView>> m_lines;
    zmplatform::UIButton* m_selected = nullptr;
    Handler m_handler;
};
