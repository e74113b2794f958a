// The web request component against plain libcurl: 1,000 small JSON POSTs to the fake web API
// over HTTP and HTTPS, one and eight at a time. The yardstick is what a careful libcurl user
// writes: one easy handle per sending thread, reused for every request (so its connection and
// TLS session are reused), on the same server in the same run. Several repetitions of each;
// requests per second (the best and the median repetition; goal: a ratio component / libcurl
// of at least 0.8) and the median and 99th-percentile latency (ratio component / libcurl,
// below 1 when the component is faster) are printed.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/BenchCommon.h"
#include "clientcommon/WebRequest/WebRequestImp.h"
#include "tests/peers/webapi/FakeWebApi.h"
#include "tests/support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRequests = 1000;
constexpr int kRepetitions = 5;
const char* kBody = R"({"roomId":42,"size":10})";
const char* kReply = R"({"resCode":1,"resMessage":"ok","result":{"roomId":42}})";

struct Run {
    double perSecond = 0;
    std::vector<double> latenciesMs;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The component, `window` requests outstanding at a time.
class Window : public webrequest::IRespondNotify {
public:
    void OnHeaderRespond(uint32_t, char*, uint32_t) override {}
    void OnDataRespond(uint32_t, char*, uint32_t) override {}
    void OnCompleteRespond(uint32_t id, uint32_t code, char*, uint32_t) override {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> g(lock);
        // The sender notes the start once AsynRequest has returned; a completion may come first.
        auto it = started.find(id);
        if (it != started.end()) {
            latencies.push_back(Ms(now - it->second));
            started.erase(it);
        } else {
            ended[id] = now;
        }
        if (code != webrequest::RESPOND_OK) ++failures;
        --inFlight;
        ++done;
        cond.notify_all();
    }

    std::mutex lock;
    std::condition_variable cond;
    std::map<uint32_t, Clock::time_point> started, ended;
    std::vector<double> latencies;
    int inFlight = 0;
    int done = 0;
    int failures = 0;
};

Run RunComponent(const std::string& url, const std::string& caBundle, int window) {
    webrequest::WebRequestImp web;
    Window w;
    web.Initialize(&w);
    if (!caBundle.empty()) web.SetCaBundle(caBundle.c_str());
    std::string content = "Content-Type:application/json";
    webrequest::HeaderItem item{(uint16_t)content.size(), content.data()};
    webrequest::RequestHeader header{1, &item};
    webrequest::Request r;
    r.type = webrequest::REQUEST_POST;
    r.url = url.c_str();
    r.param = kBody;
    r.bodyKind = webrequest::BODY_JSON;
    r.header = &header;
    r.timeoutMs = 10000;
    const auto start = Clock::now();
    for (int sent = 0; sent < kRequests; ++sent) {
        {
            std::unique_lock<std::mutex> g(w.lock);
            w.cond.wait(g, [&] { return w.inFlight < window; });
            ++w.inFlight;
        }
        const auto begin = Clock::now();
        uint32_t id = web.AsynRequest(&r, &w);
        std::lock_guard<std::mutex> g(w.lock);
        if (!id) {
            --w.inFlight;
            ++w.failures;
            ++w.done;
            w.cond.notify_all();
            continue;
        }
        auto early = w.ended.find(id);
        if (early != w.ended.end()) {
            w.latencies.push_back(Ms(early->second - begin));
            w.ended.erase(early);
        } else {
            w.started[id] = begin;
        }
    }
    {
        std::unique_lock<std::mutex> g(w.lock);
        w.cond.wait(g, [&] { return w.done == kRequests; });
    }
    Run run;
    run.perSecond = kRequests / std::chrono::duration<double>(Clock::now() - start).count();
    web.Uninstall();
    if (w.failures) std::fprintf(stderr, "component: %d requests failed\n", w.failures);
    run.latenciesMs = std::move(w.latencies);
    return run;
}

size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

Run RunCurl(const std::string& url, const std::string& caBundle, int threads) {
    std::mutex lock;
    Run run;
    std::atomic<int> failures{0};
    const auto start = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            CURL* e = curl_easy_init();
            curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
            headers = curl_slist_append(headers, "Expect:");
            curl_easy_setopt(e, CURLOPT_URL, url.c_str());
            curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, kBody);
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Discard);
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 10000L);
            curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
            if (!caBundle.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caBundle.c_str());
            std::vector<double> mine;
            const int count = kRequests / threads + (t < kRequests % threads ? 1 : 0);
            for (int i = 0; i < count; ++i) {
                const auto s = Clock::now();
                if (curl_easy_perform(e) != CURLE_OK) ++failures;
                mine.push_back(Ms(Clock::now() - s));
            }
            curl_slist_free_all(headers);
            curl_easy_cleanup(e);
            std::lock_guard<std::mutex> g(lock);
            run.latenciesMs.insert(run.latenciesMs.end(), mine.begin(), mine.end());
        });
    }
    for (auto& w : workers) w.join();
    run.perSecond = kRequests / std::chrono::duration<double>(Clock::now() - start).count();
    if (failures) std::fprintf(stderr, "libcurl: %d requests failed\n", failures.load());
    return run;
}

