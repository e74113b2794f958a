#include "Classes/Utils/CustomUI/ZMNavigationTitleView.h"

#include <utility>

#include "platform/foundation/Object.h"

using namespace zmplatform;

std::shared_ptr<ZMNavigationTitleView> ZMNavigationTitleView::initWithTitles(const std::vector<std::string>& titles,
                                                                             const CGRect& frame, bool isShowLine,
                                                                             Handler handler) {
    auto view = make<ZMNavigationTitleView>(frame);
    view->m_block = std::move(handler);
    view->m_showLine = isShowLine;
    view->setupSubviews(titles);
    return view;
}

void ZMNavigationTitleView::setupSubviews(const std::vector<std::string>& titles) {
    const CGFloat W = frame().size.width, H = frame().size.height;
    const size_t n = titles.size();
    if (n == 1) {
        if (!titles[0].empty()) createTitleButton(titles[0], 0, CGRectMake((W - kSingleWidth) / 2, 0, kSingleWidth, H));
    } else if (n > 1) {
        const CGFloat g = (W - m_spacing * static_cast<CGFloat>(n - 1)) / static_cast<CGFloat>(n);
        for (size_t i = 0; i < n; ++i)
            if (!titles[i].empty())
                createTitleButton(titles[i], static_cast<long>(i), CGRectMake(static_cast<CGFloat>(i) * (g + m_spacing), 0, g, H));
    }
    if (m_buttons.empty()) return;
    m_selected = m_buttons.front().get();
    m_selected->setSelected(true);
    m_selected->titleLabel()->setFont(UIFont::boldSystemFontOfSize(m_selectedFontSize));
    if (m_showLine && !m_lines.empty()) {
        m_blackView = m_lines.front().get();
        m_blackView->setHidden(false);
    }
}

void ZMNavigationTitleView::createTitleButton(const std::string& title, long index, const CGRect& frame) {
    auto button = make<UIButton>(frame);
    button->setTag(static_cast<int>(index) + kButtonTagBase);
    button->titleLabel()->setFont(UIFont::boldSystemFontOfSize(m_normalFontSize));
    button->setTitleColor(m_normalColor, UIControlState::Normal);
    button->setTitleColor(m_selectedColor, UIControlState::Selected);
    button->setTitle(title);
    std::weak_ptr<ZMNavigationTitleView> weak = std::static_pointer_cast<ZMNavigationTitleView>(shared_from_this());
    button->addTarget(
        [weak](UIControl& sender) {
            if (auto self = weak.lock()) self->onTitleButtonClicked(static_cast<UIButton&>(sender));
        },
        UIControlEventTouchUpInside);
    addSubview(button);
    m_buttons.push_back(button);
    if (!m_showLine) return;
    const CGFloat centreX = frame.origin.x + frame.size.width / 2;
    const CGFloat bottom = frame.origin.y + frame.size.height;
    auto line = make<UIView>(CGRectMake(centreX - kLineWidth / 2, bottom - 5, kLineWidth, kLineHeight));
    line->setTag(static_cast<int>(index) + kLineTagBase);
    line->setBackgroundColor(UIColor::blackColor());
    line->setHidden(true);
    addSubview(line);
    m_lines.push_back(line);
}

void ZMNavigationTitleView::setButtonTitleColor(const UIColor& color, UIControlState state) {
    const bool selected = state == UIControlState::Selected;
    if (selected) m_selectedColor = color;
    else m_normalColor = color;
    for (const auto& b : m_buttons) b->setTitleColor(selected ? m_selectedColor : m_normalColor, state);
}

void ZMNavigationTitleView::updateTitles(const std::vector<std::string>& titles) {
    if (titles.size() == m_buttons.size()) return;
    for (const auto& b : m_buttons) b->removeFromSuperview();
    for (const auto& l : m_lines) l->removeFromSuperview();
    m_buttons.clear();
    m_lines.clear();
    m_selected = nullptr;
    m_blackView = nullptr;
    setupSubviews(titles);
}

void ZMNavigationTitleView::updateSelectedTitleView(long index) {
    if (index < 0 || static_cast<size_t>(index) >= m_buttons.size()) return;
    onTitleButtonClicked(*m_buttons[static_cast<size_t>(index)]);
}

void ZMNavigationTitleView::onTitleButtonClicked(UIButton& button) {
    if (&button == m_selected) return;
    UIButton* previous = m_selected;
    m_selected = &button;
    const CGFloat normal = m_normalFontSize, selected = m_selectedFontSize;
    UIView::animate(0.2, [previous, &button, normal, selected] {
        if (previous) {
            previous->setSelected(false);
            previous->titleLabel()->setFont(UIFont::boldSystemFontOfSize(normal));
        }
        button.setSelected(true);
        button.titleLabel()->setFont(UIFont::boldSystemFontOfSize(selected));
    });
    if (m_showLine)
        for (const auto& line : m_lines) line->setHidden(line->tag() != button.tag() + (kLineTagBase - kButtonTagBase));
    if (m_block) m_block(button.tag() - kButtonTagBase);
}
