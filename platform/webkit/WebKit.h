// A small web view for the service's own pages, without a browser engine: a page is fetched
// over libcurl (http and https only, redirects followed, server certificates validated, a
// request time-out), its title and visible text are drawn, and its inline <script> blocks run
// in Duktape with a shim that stands in for what the service's pages use of a browser:
//
//   window.webkit.messageHandlers.<name>.postMessage(value)   for the names registered on the
//       user content controller; the handler gets the value's JSON text (and the parsed value)
//       and the frame info of the page that posted it (its address and security origin, taken
//       when the script posted: a message that arrives after the view moved on still names
//       the page it came from); the dialogs get the same frame info
//   alert(text), confirm(text), prompt(text, default)          through the UI delegate
//   document.title (read and set), location.href (read; setting it navigates)
//   window.open(url, target), console.log/warn/error           (console lines)
//
// There is no DOM: a page's links are found in its markup and can be followed with
// activateLink (what a tap on them would do). A link or window.open with a target other than
// the page itself asks the UI delegate for a new web view; without one (or when it gives none)
// nothing opens, as in a browser.
//
// The navigation delegate hears, in order: decidePolicyForNavigationAction (cancel stops the
// load), didStartProvisionalNavigation, decidePolicyForNavigationResponse, didCommitNavigation,
// didFinishNavigation once the page's scripts ran; didFailProvisionalNavigation when nothing
// arrived (no connection, time-out, a refused certificate, a page above kMaxPageBytes), and
// didFailNavigation when the page failed after commit. A load replaced by a newer one is
// dropped without a word. estimatedProgress moves 0.1, 0.5, 0.8 and 1 through those steps; its
// observers (addObserver, key path "estimatedProgress"; also "title" and "loading") are told
// on the main thread.
//
// Every evaluation (a page's scripts and each evaluateJavaScript) runs under the preferences'
// time budget (processor time of the page thread): a script over it is stopped with an error
// and a console line. Time spent in a
// dialog the page waits for does not count. evaluateJavaScript's completion gets the result's
// value (null for undefined) or an error (kErrorDomain, kJavaScriptExceptionOccurred with the
// exception's text; kWebViewInvalidated when the view went before the script ran).
//
// Threads: the views and every delegate, handler, observer and completion live on the main
// thread. A web view runs its fetches and scripts on a page thread of its own (started by the
// first load or evaluation, joined when the view goes: a fetch under way is aborted, a script
// is stopped, a dialog it waits for is answered as cancelled). The page thread hands its
// results to the main queue; they are dropped once the view is gone. One mutex per view's
// page state (PageThread in WKWebView.cpp), never held while a delegate or script runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/UIView.h"

namespace zmplatform {

class WKWebView;
class WKUserContentController;
using WKWebViewRef = std::shared_ptr<WKWebView>;

enum class NSURLRequestCachePolicy { UseProtocolCachePolicy, ReloadIgnoringLocalCacheData, ReturnCacheDataElseLoad };

struct NSURLRequest {
    std::string url;
    NSURLRequestCachePolicy cachePolicy = NSURLRequestCachePolicy::UseProtocolCachePolicy;
    double timeoutInterval = 60;  // seconds, for the whole fetch
    static NSURLRequest requestWithURL(std::string url) { return NSURLRequest{std::move(url)}; }
};

struct NSHTTPURLResponse {
    std::string url;  // after redirects
    long statusCode = 0;
    std::string mimeType;
};

// Cookies and storage of the pages of the web views that share it. A non-persistent store
// keeps them in memory only, as long as a web view holds it.
class WKWebsiteDataStore : public Object {
public:
    static std::shared_ptr<WKWebsiteDataStore> defaultDataStore();
    static std::shared_ptr<WKWebsiteDataStore> nonPersistentDataStore();
    explicit WKWebsiteDataStore(bool persistent);
    ~WKWebsiteDataStore() override;
    bool isPersistent() const { return m_persistent; }

