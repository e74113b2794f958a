#include <curl/curl.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/Console.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/FtpWriteStream.h"
#include "platform/webkit/PageText.h"
#include "platform/webkit/ScriptEngine.h"
#include "platform/webkit/WebKit.h"

namespace zmplatform {

// ---- data store ----

struct WKWebsiteDataStore::Cookies {
    std::mutex lock;
    CURLSH* share = nullptr;
    Cookies() {
        FtpWriteStream::initialiseLibcurl();
        share = curl_share_init();
        if (!share) return;
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data, curl_lock_access, void* self) {
            static_cast<Cookies*>(self)->lock.lock();
        });
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC,
                          +[](CURL*, curl_lock_data, void* self) { static_cast<Cookies*>(self)->lock.unlock(); });
    }
    ~Cookies() {
        if (share) curl_share_cleanup(share);
    }
};

WKWebsiteDataStore::WKWebsiteDataStore(bool persistent) : m_persistent(persistent), m_cookies(std::make_unique<Cookies>()) {}
WKWebsiteDataStore::~WKWebsiteDataStore() = default;

std::shared_ptr<WKWebsiteDataStore> WKWebsiteDataStore::defaultDataStore() {
    // The process's store: kept for the process (its pages' cookies live as long).
    static const std::shared_ptr<WKWebsiteDataStore> store = make<WKWebsiteDataStore>(true);
    return store;
}

std::shared_ptr<WKWebsiteDataStore> WKWebsiteDataStore::nonPersistentDataStore() {
    return make<WKWebsiteDataStore>(false);
}

// ---- configuration, content controller, message ----

WKWebViewConfiguration::WKWebViewConfiguration()
    : m_preferences(make<WKPreferences>()),
      m_userContent(make<WKUserContentController>()),
      m_dataStore(WKWebsiteDataStore::defaultDataStore()) {}

void WKUserContentController::addScriptMessageHandler(const std::shared_ptr<WKScriptMessageHandler>& handler,
                                                      const std::string& name) {
    if (!handler || name.empty()) return;
    m_handlers[name] = handler;
}

void WKUserContentController::removeScriptMessageHandlerForName(const std::string& name) { m_handlers.erase(name); }

std::vector<std::string> WKUserContentController::handlerNames() const {
    std::vector<std::string> names;
    for (const auto& [name, handler] : m_handlers) names.push_back(name);
    return names;
}

std::shared_ptr<WKScriptMessageHandler> WKUserContentController::handlerNamed(const std::string& name) const {
    auto it = m_handlers.find(name);
    return it == m_handlers.end() ? nullptr : it->second.lock();
}

WKScriptMessage::WKScriptMessage(std::string name, std::string bodyJson, std::weak_ptr<WKWebView> webView, WKFrameInfo frameInfo)
    : m_name(std::move(name)), m_bodyJson(std::move(bodyJson)), m_webView(std::move(webView)), m_frameInfo(std::move(frameInfo)) {
    m_body = Value::fromJson(m_bodyJson).value_or(Value());
}

