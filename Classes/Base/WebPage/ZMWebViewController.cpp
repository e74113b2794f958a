#include "Classes/Base/WebPage/ZMWebViewController.h"

#include <cstdio>
#include <utility>

#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/NamedTimers.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/UIAlertController.h"

using namespace zmplatform;
using zmext::zm_rgbByHexString;
using rx::Unit;

namespace {

std::string TrimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

bool IsPasswordKey(const std::string& key) {
    std::string lower;
    for (char c : key) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "password" || lower == "pwd" || lower == "passwd" || lower == "oldpassword" || lower == "newpassword";
}

void Mask(Value& v) {
    if (v.type() == Value::Type::Dict) {
        Value::Dict dict = v.asDict();
        for (auto& [key, member] : dict) {
            if (IsPasswordKey(key) && !member.isNull()) member = Value(std::string("******"));
            else Mask(member);
        }
        v = Value(std::move(dict));
    } else if (v.type() == Value::Type::Array) {
        Value::Array array = v.asArray();
        for (Value& member : array) Mask(member);
        v = Value(std::move(array));
    }
}

}  // namespace

ZMWebViewController::~ZMWebViewController() {
    m_timers.cancel(kLoadTimerName);
    m_addressFetch.dispose();
    if (m_userContent) m_userContent->removeScriptMessageHandlerForName(kMessageHandlerName);
    if (m_webView) m_webView->removeObserver(this, "estimatedProgress");
}

std::weak_ptr<ZMWebViewController> ZMWebViewController::WeakSelf() {
    return std::dynamic_pointer_cast<ZMWebViewController>(shared_from_this());
}

const ZMWebViewController::PageHandlers& ZMWebViewController::basePageHandlers() {
    static const PageHandlers handlers = [] {
        PageHandlers h;
        h.add("back:", [](ZMWebViewController& c, const Value& message) { c.back(message); });
        return h;
    }();
    return handlers;
}

const ZMWebViewController::PageHandlers& ZMWebViewController::pageHandlers() const { return basePageHandlers(); }

const WKWebViewRef& ZMWebViewController::webView() {
    if (m_webView) return m_webView;
    m_userContent = make<WKUserContentController>();
    auto self = std::dynamic_pointer_cast<ZMWebViewController>(shared_from_this());
    m_userContent->addScriptMessageHandler(std::static_pointer_cast<WKScriptMessageHandler>(self), kMessageHandlerName);
    auto preferences = make<WKPreferences>();
    preferences->setJavaScriptEnabled(true);
    auto configuration = make<WKWebViewConfiguration>();
    configuration->setPreferences(preferences);
    configuration->setUserContentController(m_userContent);
    configuration->setWebsiteDataStore(WKWebsiteDataStore::nonPersistentDataStore());
    m_webView = make<WKWebView>(CGRectZero, configuration);
    m_webView->setNavigationDelegate(std::static_pointer_cast<WKNavigationDelegate>(self));
    m_webView->setUIDelegate(std::static_pointer_cast<WKUIDelegate>(self));
    ObserveProgress(*m_webView);
    return m_webView;
}

void ZMWebViewController::ObserveProgress(WKWebView& web) {
    std::weak_ptr<ZMWebViewController> weak = WeakSelf();
    web.addObserver(this, "estimatedProgress", [weak](WKWebView& v, const std::string&) {
        auto self = weak.lock();
        if (!self || !self->m_progressView) return;
        self->m_progressView->setProgress(static_cast<float>(v.estimatedProgress()));
        char line[48];
        std::snprintf(line, sizeof line, "progress = %f", v.estimatedProgress());
        debugPrint(line);
        if (self->m_progressView->progress() >= 1.0f) self->m_progressView->setHidden(true);
    });
}

void ZMWebViewController::viewDidLoad() {
    ZMMeetingListViewController::viewDidLoad();
    setShouldNavigationBarHidden(true);
    setupUI();
    loadH5();
}

