#include "platform/webkit/ScriptEngine.h"

#include <time.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "duktape.h"
#include "platform/Console.h"
#include "platform/foundation/Value.h"

namespace zmplatform::webkit {

namespace {

// The shim, compiled as a function of (global, names, title, href, natives).
const char kShim[] = R"JS(
(function (g, names, title, href, n) {
  function text(v) { return v === undefined || v === null ? "" : String(v); }
  var handlers = {};
  names.forEach(function (name) {
    handlers[name] = {
      postMessage: function (v) {
        var json = JSON.stringify(v);
        n.post(name, json === undefined ? "null" : json);
      }
    };
  });
  g.window = g;
  g.self = g;
  g.webkit = { messageHandlers: handlers };
  var currentTitle = title;
  g.document = {};
  Object.defineProperty(g.document, "title", {
    get: function () { return currentTitle; },
    set: function (v) { currentTitle = text(v); n.title(currentTitle); }
  });
  g.location = {};
  Object.defineProperty(g.location, "href", {
    get: function () { return href; },
    set: function (v) { n.open(text(v), "_self"); }
  });
  g.location.toString = function () { return href; };
  g.alert = function (m) { n.alert(text(m)); };
  g.confirm = function (m) { return n.confirm(text(m)); };
  g.prompt = function (m, d) { return n.prompt(text(m), text(d)); };
  g.open = function (u, target) { n.open(text(u), text(target)); return null; };
  function log() { n.console(Array.prototype.map.call(arguments, text).join(" ")); }
  g.console = { log: log, info: log, warn: log, error: log, debug: log };
})
)JS";

ScriptEngine& EngineOf(duk_context* ctx) {
    duk_memory_functions funcs;
    duk_get_memory_functions(ctx, &funcs);
    return *static_cast<ScriptEngine*>(funcs.udata);
}

std::string Arg(duk_context* ctx, duk_idx_t i) {
    duk_size_t len = 0;
    const char* s = duk_safe_to_lstring(ctx, i, &len);
    return s ? std::string(s, len) : std::string();
}

duk_ret_t NativePost(duk_context* ctx) {
    EngineOf(ctx).host().postMessage(Arg(ctx, 0), Arg(ctx, 1));
    return 0;
}
duk_ret_t NativeAlert(duk_context* ctx) {
    ScriptEngine& e = EngineOf(ctx);
    std::string message = Arg(ctx, 0);
    e.uncounted([&] { e.host().alert(message); });
    return 0;
}
duk_ret_t NativeConfirm(duk_context* ctx) {
    ScriptEngine& e = EngineOf(ctx);
    std::string message = Arg(ctx, 0);
    bool yes = e.uncounted([&] { return e.host().confirm(message); });
    duk_push_boolean(ctx, yes);
    return 1;
}
duk_ret_t NativePrompt(duk_context* ctx) {
    ScriptEngine& e = EngineOf(ctx);
    std::string message = Arg(ctx, 0), def = Arg(ctx, 1);
    std::optional<std::string> answer = e.uncounted([&] { return e.host().prompt(message, def); });
    if (answer) duk_push_lstring(ctx, answer->data(), answer->size());
    else duk_push_null(ctx);
    return 1;
}
duk_ret_t NativeTitle(duk_context* ctx) {
    EngineOf(ctx).host().setTitle(Arg(ctx, 0));
    return 0;
}
duk_ret_t NativeOpen(duk_context* ctx) {
    EngineOf(ctx).host().open(Arg(ctx, 0), Arg(ctx, 1));
    return 0;
}
duk_ret_t NativeConsole(duk_context* ctx) {
    EngineOf(ctx).host().console(Arg(ctx, 0));
    return 0;
}

void Fatal(void*, const char* msg) {
    std::fprintf(stderr, "page script engine: fatal error: %s\n", msg ? msg : "");
    std::abort();
}

// Each block carries its size in front, so that the heap's bytes can be counted against the
// cap. An allocation past the cap fails; Duktape collects garbage and, failing again, throws a
// RangeError into the script.
constexpr size_t kHeader = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t) : sizeof(size_t);

size_t& SizeOf(void* block) { return *static_cast<size_t*>(block); }

void* Alloc(void* udata, duk_size_t size) {
    ScriptEngine& engine = *static_cast<ScriptEngine*>(udata);
    size_t& used = engine.heapBytes;
    if (used > engine.maxHeapBytes || size > engine.maxHeapBytes - used) return nullptr;
    void* block = std::malloc(kHeader + size);
    if (!block) return nullptr;
    SizeOf(block) = size;
    used += size;
    return static_cast<char*>(block) + kHeader;
}
void Free(void* udata, void* p) {
    if (!p) return;
    void* block = static_cast<char*>(p) - kHeader;
    static_cast<ScriptEngine*>(udata)->heapBytes -= SizeOf(block);
    std::free(block);
}
void* Realloc(void* udata, void* p, duk_size_t size) {
    if (!p) return Alloc(udata, size);
    if (size == 0) {
        Free(udata, p);
        return nullptr;
    }
    ScriptEngine& engine = *static_cast<ScriptEngine*>(udata);
    size_t& used = engine.heapBytes;
    void* block = static_cast<char*>(p) - kHeader;
    const size_t old = SizeOf(block);
    if (size > old && (used > engine.maxHeapBytes || size - old > engine.maxHeapBytes - used)) return nullptr;
    void* grown = std::realloc(block, kHeader + size);
    if (!grown) return nullptr;
    SizeOf(grown) = size;
    used = used - old + size;
    return static_cast<char*>(grown) + kHeader;
}