double Median(std::vector<double> v) { return zmbench::Percentile(std::move(v), 0.5); }

}  // namespace

// Arguments (optional): "http" or "https", then 1 or 8, to run one case only.
int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string onlyScheme = argc > 1 ? argv[1] : "";
    const int onlyAt = argc > 2 ? std::atoi(argv[2]) : 0;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    zmtest::TempDir dir;
    for (bool tls : {false, true}) {
        if (!onlyScheme.empty() && onlyScheme != (tls ? "https" : "http")) continue;
        zmtest::FakeWebApi api(tls, true);
        api.SetReply("/bench", zmtest::ScriptedReply{200, kReply});
        api.SetRecording(false);
        const std::string url = api.BaseUrl() + "/bench";
        const std::string ca = tls ? dir.WriteFile("ca.pem", api.CertificatePem()).string() : std::string();
        for (int at : {1, 8}) {
            if (onlyAt && onlyAt != at) continue;
            std::vector<double> ours, theirs, ourLat, theirLat;
            for (int rep = 0; rep < kRepetitions; ++rep) {
                // Alternate which side goes first; each side closes its connections at the end.
                Run a = rep % 2 ? RunComponent(url, ca, at) : RunCurl(url, ca, at);
                Run b = rep % 2 ? RunCurl(url, ca, at) : RunComponent(url, ca, at);
                Run& component = rep % 2 ? a : b;
                Run& curl = rep % 2 ? b : a;
                std::fprintf(stderr, "%s x%d repetition %d: WebRequest %.0f/s, libcurl %.0f/s\n", tls ? "https" : "http",
                             at, rep + 1, component.perSecond, curl.perSecond);
                ours.push_back(component.perSecond);
                theirs.push_back(curl.perSecond);
                ourLat.insert(ourLat.end(), component.latenciesMs.begin(), component.latenciesMs.end());
                theirLat.insert(theirLat.end(), curl.latenciesMs.begin(), curl.latenciesMs.end());
                // Let the server's worker threads see the closed connections.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            std::string what = std::string(tls ? "https" : "http") + ", " + std::to_string(at) + " at a time";
            std::printf("%s (%d requests x %d repetitions)\n", what.c_str(), kRequests, kRepetitions);
            // The best repetition of each side: what it does when the machine lets it.
            zmbench::PrintRatioLine("  requests/s best", "WebRequest", *std::max_element(ours.begin(), ours.end()),
                                    "libcurl", *std::max_element(theirs.begin(), theirs.end()), "WebRequest/libcurl",
                                    0);
            zmbench::PrintRatioLine("  requests/s median", "WebRequest", Median(ours), "libcurl", Median(theirs),
                                    "WebRequest/libcurl", 0);
            // Like every ratio line: ours divided by the yardstick (for a time, below 1 is faster).
            zmbench::PrintRatioLine("  p50 latency", "WebRequest", zmbench::Percentile(ourLat, 0.5), "libcurl",
                                    zmbench::Percentile(theirLat, 0.5), "WebRequest/libcurl", 2, " ms");
            zmbench::PrintRatioLine("  p99 latency", "WebRequest", zmbench::Percentile(ourLat, 0.99), "libcurl",
                                    zmbench::Percentile(theirLat, 0.99), "WebRequest/libcurl", 2, " ms");
        }
    }
    curl_global_cleanup();
    return 0;
}
