#include "Classes/Utils/CustomUI/ZMNavigationTitleView.h"

using namespace zmplatform;

std::shared_ptr<ZMNavigationTitleView> ZMNavigationTitleView::initWithTitles(const std::vector<std::string>& titles,
                                                                             const CGRect& frame, bool isShowLine,
                                                                             Handler handler) {
    auto v = make<ZMNavigationTitleView>(frame);
    v->m_handler = std::move(handler);
    v->isShowLineView = isShowLine;
    v->setupSubviews(titles);
    return v;
}

void ZMNavigationTitleView::setupSubviews(const std::vector<std::string>& titles) {
    const CGFloat w = frame().size.width, h = frame().size.height;
    const size_t n = titles.size();
    if (n == 1) {
        if (!titles[0].empty()) createTitleButton(titles[0], 0, CGRectMake((w - 120) / 2, 0, 120, h));
    } else if (n > 1) {
        const CGFloat g = (w - spacing * (n - 1)) / n;
        for (size_t i = 0; i < n; ++i)
            if (!titles[i].empty()) createTitleButton(titles[i], static_cast<int>(i), CGRectMake(i * (g + spacing), 0, g, h));
    }
    if (m_buttons.empty()) return;
    m_selected = m_buttons.front().get();
    m_selected->setSelected(true);
    m_selected->titleLabel()->setFont(UIFont::boldSystemFontOfSize(selectedFontSize));
    if (isShowLineView && !m_lines.empty()) m_lines.front()->setHidden(false);
}

void ZMNavigationTitleView::createTitleButton(const std::string& title, int index, const CGRect& frame) {
    auto b = make<UIButton>(frame);
    b->setTag(index + kButtonTagBase);
    b->setAccessibilityIdentifier("titleButton" + std::to_string(index));
    b->titleLabel()->setFont(UIFont::boldSystemFontOfSize(normalFontSize));
    b->setTitleColor(normalColor, UIControlState::Normal);
    b->setTitleColor(selectedColor, UIControlState::Selected);
    b->setTitle(title);
    UIButton* raw = b.get();
    std::weak_ptr<ZMNavigationTitleView> weak = std::static_pointer_cast<ZMNavigationTitleView>(ref());
    b->addTarget([weak, raw](UIControl&) {
        if (auto s = weak.lock()) s->onTitleButtonClicked(*raw);
    }, UIControlEventTouchUpInside);
    addSubview(b);
    m_buttons.push_back(b);
    if (isShowLineView) {
        auto line = make<UIView>(CGRectMake(frame.origin.x + (frame.size.width - 36) / 2,
                                            frame.origin.y + frame.size.height - 5, 36, 2));
        line->setTag(index + kLineTagBase);
        line->setBackgroundColor(UIColor::blackColor());
        line->setHidden(true);
        addSubview(line);
        m_lines.push_back(line);
    }
}

void ZMNavigationTitleView::setButtonTitleColor(const UIColor& color, UIControlState state) {
    if (state == UIControlState::Selected) selectedColor = color;
    else normalColor = color;
    for (const auto& b : m_buttons) b->setTitleColor(color, state == UIControlState::Selected ? state : UIControlState::Normal);
}

void ZMNavigationTitleView::updateTitles(const std::vector<std::string>& titles) {
    if (titles.size() == m_buttons.size()) return;
    for (const auto& b : m_buttons) b->removeFromSuperview();
    for (const auto& l : m_lines) l->removeFromSuperview();
    m_buttons.clear();
    m_lines.clear();
    m_selected = nullptr;
    setupSubviews(titles);
}

void ZMNavigationTitleView::updateSelectedTitleView(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(m_buttons.size())) return;
    onTitleButtonClicked(*m_buttons[static_cast<size_t>(index)]);
}

void ZMNavigationTitleView::onTitleButtonClicked(UIButton& button) {
    if (&button == m_selected) return;
    UIButton* previous = m_selected;
    m_selected = &button;
    if (previous) {
        previous->setSelected(false);
        previous->titleLabel()->setFont(UIFont::boldSystemFontOfSize(normalFontSize));
    }
    button.setSelected(true);
    button.titleLabel()->setFont(UIFont::boldSystemFontOfSize(selectedFontSize));
    for (const auto& l : m_lines) l->setHidden(l->tag() != button.tag() + (kLineTagBase - kButtonTagBase));
    if (m_handler) {
        auto handler = m_handler;
        handler(button.tag() - kButtonTagBase);
    }
}
