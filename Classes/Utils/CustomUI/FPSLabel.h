// A frame-rate meter: a small black label that shows "<n> FPS" once a second, counted from
// the display's refreshes, its text coloured from red (12 or fewer) to green (60).
//
// The display link calls the label through a weak proxy, so the label goes when its owners
// let go; the link is invalidated then. Made with labelWithFrame.
//
// Main-thread-only.
#pragma once

#include <memory>

#include "platform/quartz/Animation.h"
#include "platform/uikit/Controls.h"

class FPSLabel : public zmplatform::UILabel {
    struct Key {};

public:
    static constexpr zmplatform::CGSize kSize{55, 20};

    // A zero-size frame becomes 55 x 20. The meter runs from here on the main loop.
    static std::shared_ptr<FPSLabel> labelWithFrame(const zmplatform::CGRect& frame);
    FPSLabel(Key, const zmplatform::CGRect& frame);
    ~FPSLabel() override;

    zmplatform::CGSize sizeThatFits(zmplatform::CGSize) const override { return kSize; }
    // One refresh of the display.
    void tick(zmplatform::CADisplayLink& link);

    const std::shared_ptr<zmplatform::CADisplayLink>& link() const { return m_link; }

private:
    std::shared_ptr<zmplatform::CADisplayLink> m_link;
    unsigned long m_count = 0;
    double m_lastTime = 0;
};
