#include "Classes/Setting/KALDOSetAboutViewController.h"

#include <algorithm>

#include "Classes/Setting/SettingsServices.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "Classes/Utils/GlobalMethods/ZMDeployment.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

bool g_landscape = false;

std::string AboutText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

std::shared_ptr<UIView> Line(CGFloat y, CGFloat width) {
    auto line = make<UIView>(CGRect{{0, y}, {width, 0.5}});
    line->setBackgroundColor(zmext::zm_rgbByHexString("DDDEE1"));
    return line;
}

}  // namespace

bool KALDOSetAboutViewController::isLandscape() { return g_landscape; }

KALDOSetAboutViewController::KALDOSetAboutViewController() {
    setPopGestureEnabled(false);
    setShouldStatusbarHidden(false);
    setShouldNavigationBarHidden(false);
}

void KALDOSetAboutViewController::viewDidLoad() {
    ParentViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    setTitle(AboutText("About"));
    setShouldBarLineHidden(true);
}

void KALDOSetAboutViewController::viewDidLayoutSubviews() {
    ParentViewController::viewDidLayoutSubviews();
    if (navigationItem().leftBarButtonItem) zmext::adjustImgFrameWhenLandscape(*navigationItem().leftBarButtonItem);
    setupViews();
}

unsigned KALDOSetAboutViewController::supportedInterfaceOrientations() const { return UIInterfaceOrientationMaskAll; }

void KALDOSetAboutViewController::viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) {
    ParentViewController::viewWillTransitionToSize(size, coordinator);
    g_landscape = size.width > size.height;
    setShouldStatusbarHidden(g_landscape);
    setNeedsStatusBarAppearanceUpdate();
}

void KALDOSetAboutViewController::setupViews() {
    if (UINavigationController* nav = navigationController()) nav->navigationBar()->setTranslucent(false);
    UIView* root = view();
    std::vector<UIView*> old;
    for (const auto& v : root->subviews()) old.push_back(v.get());
    for (UIView* v : old) v->removeFromSuperview();

    m_oemInfo = tagOEMInfoObj();
    ZMCommonString::readOemInfo(m_oemInfo);

    const CGRect screen = UIScreen::mainScreen().bounds();
    const CGFloat width = screen.size.width;
    const bool fourInch = UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Phone &&
                          std::max(screen.size.width, screen.size.height) == 568;
    const bool landscape = g_landscape;

    m_iconBkView = make<UIView>();
    m_iconBkView->setAccessibilityIdentifier("aboutIconView");
    m_iconBkView->setBackgroundColor(UIColor::whiteColor());
    auto logo = make<UIImageView>(UIImage::imageNamed("login_logo"));
    logo->setAccessibilityIdentifier("aboutLogo");
    const CGSize logoSize = logo->image() ? logo->image()->size() : CGSize{0, 0};
    const CGFloat logoTop = landscape ? (fourInch ? 20 : 30) : 37;
    logo->setFrame({{(width - logoSize.width) / 2, logoTop}, logoSize});
    m_iconBkView->addSubview(logo);
    auto version = make<UILabel>(CGRect{{0, logoTop + logoSize.height}, {width, 20}});
    version->setAccessibilityIdentifier("aboutVersion");
    version->setFont(UIFont::systemFontOfSize(13));
    version->setTextColor(zmext::zm_rgbByHexString("ADB0B5"));
    version->setTextAlignment(NSTextAlignment::Center);
    version->setText(m_oemInfo.sProductName + " V" + GlobalMethods::productVersion());
    m_iconBkView->addSubview(version);
    const CGFloat versionBottom = logoTop + logoSize.height + 20;
    const CGFloat blockHeight = versionBottom + (landscape ? (fourInch ? 18 : 30) : 37);
    m_iconBkView->setFrame({{0, 0}, {width, blockHeight}});
    root->addSubview(m_iconBkView);

    if (!SettingsServices::current().isStandardEdition()) return;

    const CGFloat margin = landscape && GlobalMethods::isiPhoneX() ? 59 : 15;
    auto bottom = make<UILabel>();
    bottom->setAccessibilityIdentifier("aboutCopyright");
    bottom->setFont(UIFont::systemFontOfSize(12));
    bottom->setTextColor(zmext::zm_rgbByHexString("ADB0B5"));
    bottom->setTextAlignment(NSTextAlignment::Center);
    bottom->setText(AboutText("companyInfo") + " " + AboutText("copyright"));
    const CGFloat bottomGap = landscape && fourInch ? 18 : 30;
    bottom->setFrame({{0, root->bounds().size.height - bottomGap - 13}, {width, 13}});
    root->addSubview(bottom);

    auto hotRow = make<UIView>(CGRect{{0, blockHeight}, {width, 48}});
    hotRow->setAccessibilityIdentifier("aboutHotlineRow");
    hotRow->addSubview(Line(0, width));
    hotRow->addSubview(Line(47, width));
    auto hotText = make<UILabel>(CGRect{{margin, 16}, {160, 15}});
    hotText->setFont(UIFont::systemFontOfSize(16));
    hotText->setTextColor(zmext::zm_rgbByHexString("28282D"));
    hotText->setText(AboutText("customerservicehotline"));
    hotRow->addSubview(hotText);
    auto hotButton = make<UIButton>(CGRect{{width - margin - 180, 0}, {180, 48}});
    hotButton->setAccessibilityIdentifier("aboutHotlineButton");
    hotButton->setTitle(m_oemInfo.sHotLine);
    hotButton->setTitleColor(zmext::zm_rgbByHexString("28282D"));
    hotButton->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    hotButton->titleLabel()->setTextAlignment(NSTextAlignment::Right);
    hotButton->setEnabled(!m_calling);
    std::weak_ptr<KALDOSetAboutViewController> weak = std::static_pointer_cast<KALDOSetAboutViewController>(ref());
    hotButton->addTarget(
        [weak](UIControl&) {
            if (auto self = weak.lock()) self->callhotLine();
        },
        UIControlEventTouchUpInside);
    hotRow->addSubview(hotButton);
    root->addSubview(hotRow);

    if (!SettingsServices::current().bPublicLogin()) return;
    auto privacy = make<UIButton>(CGRect{{0, blockHeight + 48}, {width, 48}});
    privacy->setAccessibilityIdentifier("aboutPrivacyRow");
    privacy->addSubview(Line(47, width));
    auto privacyText = make<UILabel>(CGRect{{margin, 16}, {160, 15}});
    privacyText->setFont(UIFont::systemFontOfSize(16));
    privacyText->setTextColor(zmext::zm_rgbByHexString("28282D"));
    privacyText->setText(AboutText("PrivacyStatement"));
    privacyText->setUserInteractionEnabled(false);
    privacy->addSubview(privacyText);
    auto arrow = make<UIImageView>(UIImage::imageNamed("IndicatorArrow"));
    arrow->setFrame({{width - margin - 6, 19}, {6, 10}});
    privacy->addSubview(arrow);
    privacy->addTarget(
        [weak](UIControl&) {
            if (auto self = weak.lock()) self->go2Private();
        },
        UIControlEventTouchUpInside);
    root->addSubview(privacy);
}