void ZMWebViewController::setupUI() {
    UIView& root = *view();
    root.setBackgroundColor(UIColor::whiteColor());
    const WKWebViewRef& web = webView();
    web->scrollView().setScrollEnabled(false);
    web->setAccessibilityIdentifier("webView");
    root.addSubview(web);

    m_progressView = make<UIProgressView>();
    m_progressView->setProgressTintColor(zm_rgbByHexString("5397FF"));
    m_progressView->setTrackTintColor(UIColor::whiteColor());
    m_progressView->setAccessibilityIdentifier("progressView");
    root.addSubview(m_progressView);

    m_loadFailedView = make<UIView>();
    m_loadFailedView->setBackgroundColor(UIColor::whiteColor());
    m_loadFailedView->setHidden(true);
    m_loadFailedView->setAccessibilityIdentifier("loadFailedView");
    std::weak_ptr<ZMWebViewController> weak = WeakSelf();

    m_failedBack = make<UIButton>();
    m_failedBack->setImage(UIImage::imageNamed("BackArrow"));
    m_failedBack->setAccessibilityIdentifier("loadFailedBackButton");
    m_failedBack->addTarget([weak](UIControl&) {
        if (auto self = weak.lock()) self->back();
    }, UIControlEventTouchUpInside);
    m_loadFailedView->addSubview(m_failedBack);

    m_failedImage = make<UIImageView>();
    m_failedImage->setImage(UIImage::imageNamed("H5LoadFailed"));
    m_loadFailedView->addSubview(m_failedImage);

    m_failedLabel = make<UILabel>();
    m_failedLabel->setText(ZMCommonString::getCommonStringByKey("H5LoadFailed"));
    m_failedLabel->setTextColor(zm_rgbByHexString("ADB0B5"));
    m_failedLabel->setFont(UIFont::systemFontOfSize(12));
    m_failedLabel->setTextAlignment(NSTextAlignment::Center);
    m_loadFailedView->addSubview(m_failedLabel);

    m_refresh = make<UIButton>();
    m_refresh->setTitle(ZMCommonString::getCommonStringByKey("DeviceRefresh"));
    m_refresh->setAccessibilityIdentifier("loadFailedRefreshButton");
    m_refresh->setTitleColor(zm_rgbByHexString("3290F6"));
    if (m_refresh->titleLabel()) m_refresh->titleLabel()->setFont(UIFont::systemFontOfSize(12));
    m_refresh->addTarget([weak](UIControl&) {
        if (auto self = weak.lock()) self->refresh();
    }, UIControlEventTouchUpInside);
    m_loadFailedView->addSubview(m_refresh);
    root.addSubview(m_loadFailedView);
    viewDidLayoutSubviews();
}

void ZMWebViewController::viewDidLayoutSubviews() {
    ZMMeetingListViewController::viewDidLayoutSubviews();
    if (!m_webView || !m_loadFailedView) return;
    const CGRect bounds = view()->bounds();
    const CGFloat top = GlobalMethods::isiPhoneX() ? 44 : 20;
    const CGRect area{{0, top}, {bounds.size.width, std::max<CGFloat>(0, bounds.size.height - top)}};
    m_webView->setFrame(area);
    m_progressView->setFrame({{0, top}, {bounds.size.width, 2}});
    m_loadFailedView->setFrame(area);
    const CGFloat w = area.size.width, midY = area.size.height / 2;
    m_failedBack->setFrame({{15, 10}, {24, 24}});
    const CGRect image{{(w - 150) / 2, midY - 30 - 75}, {150, 150}};
    m_failedImage->setFrame(image);
    const CGFloat labelHeight = std::max<CGFloat>(15, m_failedLabel->intrinsicContentSize().height);
    const CGRect label{{0, image.origin.y + 150 + 15}, {w, labelHeight}};
    m_failedLabel->setFrame(label);
    m_refresh->setFrame({{(w - 60) / 2, label.origin.y + labelHeight + 7}, {60, 20}});
}

void ZMWebViewController::loadH5() {
    std::weak_ptr<ZMWebViewController> weak = WeakSelf();
    h5UrlStrWithPage(m_page, [weak](const std::optional<std::string>& url) {
        if (auto self = weak.lock()) self->loadUrl(url);
    });
}