struct Source {
    const std::string* text;
    const std::string* name;
};

// Compiles and runs the source in protected mode: pushing its text may itself fail on a full heap.
duk_ret_t CompileAndRun(duk_context* ctx, void* udata) {
    const Source& source = *static_cast<const Source*>(udata);
    duk_push_lstring(ctx, source.text->data(), source.text->size());
    duk_push_lstring(ctx, source.name->data(), source.name->size());
    duk_compile(ctx, DUK_COMPILE_EVAL);
    duk_call(ctx, 0);
    return 1;
}

}  // namespace

int64_t ScriptEngine::Now() {
    // The calling thread's processor time: a script is measured by the work it does, not by
    // how long a busy machine kept its thread waiting.
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0)
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

bool ScriptEngine::overBudget() const {
    return m_interrupted.load() || (m_stop && m_stop->load()) || Now() > m_deadlineNs.load();
}

ScriptEngine::ScriptEngine(ScriptHost& host, const PageFacts& page)
    : maxHeapBytes(page.maxHeapBytes), m_host(host), m_stop(page.stop) {
    m_deadlineNs = INT64_MAX;  // the shim's own set-up has no budget
    m_ctx = duk_create_heap(Alloc, Realloc, Free, this, Fatal);
    if (!m_ctx) return;
    duk_push_string(m_ctx, kShim);
    duk_push_string(m_ctx, "shim");
    if (duk_pcompile(m_ctx, DUK_COMPILE_EVAL) != 0 || duk_pcall(m_ctx, 0) != 0) {
        ConsoleWrite(std::string("page script engine: the shim did not compile: ") + duk_safe_to_string(m_ctx, -1));
        duk_pop(m_ctx);
        return;
    }
    duk_push_global_object(m_ctx);
    Value names = Value::Array();
    for (const std::string& name : page.handlerNames) names.append(Value(name));
    std::string namesJson = names.toJson().value_or("[]");
    duk_push_lstring(m_ctx, namesJson.data(), namesJson.size());
    duk_json_decode(m_ctx, -1);
    duk_push_lstring(m_ctx, page.title.data(), page.title.size());
    duk_push_lstring(m_ctx, page.href.data(), page.href.size());
    const duk_function_list_entry natives[] = {
        {"post", NativePost, 2},   {"alert", NativeAlert, 1}, {"confirm", NativeConfirm, 1},
        {"prompt", NativePrompt, 2}, {"title", NativeTitle, 1}, {"open", NativeOpen, 2},
        {"console", NativeConsole, 1}, {nullptr, nullptr, 0}};
    duk_push_object(m_ctx);
    duk_put_function_list(m_ctx, -1, natives);
    if (duk_pcall(m_ctx, 5) != 0)
        ConsoleWrite(std::string("page script engine: the shim failed: ") + duk_safe_to_string(m_ctx, -1));
    duk_pop(m_ctx);
}

ScriptEngine::~ScriptEngine() {
    if (m_ctx) duk_destroy_heap(m_ctx);
}

ScriptEngine::Result ScriptEngine::evaluate(const std::string& source, const std::string& name, uint32_t budgetMs) {
    Result result;
    if (!m_ctx) {
        result.error = "no script engine";
        return result;
    }
    m_deadlineNs = Now() + static_cast<int64_t>(budgetMs) * 1000000LL;
    Source input{&source, &name};
    if (duk_safe_call(m_ctx, CompileAndRun, &input, 0, 1) != DUK_EXEC_SUCCESS) {
        result.overBudget = overBudget();
        result.error = duk_safe_to_string(m_ctx, -1);
        duk_pop(m_ctx);
        return result;
    }
    result.ok = true;
    if (duk_is_undefined(m_ctx, -1) || duk_is_function(m_ctx, -1)) {
        result.json = "null";
    } else {
        // JSON.stringify may itself throw (a cyclic value) or run out of budget.
        duk_dup(m_ctx, -1);
        auto encode = [](duk_context* c, void*) -> duk_ret_t {
            duk_json_encode(c, -1);
            return 1;
        };
        if (duk_safe_call(m_ctx, encode, nullptr, 1, 1) == DUK_EXEC_SUCCESS && duk_is_string(m_ctx, -1)) {
            result.json = duk_get_string(m_ctx, -1);
        } else {
            result.json = "null";
        }
        duk_pop(m_ctx);
    }
    duk_pop(m_ctx);
    return result;
}

}  // namespace zmplatform::webkit

extern "C" int zm_duk_exec_timeout(void* udata) {
    return udata && static_cast<zmplatform::webkit::ScriptEngine*>(udata)->overBudget() ? 1 : 0;
}