    struct Cookies;  // libcurl's shared cookie jar
    Cookies& cookies() { return *m_cookies; }

private:
    bool m_persistent;
    std::unique_ptr<Cookies> m_cookies;
};

class WKPreferences : public Object {
public:
    bool javaScriptEnabled() const { return m_js; }
    void setJavaScriptEnabled(bool on) { m_js = on; }
    // The longest one evaluation may run (milliseconds of the page thread's processor time).
    uint32_t scriptTimeBudgetMs() const { return m_budgetMs; }
    void setScriptTimeBudgetMs(uint32_t ms) { m_budgetMs = ms; }

private:
    bool m_js = true;
    uint32_t m_budgetMs = 2000;
};

// The origin of a page: scheme, host and port, as a browser keeps pages apart by. Scheme and
// host are lower case; port is 0 when the address names none or the scheme's own (80 for
// http, 443 for https). An address that names no host (or cannot be read) has an opaque
// origin: empty protocol, the same origin as nothing, itself included.
struct WKSecurityOrigin {
    std::string protocol;  // "http", without "://"
    std::string host;
    int64_t port = 0;

    static WKSecurityOrigin originWithURL(const std::string& url);
    bool isOpaque() const { return protocol.empty() || host.empty(); }
    bool isSameOrigin(const WKSecurityOrigin& other) const {
        return !isOpaque() && protocol == other.protocol && host == other.host && port == other.port;
    }
    // "http://host" or "http://host:port"; "null" when opaque (for log lines).
    std::string text() const;
};

// The frame a script ran in: the page's address and origin when the script posted a message or
// asked for a dialog (the page it belongs to, even when the view has moved on since).
struct WKFrameInfo {
    bool mainFrame = true;
    NSURLRequest request;
    WKSecurityOrigin securityOrigin;
};

enum class WKNavigationType { LinkActivated, FormSubmitted, BackForward, Reload, Other };
struct WKNavigationAction {
    NSURLRequest request;
    WKNavigationType navigationType = WKNavigationType::Other;
    // Absent for a link or window.open aimed at another window.
    std::optional<WKFrameInfo> targetFrame;
};
struct WKNavigationResponse {
    NSHTTPURLResponse response;
    bool forMainFrame = true;
};
enum class WKNavigationActionPolicy { Cancel, Allow };
enum class WKNavigationResponsePolicy { Cancel, Allow };

// One load, as the navigation delegate's calls name it.
class WKNavigation : public Object {
public:
    uint64_t serial() const { return m_serial; }
    const NSURLRequest& request() const { return m_request; }

private:
    template <class T, class... Args>
    friend std::shared_ptr<T> make(Args&&... args);
    WKNavigation(uint64_t serial, NSURLRequest request) : m_serial(serial), m_request(std::move(request)) {}
    uint64_t m_serial;
    NSURLRequest m_request;
};
using WKNavigationRef = std::shared_ptr<WKNavigation>;

class WKScriptMessage {
public:
    WKScriptMessage(std::string name, std::string bodyJson, std::weak_ptr<WKWebView> webView, WKFrameInfo frameInfo = {});
    const std::string& name() const { return m_name; }
    // The page that posted it. A handler that acts for the user checks its securityOrigin.
    const WKFrameInfo& frameInfo() const { return m_frameInfo; }
    // The posted value, parsed from its JSON text (null when it was undefined).
    const Value& body() const { return m_body; }
    const std::string& bodyJson() const { return m_bodyJson; }
    WKWebViewRef webView() const { return m_webView.lock(); }

private:
    std::string m_name;
    std::string m_bodyJson;
    Value m_body;
    std::weak_ptr<WKWebView> m_webView;
    WKFrameInfo m_frameInfo;
};

class WKScriptMessageHandler {
public:
    virtual ~WKScriptMessageHandler() = default;
    virtual void userContentController(WKUserContentController& controller, const WKScriptMessage& message) = 0;
};

// The script message handlers by name (held weakly: a handler that went hears nothing).
class WKUserContentController : public Object {
public:
    void addScriptMessageHandler(const std::shared_ptr<WKScriptMessageHandler>& handler, const std::string& name);
    void removeScriptMessageHandlerForName(const std::string& name);
    std::vector<std::string> handlerNames() const;
    std::shared_ptr<WKScriptMessageHandler> handlerNamed(const std::string& name) const;

private:
    std::map<std::string, std::weak_ptr<WKScriptMessageHandler>> m_handlers;
};

class WKWebViewConfiguration : public Object {
public:
    WKWebViewConfiguration();
    const std::shared_ptr<WKPreferences>& preferences() const { return m_preferences; }
    void setPreferences(std::shared_ptr<WKPreferences> p) { m_preferences = std::move(p); }
    const std::shared_ptr<WKUserContentController>& userContentController() const { return m_userContent; }
    void setUserContentController(std::shared_ptr<WKUserContentController> c) { m_userContent = std::move(c); }
    const std::shared_ptr<WKWebsiteDataStore>& websiteDataStore() const { return m_dataStore; }
    void setWebsiteDataStore(std::shared_ptr<WKWebsiteDataStore> s) { m_dataStore = std::move(s); }

private:
    std::shared_ptr<WKPreferences> m_preferences;
    std::shared_ptr<WKUserContentController> m_userContent;
    std::shared_ptr<WKWebsiteDataStore> m_dataStore;
};

class WKNavigationDelegate {
public:
    virtual ~WKNavigationDelegate() = default;
    virtual void decidePolicyForNavigationAction(WKWebView& webView, const WKNavigationAction& action,
                                                 std::function<void(WKNavigationActionPolicy)> decisionHandler) {
        decisionHandler(WKNavigationActionPolicy::Allow);
    }
    virtual void decidePolicyForNavigationResponse(WKWebView& webView, const WKNavigationResponse& response,
                                                   std::function<void(WKNavigationResponsePolicy)> decisionHandler) {
        decisionHandler(WKNavigationResponsePolicy::Allow);
    }
    virtual void didStartProvisionalNavigation(WKWebView& webView, const WKNavigationRef& navigation) {}
    virtual void didCommitNavigation(WKWebView& webView, const WKNavigationRef& navigation) {}
    virtual void didFinishNavigation(WKWebView& webView, const WKNavigationRef& navigation) {}
    virtual void didFailProvisionalNavigation(WKWebView& webView, const WKNavigationRef& navigation, const Error& error) {}
    virtual void didFailNavigation(WKWebView& webView, const WKNavigationRef& navigation, const Error& error) {}
};

class WKUIDelegate {
public:
    virtual ~WKUIDelegate() = default;
    // A link or window.open aimed at another window: the new view, or null to open nothing.
    virtual WKWebViewRef createWebViewWithConfiguration(WKWebView& webView, const std::shared_ptr<WKWebViewConfiguration>& configuration,
                                                        const WKNavigationAction& action) {
        return nullptr;
    }
    // The page waits until completion is called (each exactly once).
    virtual void runJavaScriptAlertPanelWithMessage(WKWebView& webView, const std::string& message,
                                                    const WKFrameInfo& frame, std::function<void()> completion) {
        completion();
    }
    virtual void runJavaScriptConfirmPanelWithMessage(WKWebView& webView, const std::string& message,
                                                      const WKFrameInfo& frame, std::function<void(bool)> completion) {
        completion(false);
    }
    virtual void runJavaScriptTextInputPanelWithPrompt(WKWebView& webView, const std::string& prompt,
                                                       const std::string& defaultText, const WKFrameInfo& frame,
                                                       std::function<void(std::optional<std::string>)> completion) {
        completion(std::nullopt);
    }
};

class WKWebView : public UIView {
public:
    static constexpr const char* kErrorDomain = "WKErrorDomain";
    static constexpr int64_t kUnknown = 1;
    static constexpr int64_t kWebViewInvalidated = 3;
    static constexpr int64_t kJavaScriptExceptionOccurred = 4;
    // Fetch failures: domain kURLErrorDomain with libcurl's result code; a page above the cap
    // has kPageTooLarge, an address that is not http or https kUnsupportedURL.
    static constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
    static constexpr int64_t kPageTooLarge = -1103;
    static constexpr int64_t kUnsupportedURL = -1002;
    static constexpr size_t kMaxPageBytes = 4 * 1024 * 1024;

