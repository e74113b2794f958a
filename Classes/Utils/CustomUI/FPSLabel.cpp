#include "Classes/Utils/CustomUI/FPSLabel.h"

#include <cmath>
#include <cstdio>

#include "Classes/Utils/Tools/ZMWeakProxy.h"

using namespace zmplatform;

std::shared_ptr<FPSLabel> FPSLabel::labelWithFrame(const CGRect& frame) {
    auto label = make<FPSLabel>(Key{}, frame);
    auto proxy = ZMWeakProxy<FPSLabel>::proxyWithTarget(label);
    label->m_link = CADisplayLink::displayLinkWithCallback(
        [proxy](CADisplayLink& link) { proxy->call(&FPSLabel::tick, link); });
    label->m_link->addToMainLoop();
    return label;
}

FPSLabel::FPSLabel(Key, const CGRect& frame)
    : UILabel(frame.size.width == 0 && frame.size.height == 0 ? CGRect{frame.origin, kSize} : frame) {
    setTextAlignment(NSTextAlignment::Center);
    setUserInteractionEnabled(false);
    setBackgroundColor(UIColor::colorWithWhite(0, 0.7));
    setTextColor(UIColor::whiteColor());
    setFont(UIFont::fontWithName("Menlo", 14).value_or(UIFont::systemFontOfSize(14)));
}

FPSLabel::~FPSLabel() {
    if (m_link) m_link->invalidate();
}

void FPSLabel::tick(CADisplayLink& link) {
    if (m_lastTime == 0) {
        m_lastTime = link.timestamp();
        return;
    }
    ++m_count;
    const double delta = link.timestamp() - m_lastTime;
    if (delta < 1) return;
    m_lastTime = link.timestamp();
    const double fps = m_count / delta;
    m_count = 0;
    const double progress = fps / 60.0;
    setTextColor(UIColor::colorWithHSB(0.27 * (progress - 0.2), 1, 0.9, 1));
    char text[32];
    std::snprintf(text, sizeof text, "%d FPS", static_cast<int>(std::lround(fps)));
    setText(text);
}
