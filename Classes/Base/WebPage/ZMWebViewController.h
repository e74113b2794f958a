// The page host of the service's web pages (registration, booking, meeting detail, file
// share): a list screen (ZMMeetingListViewController) holding a web view, which finds the
// page's address by its page key, loads it under its own 30-second "LoadH5Url" timer, shows the
// load's progress and a failure view, and bridges the page's script and the screen:
//
// - page to screen: the page posts a JSON text to "NativeMessageHandle"; it becomes a
//   TQProtocolModel and goes to the screen's handler named identity + ":" — only to the
//   handlers the screen lists in pageHandlers() (the base lists "back:"; a subclass adds its
//   own). Any other message, a body that is not a JSON object, or a message without identity
//   is dropped. So is every message of a page whose origin (scheme, host, port) is not the
//   origin of the address the screen loaded — a page the view reached by a redirect, a link
//   or window.open elsewhere gets neither the init data (with the client's secret) nor any
//   operation; the drop is logged with the page's origin and the message's name only. The
//   debug print shows the body with the values of password-like members ("passWord",
//   "password", "pwd") masked.
// - screen to page: sendMessageToWeb evaluates "PageMessageHandle(<json>)" — only while the
//   view shows a page of the loaded address's origin: an answer due to a page that has since
//   left (a link followed while its message was on the way) is dropped, not run in the page
//   that took its place.
//
// The address: the front service's h5AddressDict entry for the page key (trimmed of blanks and
// tabs), or, without the dictionary, the entrance configuration and then the server addresses
// first (fetchServerAddresses; a failure shows the failure view and its message box).
//
// States: loading (web view and progress bar shown), loaded (the bar reached 1 and hid),
// failed (failure view over the web view's area; web view and bar hidden). Failed comes from
// the time-out, a navigation failure or the address fetch; only refresh leaves it.
//
// Every callback holds the screen weakly. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Base/TQProtocolModel.h"
#include "Classes/MeetingFront/RoomList/ZMMeetingListViewController.h"
#include "platform/dispatch/NamedTimers.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/SelectorTable.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Signal.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/ValueControls.h"
#include "platform/webkit/WebKit.h"