WKSecurityOrigin WKSecurityOrigin::originWithURL(const std::string& url) {
    WKSecurityOrigin origin;
    CURLU* h = curl_url();
    if (!h) return origin;
    auto part = [h](CURLUPart which, unsigned flags) {
        std::string out;
        char* text = nullptr;
        if (curl_url_get(h, which, &text, flags) == CURLUE_OK && text) out = text;
        if (text) curl_free(text);
        return out;
    };
    auto lower = [](std::string t) {
        for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return t;
    };
    if (!url.empty() && curl_url_set(h, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        std::string scheme = lower(part(CURLUPART_SCHEME, 0));
        std::string host = lower(part(CURLUPART_HOST, 0));
        // A link-local IPv6 address names its interface apart: fe80::1 on one is not on another.
        const std::string zone = part(CURLUPART_ZONEID, 0);
        if (!zone.empty() && host.size() > 1 && host.back() == ']') host.insert(host.size() - 1, "%25" + zone);
        if (!scheme.empty() && !host.empty()) {
            origin.protocol = std::move(scheme);
            origin.host = std::move(host);
            // The port as the address names it (none: the scheme's own).
            const std::string port = part(CURLUPART_PORT, 0);
            if (!port.empty()) origin.port = std::strtoll(port.c_str(), nullptr, 10);
            if ((origin.protocol == "http" && origin.port == 80) || (origin.protocol == "https" && origin.port == 443))
                origin.port = 0;
        }
    }
    curl_url_cleanup(h);
    return origin;
}

std::string WKSecurityOrigin::text() const {
    if (isOpaque()) return "null";
    return protocol + "://" + host + (port ? ":" + std::to_string(port) : "");
}

// ---- the page thread ----

namespace {

struct FetchResult {
    NSHTTPURLResponse response;
    std::string body;
    std::optional<Error> error;
};

Error UrlError(int64_t code, const std::string& text, const std::string& url) {
    Value::Dict info;
    info.emplace(Error::kLocalizedDescriptionKey, Value(text));
    info.emplace("NSErrorFailingURLStringKey", Value(url));
    return Error(WKWebView::kURLErrorDomain, code, std::move(info));
}

bool IsWebScheme(const std::string& url) {
    auto starts = [&](const char* p) {
        size_t n = std::char_traits<char>::length(p);
        if (url.size() < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

// url resolved against base (both whole addresses); empty when it cannot be.
std::string Resolve(const std::string& base, const std::string& url) {
    CURLU* h = curl_url();
    if (!h) return "";
    std::string out;
    bool ok = (base.empty() || curl_url_set(h, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK) &&
              curl_url_set(h, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    char* text = nullptr;
    if (ok && curl_url_get(h, CURLUPART_URL, &text, 0) == CURLUE_OK && text) out = text;
    if (text) curl_free(text);
    curl_url_cleanup(h);
    return out;
}

}  // namespace

struct WKWebView::PageThread : webkit::ScriptHost, std::enable_shared_from_this<PageThread> {
    // Set once on the main thread before the thread starts, read-only afterwards.
    std::weak_ptr<WKWebView> view;
    uint32_t budgetMs = 2000;

    std::atomic<bool> stopping{false};
    std::atomic<uint64_t> wanted{0};  // the serial of the load wanted; fetches of others abort
    CURLM* multi = nullptr;           // made with the thread, woken from any thread

    // m_lock guards jobs, dialog, pendingTitle and started; never held while a job, a host call or curl runs.
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::optional<std::string> pendingTitle;  // set by the page, not yet handed to the view
    struct Dialog {
        bool answered = false;
        bool yes = false;
        std::optional<std::string> text;
    };
    std::thread thread;
    bool started = false;

    std::unique_ptr<webkit::ScriptEngine> engine;  // page thread only
    uint64_t engineSerial = 0;                     // the load whose page the engine runs
    WKFrameInfo engineFrame;                       // page thread only: that page's address and origin

    void SetEnginePage(const std::string& href) {
        engineFrame = WKFrameInfo{};
        engineFrame.request = NSURLRequest::requestWithURL(href);
        engineFrame.securityOrigin = WKSecurityOrigin::originWithURL(href);
    }

    ~PageThread() override {
        if (multi) curl_multi_cleanup(multi);
    }

    void StartIfNeeded() {
        std::lock_guard<std::mutex> g(lock);
        if (started) return;
        started = true;
        FtpWriteStream::initialiseLibcurl();
        multi = curl_multi_init();
        thread = std::thread([self = shared_from_this()] {
            pthread_setname_np(pthread_self(), "WebPage");
            self->Run();
        });
    }

    void Enqueue(std::function<void()> job) {
        StartIfNeeded();
        {
            std::lock_guard<std::mutex> g(lock);
            if (stopping) return;
            jobs.push_back(std::move(job));
        }
        wake.notify_all();
    }

    void Run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> g(lock);
                wake.wait(g, [&] { return stopping.load() || !jobs.empty(); });
                if (stopping) break;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
        engine.reset();
    }

    // Ends the thread: a fetch aborts, a script stops, a dialog waited for counts as cancelled.
    void Stop() {
        {
            std::lock_guard<std::mutex> g(lock);
            stopping = true;
            jobs.clear();
        }
        wake.notify_all();
        if (multi) curl_multi_wakeup(multi);
        if (thread.joinable()) thread.join();
    }

    void Interrupt() {
        if (multi) curl_multi_wakeup(multi);
    }

    // Hands call to the view on the main thread; dropped once the view has gone.
    void Post(std::function<void(WKWebView&)> call) {
        DispatchQueue::main().async([weak = view, call = std::move(call)] {
            if (WKWebViewRef v = weak.lock()) call(*v);
        });
    }

    FetchResult Fetch(uint64_t serial, const NSURLRequest& request, std::shared_ptr<WKWebsiteDataStore> store) {
        FetchResult out;
        out.response.url = request.url;
        struct Transfer {
            std::string body;
            bool tooLarge = false;
        } t;
        CURL* curl = curl_easy_init();
        if (!curl || !multi) {
            if (curl) curl_easy_cleanup(curl);
            out.error = UrlError(kUnknown, "the page could not be fetched", request.url);
            return out;
        }
        char errorBuffer[CURL_ERROR_SIZE] = {0};
        curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxPageBytes));
        const double seconds = request.timeoutInterval > 0 ? request.timeoutInterval : 60;
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(seconds * 1000));
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/5.0 (ZMeeting) AppleWebKit");
        if (request.cachePolicy == NSURLRequestCachePolicy::ReloadIgnoringLocalCacheData)
            curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        if (store && store->cookies().share) {
            curl_easy_setopt(curl, CURLOPT_SHARE, store->cookies().share);
            curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
        }
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* user) -> size_t {
            auto* tr = static_cast<Transfer*>(user);
            const size_t bytes = size * n;
            if (tr->body.size() + bytes > kMaxPageBytes) {
                tr->tooLarge = true;
                return 0;
            }
            tr->body.append(data, bytes);
            return bytes;
        });
        curl_multi_add_handle(multi, curl);
        CURLcode result = CURLE_OK;
        bool aborted = false;
        for (;;) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            bool done = false;
            while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
                if (m->msg == CURLMSG_DONE && m->easy_handle == curl) {
                    result = m->data.result;
                    done = true;
                }
            }
            if (done) break;
            if (stopping || wanted.load() != serial) {
                aborted = true;
                break;
            }
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        char* effective = nullptr;
        curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
        char* type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        out.response.statusCode = status;
        if (effective) out.response.url = effective;
        if (type) {
            std::string mime = type;
            mime = mime.substr(0, mime.find(';'));
            while (!mime.empty() && mime.back() == ' ') mime.pop_back();
            out.response.mimeType = mime;
        }
        curl_multi_remove_handle(multi, curl);
        curl_easy_cleanup(curl);
        if (aborted) {
            out.error = UrlError(-999, "cancelled", request.url);
        } else if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            out.error = UrlError(kPageTooLarge, "the page is larger than " + std::to_string(kMaxPageBytes) + " bytes", request.url);
        } else if (result != CURLE_OK) {
            std::string why = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
            out.error = UrlError(static_cast<int64_t>(result), why, request.url);
        }
        out.body = std::move(t.body);
        return out;
    }

    // ---- what the scripts call (page thread) ----

    void postMessage(const std::string& handler, const std::string& json) override {
        // The page posting is the engine's now; by the time the message is delivered the view
        // may show another.
        Post([handler, json, frame = engineFrame](WKWebView& v) {
            auto controller = v.configuration()->userContentController();
            if (!controller) return;
            auto receiver = controller->handlerNamed(handler);
            if (!receiver) return;
            WKScriptMessage message(handler, json, v.Weak(), frame);
            receiver->userContentController(*controller, message);
        });
    }

    std::shared_ptr<Dialog> WaitForAnswer(const std::function<void(WKWebView&, std::function<void(std::shared_ptr<Dialog>)>)>& present) {
        auto dialog = std::make_shared<Dialog>();
        std::weak_ptr<PageThread> weak = shared_from_this();
        Post([present, weak, dialog](WKWebView& v) {
            present(v, [weak, dialog](std::shared_ptr<Dialog> answer) {
                auto self = weak.lock();
                if (!self) return;
                {
                    std::lock_guard<std::mutex> g(self->lock);
                    if (dialog->answered) return;  // each dialog is answered once
                    dialog->yes = answer->yes;
                    dialog->text = answer->text;
                    dialog->answered = true;
                }
                self->wake.notify_all();
            });
        });
        std::unique_lock<std::mutex> g(lock);
        wake.wait(g, [&] { return dialog->answered || stopping.load(); });
        return dialog;
    }

    void alert(const std::string& text) override {
        WaitForAnswer([text, frame = engineFrame](WKWebView& v, std::function<void(std::shared_ptr<Dialog>)> answer) {
            auto ui = v.m_uiDelegate.lock();
            auto done = [answer] { answer(std::make_shared<Dialog>()); };
            if (ui) ui->runJavaScriptAlertPanelWithMessage(v, text, frame, done);
            else done();
        });
    }

    bool confirm(const std::string& text) override {
        auto d = WaitForAnswer([text, frame = engineFrame](WKWebView& v, std::function<void(std::shared_ptr<Dialog>)> answer) {
            auto ui = v.m_uiDelegate.lock();
            auto done = [answer](bool yes) {
                auto a = std::make_shared<Dialog>();
                a->yes = yes;
                answer(a);
            };
            if (ui) ui->runJavaScriptConfirmPanelWithMessage(v, text, frame, done);
            else done(false);
        });
        return d->answered && d->yes;
    }

    std::optional<std::string> prompt(const std::string& text, const std::string& defaultText) override {
        auto d = WaitForAnswer([text, defaultText, frame = engineFrame](WKWebView& v, std::function<void(std::shared_ptr<Dialog>)> answer) {
            auto ui = v.m_uiDelegate.lock();
            auto done = [answer](std::optional<std::string> reply) {
                auto a = std::make_shared<Dialog>();
                a->text = std::move(reply);
                answer(a);
            };
            if (ui) ui->runJavaScriptTextInputPanelWithPrompt(v, text, defaultText, frame, done);
            else done(std::nullopt);
        });
        return d->answered ? d->text : std::nullopt;
    }

    void setTitle(const std::string& title) override {
        // One hand-over at a time carries the latest title: a page setting it in a loop must
        // not queue a redraw of the view per setting.
        {
            std::lock_guard<std::mutex> g(lock);
            const bool posted = pendingTitle.has_value();
            pendingTitle = title;
            if (posted) return;
        }
        std::weak_ptr<PageThread> weak = shared_from_this();
        Post([weak](WKWebView& v) {
            auto self = weak.lock();
            if (!self) return;
            std::string latest;
            {
                std::lock_guard<std::mutex> g(self->lock);
                if (!self->pendingTitle) return;
                latest = std::move(*self->pendingTitle);
                self->pendingTitle.reset();
            }
            v.SetTitle(std::move(latest));
            v.ShowPage();
        });
    }

    void open(const std::string& url, const std::string& target) override {
        Post([url, target](WKWebView& v) { v.Navigate(url, target, WKNavigationType::LinkActivated); });
    }

    void console(const std::string& line) override { ConsoleWrite("page console: " + line); }

    // Runs source in the page's engine (a blank one before any page).
    webkit::ScriptEngine::Result Evaluate(const std::string& source, const std::string& name) {
        if (!engine) {
            engine = std::make_unique<webkit::ScriptEngine>(*this, webkit::ScriptEngine::PageFacts{{}, "", "", &stopping});
            SetEnginePage("");
        }
        webkit::ScriptEngine::Result r = engine->evaluate(source, name, budgetMs);
        if (r.overBudget && !stopping)
            ConsoleWrite("page script stopped: over its time budget of " + std::to_string(budgetMs) + " ms (" + name + ")");
        else if (!r.ok && !stopping)
            ConsoleWrite("page script error: " + r.error + " (" + name + ")");
        return r;
    }
};

