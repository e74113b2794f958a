#include "Classes/App/NewFeaturesViewController.h"

#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;
using zmext::zm_rgbByHexString;
using zmext::zm_gradientWithColors;

namespace {

std::function<UIImageRef(const std::string&)>& ImageSource() {
    static std::function<UIImageRef(const std::string&)> source;
    return source;
}

std::string Text(const Value::Dict& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? std::string() : it->second.asText();
}

}  // namespace

void NewFeaturesViewController::setImageSource(std::function<UIImageRef(const std::string&)> source) {
    ImageSource() = std::move(source);
}

void NewFeaturesViewController::viewDidLoad() {
    ParentViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    setupPageControl();
    setupScrollView();
}

void NewFeaturesViewController::setupPageControl() {
    const CGRect b = view()->bounds();
    auto control = make<UIPageControl>();
    control->setAccessibilityIdentifier("pageControl");
    control->setNumberOfPages(model ? static_cast<long>(model->nFeaturesModelCount) : 0);
    control->setBounds({0, 0, 100, 30});
    control->setCenter({b.size.width / 2, b.size.height - 30});
    control->setUserInteractionEnabled(false);
    control->setCurrentPageIndicatorTintColor(zm_rgbByHexString("3290f6"));
    control->setPageIndicatorTintColor(zm_rgbByHexString("d7dceb"));
    view()->addSubview(control);
    m_pageControl = control;
}

void NewFeaturesViewController::setupScrollView() {
    m_scroll = make<UIScrollView>(view()->bounds());
    m_scroll->setAccessibilityIdentifier("guideScrollView");
    m_scroll->setDelegate(std::dynamic_pointer_cast<UIScrollViewDelegate>(ref()));
    view()->addSubview(m_scroll);
    const CGFloat W = m_scroll->bounds().size.width;
    const CGSize S = UIScreen::mainScreen().bounds().size;
    const bool pad = UIDevice::currentDevice().userInterfaceIdiom() != UIUserInterfaceIdiom::Phone;
    const CGFloat buttonWidth = pad ? S.width / 375 * 186 : S.width / 230 * 186;
    const int64_t count = model ? model->nFeaturesModelCount : 0;
    if (count >= 1 && static_cast<int64_t>(model->arr_newFeatureDics.size()) >= count) {
        for (int64_t i = 0; i < count; ++i) {
            const Value::Dict& page = model->arr_newFeatureDics[static_cast<size_t>(i)];
            const CGFloat x = static_cast<CGFloat>(i) * W;
            const std::string suffix = std::to_string(i);

            const std::string imageName = Text(page, "image");
            UIImageRef image = ImageSource() ? ImageSource()(imageName) : UIImage::imageNamed(imageName);
            auto imageView = make<UIImageView>(image);
            imageView->setAccessibilityIdentifier("guideImage" + suffix);
            CGSize size = image ? image->size() : CGSize{0, 0};
            if (pad && S.width * UIScreen::mainScreen().scale() == 768) size = {size.width / 2, size.height / 2};
            if (size.width > S.width) {
                const CGFloat h = size.width > 0 ? size.height * S.width / size.width : 0;
                imageView->setFrame({x, kWideImageTop, S.width, h});
            } else {
                imageView->setFrame({x + (S.width - size.width) / 2, (S.height - size.height) / 2, size.width, size.height});
            }
            m_scroll->addSubview(imageView);

            auto title = make<UILabel>(CGRect{x, S.height * 0.12, W, 30});
            title->setAccessibilityIdentifier("guideTitle" + suffix);
            title->setText(Text(page, "title"));
            title->setTextAlignment(NSTextAlignment::Center);
            title->setTextColor(UIColor(93.0 / 255, 97.0 / 255, 108.0 / 255, 1));
            title->setFont(UIFont::systemFontOfSize(27));
            m_scroll->addSubview(title);

            const std::string detailText = Text(page, "detail");
            if (!detailText.empty()) {
                auto detail = make<UILabel>(CGRect{x, title->frame().origin.y + 30 + 15, W, 15});
                detail->setAccessibilityIdentifier("guideDetail" + suffix);
                detail->setText(detailText);
                detail->setTextAlignment(NSTextAlignment::Center);
                detail->setTextColor(UIColor(154.0 / 255, 154.0 / 255, 154.0 / 255, 1));
                detail->setFont(UIFont::systemFontOfSize(13));
                m_scroll->addSubview(detail);
            }

            if (i == count - 1) {
                const CGFloat h = pad ? 45 : 40;
                auto button = make<UIButton>(CGRect{x + (W - buttonWidth) / 2, S.height * 0.83, buttonWidth, h});
                button->setAccessibilityIdentifier("guideStartButton");
                zm_gradientWithColors(*button, {zm_rgbByHexString("10A8FF"), zm_rgbByHexString("2885FF")},
                                      zm_rgbByHexString("2886FF"));
                button->setTitle(model->str_newFeatureBtnTitle);
                button->setTitleColor(zm_rgbByHexString("ffffff"));
                button->titleLabel()->setFont(UIFont::systemFontOfSize(16));
                std::weak_ptr<NewFeaturesViewController> weak =
                    std::static_pointer_cast<NewFeaturesViewController>(ref());
                button->addTarget([weak](UIControl&) {
                    if (auto self = weak.lock()) self->ExperienceClick();
                }, UIControlEventTouchDown);
                m_scroll->addSubview(button);
            }
        }
    }
    m_scroll->setContentSize({W * static_cast<CGFloat>(count > 0 ? count : 0), 0});
    m_scroll->setShowsHorizontalScrollIndicator(false);
    m_scroll->setPagingEnabled(true);
    m_scroll->setBounces(false);
}

void NewFeaturesViewController::scrollViewDidScroll(UIScrollView& s) {
    const CGFloat width = s.bounds().size.width;
    if (width <= 0) return;
    if (auto control = m_pageControl.lock())
        control->setCurrentPage(static_cast<long>(s.contentOffset().x / width + 0.5));
}

void NewFeaturesViewController::ExperienceClick() {
    if (model && model->btn_Block) model->btn_Block();
}