void KALDOSetAboutViewController::callhotLine() {
    if (m_calling) return;
    const std::string hotline = m_oemInfo.sHotLine;
    auto* button = dynamic_cast<UIButton*>(view()->viewWithAccessibilityIdentifier("aboutHotlineButton"));
    std::weak_ptr<KALDOSetAboutViewController> weak = std::static_pointer_cast<KALDOSetAboutViewController>(ref());
    auto finish = [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->m_calling = false;
        if (auto* b = dynamic_cast<UIButton*>(self->view()->viewWithAccessibilityIdentifier("aboutHotlineButton")))
            b->setEnabled(true);
    };
    m_calling = true;
    if (button) button->setEnabled(false);
    if (!SettingsServices::current().hasSimCard()) {
        auto alert = UIAlertController::alertControllerWithTitle("", AboutText("noSIMCard"), UIAlertControllerStyle::Alert);
        alert->addAction(UIAlertAction::actionWithTitle(AboutText("noSIMOk"), UIAlertActionStyle::Cancel));
        presentViewController(alert, true, finish);
        return;
    }
    if (hotline.empty()) {
        finish();
        return;
    }
    UIApplication::sharedApplication().openURL("telprompt:" + hotline);
    DispatchQueue::main().after(static_cast<uint32_t>(kCallEndSeconds * 1000), finish);
}

void KALDOSetAboutViewController::go2Private() {
    const std::optional<std::string> host = ZMDeployment::main().find("PagesHost");
    if (!host) {
        debugPrint("Deployment.plist has no \"PagesHost\"; the privacy statement not opened");
        return;
    }
    UIApplication::sharedApplication().openURL(*host + "/common/Privacy.html");
}