// ---- the view ----

WKWebView::WKWebView(const CGRect& frame, std::shared_ptr<WKWebViewConfiguration> configuration)
    : UIView(frame), m_configuration(configuration ? std::move(configuration) : make<WKWebViewConfiguration>()) {
    m_scrollView = make<UIScrollView>(bounds());
    m_label = make<UILabel>(CGRect{{8, 8}, {std::max<CGFloat>(0, frame.size.width - 16), 0}});
    m_label->setNumberOfLines(0);
    m_label->setFont(UIFont::systemFontOfSize(14));
    m_scrollView->addSubview(m_label);
    addSubview(m_scrollView);
    setBackgroundColor(UIColor::whiteColor());
}

WKWebView::~WKWebView() {
    if (m_page) m_page->Stop();
    // Scripts still waiting to run end with an error, after this turn.
    for (auto& [id, completion] : m_evaluations) {
        if (!completion) continue;
        DispatchQueue::main().async([completion = std::move(completion)] {
            Value::Dict info;
            info.emplace(Error::kLocalizedDescriptionKey, Value(std::string("the web view went before the script ran")));
            completion(Value(), Error(kErrorDomain, kWebViewInvalidated, std::move(info)));
        });
    }
}

std::weak_ptr<WKWebView> WKWebView::Weak() {
    return std::static_pointer_cast<WKWebView>(shared_from_this());
}

