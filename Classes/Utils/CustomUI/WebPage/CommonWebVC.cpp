#include "Classes/Utils/CustomUI/WebPage/CommonWebVC.h"

#include "Classes/records/AppShell.h"

using namespace zmplatform;

std::shared_ptr<CommonWebVC> CommonWebVC::initWithUrl(std::string url) {
    auto vc = make<CommonWebVC>();
    vc->m_url = std::move(url);
    return vc;
}

CommonWebVC::~CommonWebVC() { debugPrint(""); }

void CommonWebVC::viewDidLoad() {
    ParentViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    m_web = make<WKWebView>(view()->bounds(), make<WKWebViewConfiguration>());
    m_web->setBackgroundColor(UIColor::whiteColor());
    m_web->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(m_web);
}

void CommonWebVC::viewWillAppear(bool animated) {
    ParentViewController::viewWillAppear(animated);
    setNeedsStatusBarAppearanceUpdate();
    if (!m_web) return;
    NSURLRequest request = NSURLRequest::requestWithURL(m_url);
    request.cachePolicy = NSURLRequestCachePolicy::UseProtocolCachePolicy;
    request.timeoutInterval = kRequestTimeout;
    m_web->loadRequest(request);
}

void CommonWebVC::viewWillLayoutSubviews() {
    ParentViewController::viewWillLayoutSubviews();
    setNeedsStatusBarAppearanceUpdate();
    if (m_web) m_web->setFrame(view()->bounds());
}