class ZMWebViewController : public ZMMeetingListViewController,
                            public zmplatform::WKScriptMessageHandler,
                            public zmplatform::WKNavigationDelegate,
                            public zmplatform::WKUIDelegate {
public:
    static constexpr const char* kMessageHandlerName = "NativeMessageHandle";
    static constexpr const char* kLoadTimerName = "LoadH5Url";
    static constexpr uint32_t kLoadTimeoutMs = 30000;
    // The handlers a page may reach: name (identity + ":") to the screen's operation, which
    // gets the message as TQProtocolModel::toValue().
    using PageHandlers = zmplatform::SelectorTable<ZMWebViewController>;

    ~ZMWebViewController() override;

    const std::optional<std::string>& page() const { return m_page; }
    // Set by a subclass before the base's viewDidLoad runs.
    void setPage(std::optional<std::string> page) { m_page = std::move(page); }

    // Made on first use (the screen's view loading makes it).
    const zmplatform::WKWebViewRef& webView();
    const std::shared_ptr<zmplatform::WKUserContentController>& userContent() const { return m_userContent; }
    const std::shared_ptr<zmplatform::UIView>& loadFailedView() const { return m_loadFailedView; }
    const std::shared_ptr<zmplatform::UIProgressView>& progressView() const { return m_progressView; }
    // The failure view's buttons.
    const std::shared_ptr<zmplatform::UIButton>& failedBackButton() const { return m_failedBack; }
    const std::shared_ptr<zmplatform::UIButton>& refreshButton() const { return m_refresh; }
    const std::shared_ptr<zmplatform::UILabel>& failedLabel() const { return m_failedLabel; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // This screen's "LoadH5Url" time-out is running (each screen has its own).
    bool isLoadTimerRunning() const { return m_timers.isRunning(kLoadTimerName); }
    void loadH5();
    void h5UrlStrWithPage(const std::optional<std::string>& page,
                          std::function<void(const std::optional<std::string>& url)> callBack);
    zmplatform::rx::Signal<zmplatform::rx::Unit> fetchServerAddresses();
    void loadUrl(const std::optional<std::string>& url);
    void sendMessageToWeb(const std::string& json);
    void back();
    void back(const zmplatform::Value& message);
    void refresh();
    void updateUI(bool failed);
    void errorTip(const zmplatform::Error& error);
    void setupUI();

    // WKScriptMessageHandler
    void userContentController(zmplatform::WKUserContentController& controller,
                               const zmplatform::WKScriptMessage& message) override;
    // WKNavigationDelegate
    void didStartProvisionalNavigation(zmplatform::WKWebView& webView, const zmplatform::WKNavigationRef& navigation) override;
    void didCommitNavigation(zmplatform::WKWebView& webView, const zmplatform::WKNavigationRef& navigation) override;
    void didFinishNavigation(zmplatform::WKWebView& webView, const zmplatform::WKNavigationRef& navigation) override;
    void didFailProvisionalNavigation(zmplatform::WKWebView& webView, const zmplatform::WKNavigationRef& navigation,
                                      const zmplatform::Error& error) override;
    void didFailNavigation(zmplatform::WKWebView& webView, const zmplatform::WKNavigationRef& navigation,
                           const zmplatform::Error& error) override;
    // WKUIDelegate
    zmplatform::WKWebViewRef createWebViewWithConfiguration(zmplatform::WKWebView& webView,
                                                            const std::shared_ptr<zmplatform::WKWebViewConfiguration>& configuration,
                                                            const zmplatform::WKNavigationAction& action) override;
    void runJavaScriptAlertPanelWithMessage(zmplatform::WKWebView& webView, const std::string& message,
                                            const zmplatform::WKFrameInfo& frame, std::function<void()> completion) override;
    void runJavaScriptConfirmPanelWithMessage(zmplatform::WKWebView& webView, const std::string& message,
                                              const zmplatform::WKFrameInfo& frame, std::function<void(bool)> completion) override;
    void runJavaScriptTextInputPanelWithPrompt(zmplatform::WKWebView& webView, const std::string& prompt,
                                               const std::string& defaultText, const zmplatform::WKFrameInfo& frame,
                                               std::function<void(std::optional<std::string>)> completion) override;

    // The body as the debug print shows it: password-like members masked.
    static std::string MaskedForPrint(const std::string& body);

protected:
    // The page's handlers; a subclass returns the base's with its own added.
    virtual const PageHandlers& pageHandlers() const;
    static const PageHandlers& basePageHandlers();

private:
    void ObserveProgress(zmplatform::WKWebView& webView);
    std::weak_ptr<ZMWebViewController> WeakSelf();

    std::optional<std::string> m_page;
    zmplatform::WKWebViewRef m_webView;
    std::shared_ptr<zmplatform::WKUserContentController> m_userContent;
    std::function<void(const std::optional<std::string>&)> m_callBack;
    std::shared_ptr<zmplatform::UIView> m_loadFailedView;
    std::shared_ptr<zmplatform::UIProgressView> m_progressView;
    std::shared_ptr<zmplatform::UIButton> m_failedBack;
    std::shared_ptr<zmplatform::UIImageView> m_failedImage;
    std::shared_ptr<zmplatform::UILabel> m_failedLabel;
    std::shared_ptr<zmplatform::UIButton> m_refresh;
    zmplatform::rx::SerialDisposable m_addressFetch;
    // The screen's own timers: "LoadH5Url" of one screen is not another's.
    zmplatform::NamedTimers m_timers;
    // The origin of the address loadUrl loaded; pages of another one are not heard.
    zmplatform::WKSecurityOrigin m_origin;
};