std::shared_ptr<WKWebView::PageThread> WKWebView::Page() {
    if (!m_page) {
        m_page = std::make_shared<PageThread>();
        m_page->view = Weak();
        m_page->budgetMs = m_configuration->preferences() ? m_configuration->preferences()->scriptTimeBudgetMs() : 2000;
    }
    return m_page;
}

void WKWebView::layoutSubviews() {
    UIView::layoutSubviews();
    m_scrollView->setFrame(bounds());
    ShowPage();
}

void WKWebView::ShowPage() {
    std::string shown = m_title;
    if (!m_text.empty()) shown += (shown.empty() ? "" : "\n\n") + m_text;
    const CGFloat width = std::max<CGFloat>(0, bounds().size.width - 16);
    m_label->setText(shown);
    m_label->setPreferredMaxLayoutWidth(width);
    CGSize size = m_label->sizeThatFits({width, 100000});
    m_label->setFrame({{8, 8}, {width, size.height}});
    m_scrollView->setContentSize({bounds().size.width, size.height + 16});
}

void WKWebView::addObserver(const void* observer, const std::string& keyPath, Observer callback) {
    if (!callback) return;
    m_observers[{observer, keyPath}] = std::move(callback);
}

void WKWebView::removeObserver(const void* observer, const std::string& keyPath) { m_observers.erase({observer, keyPath}); }