void ZMWebViewController::h5UrlStrWithPage(const std::optional<std::string>& page,
                                           std::function<void(const std::optional<std::string>&)> callBack) {
    if (!page && callBack) callBack(std::nullopt);
    m_callBack = std::move(callBack);
    MeetingFrontService& service = MeetingFrontService::instance();
    auto entryFor = [page](MeetingFrontService& s) -> std::optional<std::string> {
        if (!page) return std::nullopt;
        auto it = s.h5AddressDict.find(*page);
        if (it == s.h5AddressDict.end()) return std::nullopt;
        return it->second;
    };
    if (!service.h5AddressDict.empty()) {
        if (m_callBack) m_callBack(entryFor(service));
        return;
    }
    std::weak_ptr<ZMWebViewController> weak = WeakSelf();
    m_addressFetch.set(fetchServerAddresses().deliverOnMainThread().subscribe(
        [](const Unit&) {},
        [weak](const Error& error) {
            if (auto self = weak.lock()) self->errorTip(error);
        },
        [weak, entryFor] {
            auto self = weak.lock();
            if (self && self->m_callBack) self->m_callBack(entryFor(MeetingFrontService::instance()));
        }));
}

rx::Signal<Unit> ZMWebViewController::fetchServerAddresses() {
    std::weak_ptr<ZMWebViewController> weak = WeakSelf();
    return rx::Signal<Unit>::create([weak](const rx::Subscriber<Unit>& subscriber) -> rx::Disposable {
        MeetingFrontService& service = MeetingFrontService::instance();
        auto entrance = service.zm_requestEntranceConfig().publish();
        auto addresses = service.zm_fetchServerAddr().publish();
        rx::CompositeDisposable all;
        auto failed = [weak, subscriber](const Error& error) {
            // The views are the main thread's; the error goes on where it arrived.
            DispatchQueue::main().async([weak] {
                if (auto self = weak.lock()) self->updateUI(true);
            });
            subscriber.sendError(error);
        };
        all.add(entrance.signal().subscribe([](const Unit&) {}, failed, [addresses, all] { all.add(addresses.connect()); }));
        all.add(addresses.signal().subscribe([](const Unit&) {}, failed, [subscriber] { subscriber.sendCompleted(); }));
        all.add(entrance.connect());
        return all;
    });
}

void ZMWebViewController::loadUrl(const std::optional<std::string>& url) {
    if (!url) return;
    std::weak_ptr<ZMWebViewController> weak = WeakSelf();
    m_timers.start(kLoadTimerName, kLoadTimeoutMs, false, [weak] {
        if (auto self = weak.lock()) self->updateUI(true);
    });
    const std::string address = TrimBlanks(*url);
    m_origin = WKSecurityOrigin::originWithURL(address);
    webView()->loadRequest(NSURLRequest::requestWithURL(address));
}

void ZMWebViewController::sendMessageToWeb(const std::string& json) {
    // The JSON text is the call's argument as it is; only the line separators, which JSON
    // allows in strings and a script does not, are escaped.
    const std::string script = "PageMessageHandle(" + EscapeLineSeparators(json) + ")";
    // The answer goes to the page shown now, which may no longer be the one that asked: the
    // view commits a page here, on the main thread, before its scripts run, so a page of
    // another origin here means the evaluation would run there.
    const WKSecurityOrigin shown = WKSecurityOrigin::originWithURL(webView()->URL());
    if (!shown.isSameOrigin(m_origin)) {
        debugPrint("message to the page dropped: the view shows " + shown.text() + " (loaded " + m_origin.text() + ")");
        return;
    }
    webView()->evaluateJavaScript(script, [](const Value& result, const std::optional<Error>& error) {
        debugPrint(result.toJson().value_or("(none)"));
        if (error) debugPrint("error " + error->localizedDescription());
    });
}

void ZMWebViewController::back() { back(Value()); }

void ZMWebViewController::back(const Value&) {
    if (UINavigationController* nav = navigationController()) nav->popViewController(false);
}

void ZMWebViewController::refresh() {
    updateUI(false);
    loadH5();
}

void ZMWebViewController::updateUI(bool failed) {
    if (m_loadFailedView) m_loadFailedView->setHidden(!failed);
    if (m_webView) m_webView->setHidden(failed);
    if (m_progressView) m_progressView->setHidden(failed);
}

void ZMWebViewController::errorTip(const Error& error) {
    if (error.userInfo().empty()) return;
    const uint64_t type = ZMError::messageType(error);
    if (type == ZMError::kMessageBox) messageBox(error.localizedDescription());
    else if (type == ZMError::kOverlayText) ZMAppHUD::showHUDAddTo(nullptr, error.localizedDescription());
    else showTip(error.localizedDescription());
}

