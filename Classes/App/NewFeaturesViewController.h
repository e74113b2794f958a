// The launch guide: full-screen pages (an image, a title, an optional detail line) in a paged
// scroll view over a page indicator, and on the last page a start button that runs the model's
// callback. Start-up fills the model; the guide never dismisses itself.
//
// Page layout (W the scroll view's width, S the screen's size): the image at its size (halved
// on a 768-pixel-wide pad); wider than the screen, it is scaled to the screen's width and put
// at the page's left edge kWideImageTop points down, else centred on the screen. The title 12 %
// of S.height down, the detail (only when not empty) 15 points below it, the start button's
// top at 83 % of S.height. Pages are built only when the page list holds at least as many
// dictionaries as the model's count.
//
// Views carry these accessibility identifiers: "pageControl", "guideScrollView",
// "guideImage<i>", "guideTitle<i>", "guideDetail<i>", "guideStartButton".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/ParentViewController.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/ValueControls.h"

class NewFeaturesModel : public zmplatform::Object {
public:
    int64_t nFeaturesModelCount = 0;
    // One per page: "image", "title", "detail".
    std::vector<zmplatform::Value::Dict> arr_newFeatureDics;
    std::string str_newFeatureBtnTitle;
    std::function<void()> btn_Block;
};

class NewFeaturesViewController : public ParentViewController, public zmplatform::UIScrollViewDelegate {
public:
    static constexpr double kWideImageTop = 50;

    std::shared_ptr<NewFeaturesModel> model;

    // Where the pages' images come from (UIImage::imageNamed of the main bundle by default).
    static void setImageSource(std::function<zmplatform::UIImageRef(const std::string&)> source);

    void viewDidLoad() override;
    bool prefersStatusBarHidden() const override { return true; }
    void scrollViewDidScroll(zmplatform::UIScrollView& s) override;
    // The start button's action: runs the model's callback when it has one.
    void ExperienceClick();

    zmplatform::UIPageControl* pageControl() const { return m_pageControl.lock().get(); }
    zmplatform::UIScrollView* scrollView() const { return m_scroll.get(); }

private:
    void setupPageControl();
    void setupScrollView();

    std::weak_ptr<zmplatform::UIPageControl> m_pageControl;
    std::shared_ptr<zmplatform::UIScrollView> m_scroll;
};