void WKWebView::Notify(const std::string& keyPath) {
    // Copied: an observer may remove itself or others.
    std::vector<Observer> calls;
    for (const auto& [key, callback] : m_observers)
        if (key.second == keyPath) calls.push_back(callback);
    for (const Observer& call : calls) call(*this, keyPath);
}

void WKWebView::SetProgress(double p) {
    if (p == m_progress) return;
    m_progress = p;
    Notify("estimatedProgress");
}

void WKWebView::SetLoading(bool on) {
    if (on == m_loading) return;
    m_loading = on;
    Notify("loading");
}

void WKWebView::SetTitle(std::string title) {
    if (title == m_title) return;
    m_title = std::move(title);
    Notify("title");
}

WKNavigationRef WKWebView::loadRequest(const NSURLRequest& request) {
    const uint64_t serial = ++m_serial;
    Page()->wanted = serial;  // a fetch under way aborts
    m_page->Interrupt();
    m_navigation = nullptr;
    m_committed = false;
    WKNavigationAction action{request, WKNavigationType::Other, WKFrameInfo{}};
    std::weak_ptr<WKWebView> weak = Weak();
    auto decide = [weak, request, serial](WKNavigationActionPolicy policy) {
        auto self = weak.lock();
        if (!self || self->m_serial != serial) return;
        if (policy == WKNavigationActionPolicy::Allow) self->Start(request, serial);
        else self->SetLoading(false);
    };
    if (auto d = m_navigationDelegate.lock()) d->decidePolicyForNavigationAction(*this, action, decide);
    else decide(WKNavigationActionPolicy::Allow);
    return m_navigation;
}

WKNavigationRef WKWebView::reload() {
    if (!m_hasRequest) return nullptr;
    NSURLRequest again = m_lastRequest;
    if (!m_url.empty()) again.url = m_url;
    return loadRequest(again);
}

void WKWebView::stopLoading() {
    ++m_serial;
    if (m_page) {
        m_page->wanted = m_serial;
        m_page->Interrupt();
    }
    m_navigation = nullptr;
    SetLoading(false);
}

