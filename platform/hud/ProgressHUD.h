// A progress overlay laid over a container view: a rounded box (the bezel) in its middle holding
// a spinning indicator (indeterminate mode) and/or a label. It covers the container; in
// indeterminate mode it takes the touches over the container, in text mode touches pass
// through to the views below. Showing fades it in (animated) or shows it at once; hiding fades
// it out and, with removeFromSuperViewOnHide, takes it out of the container. hideAfterDelay
// runs on the main queue's timers (the drivable clock); a later show cancels it.
//
// Views for tests: the box is "hudBezel", the label "hudLabel", the indicator "hudIndicator".
//
// Main thread only; no locks.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/dispatch/Dispatch.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/ValueControls.h"

namespace zmplatform {

enum class ProgressHUDMode { Indeterminate, Text };

class ProgressHUD : public UIView {
public:
    explicit ProgressHUD(const CGRect& frame = CGRectZero);
    ~ProgressHUD() override;

    // A new overlay over view (covering its bounds), added in front and shown; nullptr
    // without a view.
    static std::shared_ptr<ProgressHUD> showHUDAddedTo(UIView* view, bool animated);

    ProgressHUDMode mode() const { return m_mode; }
    void setMode(ProgressHUDMode mode);
    UILabel* label() const { return m_label.get(); }
    UIView* bezelView() const { return m_bezel.get(); }
    UIActivityIndicatorView* indicator() const { return m_indicator.get(); }
    // Space between the box's edge and its content (20 by default).
    CGFloat margin() const { return m_margin; }
    void setMargin(CGFloat margin);
    void setBezelColor(const UIColor& color);
    bool removeFromSuperViewOnHide() const { return m_removeOnHide; }
    void setRemoveFromSuperViewOnHide(bool on) { m_removeOnHide = on; }
    // Told once hidden; cleared by the owner when it forgets the overlay.
    std::function<void(ProgressHUD&)> hudWasHidden;

    void showAnimated(bool animated);
    void hideAnimated(bool animated);
    void hideAnimated(bool animated, double afterSeconds);
    bool isShowing() const { return m_showing; }

    void layoutSubviews() override;
    UIView* hitTest(CGPoint point, const UIEvent* event) override;

private:
    void done();

    ProgressHUDMode m_mode = ProgressHUDMode::Indeterminate;
    CGFloat m_margin = 20;
    bool m_removeOnHide = false;
    bool m_showing = false;
    uint64_t m_generation = 0;  // bumps on every show/hide: a stale fade or timer does nothing
    std::shared_ptr<UIView> m_bezel;
    std::shared_ptr<UILabel> m_label;
    std::shared_ptr<UIActivityIndicatorView> m_indicator;
    TimerToken m_hideTimer;
};

}  // namespace zmplatform
