// The page scripts' engine: one Duktape heap per page, with the shim a service page expects of
// a browser (see WebKit.h), calling back into a ScriptHost. Used on one thread (the web view's
// page thread) but for interrupt, which any thread may call.
//
// Each evaluation runs under a time budget (milliseconds of the calling thread's processor
// time, so that a loaded machine does not stop a short script): Duktape checks it between
// instructions and throws a RangeError once it is spent or interrupt was called. The host's
// blocking calls (the dialogs) are not counted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct duk_hthread;

namespace zmplatform::webkit {

class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    virtual void postMessage(const std::string& handler, const std::string& json) = 0;
    // The dialogs block until answered.
    virtual void alert(const std::string& text) = 0;
    virtual bool confirm(const std::string& text) = 0;
    virtual std::optional<std::string> prompt(const std::string& text, const std::string& defaultText) = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void open(const std::string& url, const std::string& target) = 0;
    virtual void console(const std::string& line) = 0;
};

class ScriptEngine {
public:
    // The most bytes a page's heap holds by default.
    static constexpr size_t kMaxHeapBytes = 256u * 1024 * 1024;

    struct PageFacts {
        std::vector<std::string> handlerNames;  // window.webkit.messageHandlers.<name>
        std::string title;
        std::string href;
        // Set by the owner to stop every evaluation at once (may be null).
        const std::atomic<bool>* stop = nullptr;
        // The bytes the page's heap may hold (kMaxHeapBytes unless the view's preferences say less).
        size_t maxHeapBytes = kMaxHeapBytes;
    };
    struct Result {
        bool ok = false;
        bool overBudget = false;  // stopped by the budget or interrupt
        std::string json;         // the value's JSON text ("null" for undefined or a value JSON cannot hold)
        std::string error;        // the exception's text
    };

    ScriptEngine(ScriptHost& host, const PageFacts& page);
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    Result evaluate(const std::string& source, const std::string& name, uint32_t budgetMs);
    // Stops the evaluation under way and every later one (any thread).
    void interrupt() { m_interrupted = true; }

    // The heap's bytes now and the most it may hold (the allocator's count; page thread only).
    // An allocation past the most fails in the script as a RangeError, so that a page cannot
    // take the app's memory.
    size_t heapBytes = 0;
    size_t maxHeapBytes = kMaxHeapBytes;

    // For the natives and the time-out check.
    ScriptHost& host() { return m_host; }
    bool overBudget() const;
    // Runs a blocking host call without counting its time.
    template <class F>
    auto uncounted(F&& f) {
        const int64_t start = Now();
        struct Restore {
            ScriptEngine* self;
            int64_t start;
            ~Restore() { self->m_deadlineNs += Now() - start; }
        } restore{this, start};
        return f();
    }

private:
    static int64_t Now();

    ScriptHost& m_host;
    duk_hthread* m_ctx = nullptr;
    std::atomic<bool> m_interrupted{false};
    const std::atomic<bool>* m_stop = nullptr;
    std::atomic<int64_t> m_deadlineNs{0};
};

}  // namespace zmplatform::webkit