void WKWebView::Start(const NSURLRequest& request, uint64_t serial) {
    m_navigation = make<WKNavigation>(serial, request);
    m_lastRequest = request;
    m_hasRequest = true;
    SetLoading(true);
    SetProgress(0.1);
    WKNavigationRef navigation = m_navigation;
    if (auto d = m_navigationDelegate.lock()) d->didStartProvisionalNavigation(*this, navigation);
    if (m_serial != serial) return;
    if (!IsWebScheme(request.url)) {
        // Reported in a later turn, as a failed fetch would be.
        Page()->Post([serial, url = request.url](WKWebView& v) {
            FetchResult r;
            r.response.url = url;
            r.error = UrlError(kUnsupportedURL, "only http and https addresses are loaded", url);
            v.OnFetched(serial, std::move(r.response), "", r.error);
        });
        return;
    }
    std::shared_ptr<PageThread> page = Page();
    std::shared_ptr<WKWebsiteDataStore> store = m_configuration->websiteDataStore();
    std::weak_ptr<PageThread> weakPage = page;
    page->Enqueue([weakPage, serial, request, store] {
        auto self = weakPage.lock();
        if (!self || self->wanted.load() != serial) return;
        FetchResult r = self->Fetch(serial, request, store);
        self->Post([serial, r = std::move(r)](WKWebView& v) mutable {
            v.OnFetched(serial, std::move(r.response), std::move(r.body), r.error);
        });
    });
}

void WKWebView::OnFetched(uint64_t serial, NSHTTPURLResponse response, std::string body, std::optional<Error> error) {
    if (serial != m_serial || !m_navigation) return;
    WKNavigationRef navigation = m_navigation;
    if (error && response.statusCode > 0) {
        // The server answered, then the page broke off (or grew past the cap): the load
        // commits to an empty page and fails after commit.
        SetProgress(0.5);
        m_url = response.url;
        m_links.clear();
        m_text.clear();
        SetTitle("");
        ShowPage();
        m_committed = true;
        if (auto d = m_navigationDelegate.lock()) d->didCommitNavigation(*this, navigation);
        if (serial != m_serial || m_navigation != navigation) return;
        m_navigation = nullptr;
        SetLoading(false);
        if (auto d = m_navigationDelegate.lock()) d->didFailNavigation(*this, navigation, *error);
        return;
    }
    if (error) {
        // Nothing of the page arrived: the load fails before commit.
        m_navigation = nullptr;
        SetLoading(false);
        if (auto d = m_navigationDelegate.lock()) d->didFailProvisionalNavigation(*this, navigation, *error);
        return;
    }
    SetProgress(0.5);
    std::weak_ptr<WKWebView> weak = Weak();
    auto decide = [weak, serial, response, body = std::move(body)](WKNavigationResponsePolicy policy) mutable {
        auto self = weak.lock();
        if (!self || self->m_serial != serial || !self->m_navigation) return;
        if (policy == WKNavigationResponsePolicy::Allow) {
            self->Commit(serial, response, std::move(body));
            return;
        }
        WKNavigationRef nav = self->m_navigation;
        self->m_navigation = nullptr;
        self->SetLoading(false);
        Value::Dict info;
        info.emplace(Error::kLocalizedDescriptionKey, Value(std::string("frame load interrupted")));
        if (auto d = self->m_navigationDelegate.lock())
            d->didFailProvisionalNavigation(*self, nav, Error("WebKitErrorDomain", 102, std::move(info)));
    };
    WKNavigationResponse navResponse{response, true};
    if (auto d = m_navigationDelegate.lock()) d->decidePolicyForNavigationResponse(*this, navResponse, std::move(decide));
    else decide(WKNavigationResponsePolicy::Allow);
}