    WKWebView(const CGRect& frame, std::shared_ptr<WKWebViewConfiguration> configuration);
    ~WKWebView() override;

    const std::shared_ptr<WKWebViewConfiguration>& configuration() const { return m_configuration; }
    void setNavigationDelegate(std::weak_ptr<WKNavigationDelegate> d) { m_navigationDelegate = std::move(d); }
    void setUIDelegate(std::weak_ptr<WKUIDelegate> d) { m_uiDelegate = std::move(d); }

    // Starts loading request (a load under way is dropped); the navigation, or null when the
    // delegate's policy is still pending or cancelled it.
    WKNavigationRef loadRequest(const NSURLRequest& request);
    // The last request again.
    WKNavigationRef reload();
    void stopLoading();
    void evaluateJavaScript(const std::string& script, std::function<void(const Value& result, const std::optional<Error>& error)> completion);

    // The committed page.
    const std::string& URL() const { return m_url; }
    const std::string& title() const { return m_title; }
    const std::string& visibleText() const { return m_text; }
    bool isLoading() const { return m_loading; }
    double estimatedProgress() const { return m_progress; }

    struct Link {
        std::string href;
        std::string target;
        std::string text;
    };
    const std::vector<Link>& links() const { return m_links; }
    // Follows the page's first link whose text is text, as a tap would; false when none.
    bool activateLink(const std::string& text);