std::string ZMWebViewController::MaskedForPrint(const std::string& body) {
    std::optional<Value> parsed = Value::fromJson(body);
    if (!parsed) return body.size() > 256 ? body.substr(0, 256) + "..." : body;
    Mask(*parsed);
    return parsed->toJson().value_or("");
}

void ZMWebViewController::userContentController(WKUserContentController&, const WKScriptMessage& message) {
    // Only the pages of the loaded address's origin speak for this screen: the init data holds
    // the client's secret, and the operations act for the user.
    if (!message.frameInfo().securityOrigin.isSameOrigin(m_origin)) {
        debugPrint("page message " + message.name() + " from another origin dropped: " +
                   message.frameInfo().securityOrigin.text() + " (loaded " + m_origin.text() + ")");
        return;
    }
    debugPrint("方法名: " + message.name());
    // The page posts the message as a JSON text; a value posted as it is reads the same.
    const std::string text =
        message.body().type() == Value::Type::Text ? message.body().asText() : message.bodyJson();
    debugPrint("参数: " + MaskedForPrint(text));
    TQProtocolModel model = TQProtocolModel::initWithString(text);
    if (!model.identity || model.identity->empty()) return;
    const std::string handler = *model.identity + ":";
    // Only the operations this screen offers its page.
    pageHandlers().perform(*this, handler, model.toValue());
}

void ZMWebViewController::didStartProvisionalNavigation(WKWebView&, const WKNavigationRef&) {
    debugPrint("开始加载网页");
    if (m_progressView) view()->bringSubviewToFront(m_progressView.get());
}

void ZMWebViewController::didCommitNavigation(WKWebView&, const WKNavigationRef&) { debugPrint("didCommitNavigation"); }

void ZMWebViewController::didFinishNavigation(WKWebView&, const WKNavigationRef&) {
    debugPrint("页面加载完成");
    m_timers.cancel(kLoadTimerName);
}

void ZMWebViewController::didFailProvisionalNavigation(WKWebView&, const WKNavigationRef&, const Error& error) {
    debugPrint("didFailProvisionalNavigation " + error.localizedDescription());
    updateUI(true);
    m_timers.cancel(kLoadTimerName);
}

void ZMWebViewController::didFailNavigation(WKWebView&, const WKNavigationRef&, const Error& error) {
    debugPrint("导航失败 " + error.localizedDescription());
    updateUI(true);
    m_timers.cancel(kLoadTimerName);
}

WKWebViewRef ZMWebViewController::createWebViewWithConfiguration(WKWebView& web, const std::shared_ptr<WKWebViewConfiguration>&,
                                                                  const WKNavigationAction& action) {
    // A link for another window opens in this page view.
    if (!action.targetFrame || !action.targetFrame->mainFrame) web.loadRequest(action.request);
    return nullptr;
}

void ZMWebViewController::runJavaScriptAlertPanelWithMessage(WKWebView&, const std::string& message, const WKFrameInfo&,
                                                             std::function<void()> completion) {
    auto alert = UIAlertController::alertControllerWithTitle("JS调用alert", message, UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle("确定", UIAlertActionStyle::Default,
                                                    [completion](UIAlertAction&) { completion(); }));
    presentViewController(alert, true, nullptr);
}

void ZMWebViewController::runJavaScriptConfirmPanelWithMessage(WKWebView&, const std::string& message, const WKFrameInfo&,
                                                               std::function<void(bool)> completion) {
    debugPrint(message);
    auto alert = UIAlertController::alertControllerWithTitle("confirm", "JS调用confirm", UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle("确定", UIAlertActionStyle::Default,
                                                    [completion](UIAlertAction&) { completion(true); }));
    alert->addAction(UIAlertAction::actionWithTitle("取消", UIAlertActionStyle::Cancel,
                                                    [completion](UIAlertAction&) { completion(false); }));
    presentViewController(alert, true, nullptr);
}

void ZMWebViewController::runJavaScriptTextInputPanelWithPrompt(WKWebView&, const std::string&, const std::string&,
                                                                const WKFrameInfo&,
                                                                std::function<void(std::optional<std::string>)> completion) {
    debugPrint("runJavaScriptTextInputPanelWithPrompt");
    completion(std::nullopt);
}