void WKWebView::Commit(uint64_t serial, const NSHTTPURLResponse& response, std::string body) {
    WKNavigationRef navigation = m_navigation;
    m_committed = true;
    const std::string html = webkit::ValidUtf8(body);
    const bool markup = response.mimeType.empty() || response.mimeType.find("html") != std::string::npos;
    webkit::PageContent content;
    if (markup) content = webkit::ScanPage(html);
    else if (response.mimeType.rfind("text/", 0) == 0) content.text = html;
    m_url = response.url;
    m_links.clear();
    for (auto& l : content.links) m_links.push_back({l.href, l.target, l.text});
    m_text = content.text;
    SetTitle(content.title);
    ShowPage();
    if (auto d = m_navigationDelegate.lock()) d->didCommitNavigation(*this, navigation);
    if (m_serial != serial) return;
    SetProgress(0.8);
    const bool js = !m_configuration->preferences() || m_configuration->preferences()->javaScriptEnabled();
    std::shared_ptr<PageThread> page = Page();
    webkit::ScriptEngine::PageFacts facts;
    if (auto controller = m_configuration->userContentController()) facts.handlerNames = controller->handlerNames();
    facts.title = m_title;
    facts.href = m_url;
    std::vector<std::string> scripts = js ? std::move(content.scripts) : std::vector<std::string>();
    if (content.externalScripts > 0)
        ConsoleWrite("page " + m_url + ": " + std::to_string(content.externalScripts) + " external script(s) not loaded");
    std::weak_ptr<PageThread> weakPage = page;
    page->Enqueue([weakPage, serial, facts, scripts = std::move(scripts)]() mutable {
        auto self = weakPage.lock();
        if (!self || self->wanted.load() != serial) return;
        facts.stop = &self->stopping;
        self->engine = std::make_unique<webkit::ScriptEngine>(*self, facts);
        self->engineSerial = serial;
        self->SetEnginePage(facts.href);
        for (size_t i = 0; i < scripts.size(); ++i) {
            if (self->stopping || self->wanted.load() != serial) return;
            self->Evaluate(scripts[i], facts.href + " script " + std::to_string(i + 1));
        }
        self->Post([serial](WKWebView& v) { v.OnScriptsDone(serial); });
    });
}

void WKWebView::OnScriptsDone(uint64_t serial) {
    if (serial != m_serial || !m_navigation) return;
    WKNavigationRef navigation = m_navigation;
    m_navigation = nullptr;
    SetProgress(1);
    SetLoading(false);
    if (auto d = m_navigationDelegate.lock()) d->didFinishNavigation(*this, navigation);
}

void WKWebView::Navigate(const std::string& url, const std::string& target, WKNavigationType type) {
    const std::string resolved = Resolve(m_url, url);
    if (resolved.empty()) {
        ConsoleWrite("web view: the address \"" + url + "\" cannot be opened");
        return;
    }
    NSURLRequest request = NSURLRequest::requestWithURL(resolved);
    if (target.empty() || target == "_self" || target == "_top" || target == "_parent") {
        loadRequest(request);
        return;
    }
    // Aimed at another window: the UI delegate decides (no delegate: nothing opens).
    WKNavigationAction action{request, type, std::nullopt};
    auto ui = m_uiDelegate.lock();
    if (!ui) return;
    auto config = make<WKWebViewConfiguration>();
    config->setPreferences(m_configuration->preferences());
    config->setWebsiteDataStore(m_configuration->websiteDataStore());
    if (WKWebViewRef other = ui->createWebViewWithConfiguration(*this, config, action)) other->loadRequest(request);
}

bool WKWebView::activateLink(const std::string& text) {
    for (const Link& link : m_links) {
        if (link.text != text) continue;
        Navigate(link.href, link.target, WKNavigationType::LinkActivated);
        return true;
    }
    return false;
}

void WKWebView::evaluateJavaScript(const std::string& script,
                                   std::function<void(const Value& result, const std::optional<Error>& error)> completion) {
    const uint64_t id = ++m_evaluationSerial;
    m_evaluations[id] = std::move(completion);
    std::shared_ptr<PageThread> page = Page();
    std::weak_ptr<PageThread> weakPage = page;
    page->Enqueue([weakPage, id, script] {
        auto self = weakPage.lock();
        if (!self) return;
        webkit::ScriptEngine::Result r = self->Evaluate(script, "evaluateJavaScript");
        self->Post([id, r](WKWebView& v) {
            auto it = v.m_evaluations.find(id);
            if (it == v.m_evaluations.end()) return;
            auto completion = std::move(it->second);
            v.m_evaluations.erase(it);
            if (!completion) return;
            if (r.ok) {
                completion(Value::fromJson(r.json).value_or(Value()), std::nullopt);
                return;
            }
            Value::Dict info;
            info.emplace(Error::kLocalizedDescriptionKey, Value(r.error));
            completion(Value(), Error(kErrorDomain, r.overBudget ? kUnknown : kJavaScriptExceptionOccurred, std::move(info)));
        });
    });
}

}  // namespace zmplatform