    UIScrollView& scrollView() { return *m_scrollView; }
    UILabel& contentLabel() { return *m_label; }

    // Key-value observation of "estimatedProgress", "title" and "loading": callback gets the
    // view and the key path after each change. One callback per observer and key path.
    using Observer = std::function<void(WKWebView& webView, const std::string& keyPath)>;
    void addObserver(const void* observer, const std::string& keyPath, Observer callback);
    void removeObserver(const void* observer, const std::string& keyPath);

    void layoutSubviews() override;

    struct PageThread;

private:
    void Start(const NSURLRequest& request, uint64_t serial);
    void OnFetched(uint64_t serial, NSHTTPURLResponse response, std::string body, std::optional<Error> error);
    void Commit(uint64_t serial, const NSHTTPURLResponse& response, std::string body);
    void OnScriptsDone(uint64_t serial);
    void Navigate(const std::string& url, const std::string& target, WKNavigationType type);
    void SetProgress(double p);
    void SetLoading(bool on);
    void SetTitle(std::string title);
    void Notify(const std::string& keyPath);
    void ShowPage();
    std::shared_ptr<PageThread> Page();
    std::weak_ptr<WKWebView> Weak();

    std::shared_ptr<WKWebViewConfiguration> m_configuration;
    std::weak_ptr<WKNavigationDelegate> m_navigationDelegate;
    std::weak_ptr<WKUIDelegate> m_uiDelegate;
    std::shared_ptr<UIScrollView> m_scrollView;
    std::shared_ptr<UILabel> m_label;
    std::shared_ptr<PageThread> m_page;  // made by the first load or evaluation
    std::map<std::pair<const void*, std::string>, Observer> m_observers;
    WKNavigationRef m_navigation;  // the load under way
    NSURLRequest m_lastRequest;
    bool m_hasRequest = false;
    uint64_t m_serial = 0;
    std::string m_url;
    std::string m_title;
    std::string m_text;
    std::vector<Link> m_links;
    bool m_loading = false;
    bool m_committed = false;
    double m_progress = 0;
    uint64_t m_evaluationSerial = 0;
    std::map<uint64_t, std::function<void(const Value&, const std::optional<Error>&)>> m_evaluations;
};

}  // namespace zmplatform
