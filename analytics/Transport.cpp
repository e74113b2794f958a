#include "analytics/Transport.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "analytics/CommonUtil.h"
#include "framecore/base/WTime.h"
#include "platform/Console.h"

namespace analytics {

namespace {

std::atomic<uint32_t> g_timeoutMs{5000};
std::atomic<uint64_t> g_linkChecks{0};
std::mutex g_caMutex;
std::string g_caBundle;

struct ReplyBuffer {
    std::string body;
    bool tooLarge = false;
};

size_t CollectReplyBody(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<ReplyBuffer*>(user);
    size_t n = size * count;
    if (reply->body.size() + n > kMaxReplyBytes) {
        reply->tooLarge = true;
        return 0;  // ends the transfer
    }
    reply->body.append(data, n);
    return n;
}

bool UrlParses(const std::string& url) {
    if (url.empty())
        return false;
    CURLU* u = curl_url();
    if (!u)
        return false;
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    if (ok && curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
        std::string s = scheme;
        ok = s == "http" || s == "https";
        curl_free(scheme);
    }
    curl_url_cleanup(u);
    return ok;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsUtf8(const std::string& s) {
    // Value's JSON reader refuses invalid UTF-8; a text that is a JSON string checks it.
    return Value::fromJson(Value(s).toJson().value_or("")).has_value();
}

CommonReturn Send(const std::string& url, const Value::Dict& body) {
    return CommonReturn::FromReply(network::SendData(url, Value(body)));
}

Value::Dict WithRememberedIds(Value::Dict body) {
    body["roomId"] = RememberedIds::roomId();
    body["userId"] = RememberedIds::userName();
    body["companyId"] = RememberedIds::companyId();
    return body;
}

}  // namespace

void network::SetTimeoutMs(uint32_t ms) { g_timeoutMs = ms; }
uint32_t network::TimeoutMs() { return g_timeoutMs; }

void network::SetCaBundle(std::string path) {
    std::lock_guard<std::mutex> lock(g_caMutex);
    g_caBundle = std::move(path);
}

std::string network::CaBundle() {
    std::lock_guard<std::mutex> lock(g_caMutex);
    return g_caBundle;
}

std::string network::FormBody(const std::string& json) {
    std::string body = "content=";
    body.reserve(json.size() + 16);
    for (char c : json) {
        switch (c) {
            case '&': body += "%26"; break;
            case '+': body += "%2B"; break;
            case '%': body += "%25"; break;
            default: body += c;
        }
    }
    return body;
}

std::optional<std::string> network::DecodePercentEscapes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    if (!IsUtf8(out))
        return std::nullopt;
    return out;
}

std::optional<std::string> network::SendData(const std::string& url, const Value& data) {
    zmplatform::ConsoleWrite("QPL: startUrl:" + url);
    std::optional<std::string> json = data.toJson();
    if (!json) {
        zmplatform::ConsoleWrite("Serialization Error: the record holds a value JSON cannot carry");
        return std::string(kJsonErrorReply);
    }
    if (!UrlParses(url)) {
        zmplatform::ConsoleWrite("Connection to server failed.");
        zmplatform::ConsoleWrite("error:the URL does not parse url:" + url);
        return std::string(kNetworkErrorReply);
    }
    static std::once_flag curlInit;
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    CURL* c = curl_easy_init();
    if (!c)
        return std::string(kNetworkErrorReply);
    std::string body = FormBody(*json);
    ReplyBuffer reply;
    char errorText[CURL_ERROR_SIZE] = {};
    long timeoutMs = static_cast<long>(g_timeoutMs.load());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        std::lock_guard<std::mutex> lock(g_caMutex);
        if (!g_caBundle.empty())
            curl_easy_setopt(c, CURLOPT_CAINFO, g_caBundle.c_str());
    }
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CollectReplyBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    CURLcode rc = curl_easy_perform(c);
    curl_easy_cleanup(c);
    if (rc != CURLE_OK) {
        zmplatform::ConsoleWrite("Connection to server failed.");
        std::string why = reply.tooLarge ? "reply larger than 1 MiB" : (errorText[0] ? errorText : curl_easy_strerror(rc));
        zmplatform::ConsoleWrite("error:" + why + " url:" + url);
        return std::string(kNetworkErrorReply);
    }
    zmplatform::ConsoleWrite("RET JSON STR = " + reply.body);
    // A reply whose "%" is no escape (a "msg" of "100%") is read as it came.
    if (std::optional<std::string> decoded = DecodePercentEscapes(reply.body))
        return decoded;
    return reply.body;
}

std::string FrontUrl(const char* name) {
    return Defaults().dictionary(kFrontUrlTable)[name].asText();
}

CommonReturn QPLDao::postEvent(const std::string& appKey, const Event& event, const std::string&) {
    Value::Dict body{{"event_code", event.event_id}, {"time", event.time},       {"activity", event.activity},
                     {"label", event.label},         {"version", event.version}, {"acc", Value(event.acc)},
                     {"appkey", appKey},             {"deviceId", event.deviceId}};
    return Send(FrontUrl(kEventUrlName), WithRememberedIds(std::move(body)));
}

CommonReturn QPLDao::postClient(const std::string& appKey, const ClientData& d, const std::string&) {
    Value::Dict body{{"platform", d.platform},     {"os_version", d.os_version}, {"language", d.language},
                     {"resolution", d.resolution}, {"deviceId", d.deviceId},     {"appkey", appKey},
                     {"userid", d.userid.value_or("")}, {"mccmnc", d.mccmnc.value_or("")},
                     {"version", d.version},       {"network", d.network},       {"devicename", d.devicename},
                     {"modulename", d.modulename}, {"time", d.time},             {"longitude", d.longitude},
                     {"latitude", d.latitude}};
    return Send(FrontUrl(kClientDataUrlName), body);
}

CommonReturn QPLDao::postUsingTime(const std::string& appKey, const std::string& startMils, const std::string& endMils,
                                   const std::string& duration, const std::string& activity,
                                   const std::string& version, const std::string& deviceID,
                                   const std::string& serverUrl) {
    Value::Dict body{{"start_millis", startMils}, {"end_millis", endMils}, {"duration", duration},
                     {"activity", activity},      {"appkey", appKey},      {"version", version},
                     {"deviceId", deviceID}};
    return Send(serverUrl + analytics::postUsingTime, body);
}

CommonReturn QPLDao::postAllLogs(const Value& batch, const std::string& serverUrl) {
    return CommonReturn::FromReply(network::SendData(serverUrl, batch));
}

uint64_t QPLDao::LinkChecksMade() { return g_linkChecks; }

CommonReturn QPLDao::postErrorLogA(const std::string& appKey, const std::string& version, const ErrorLog& errorLog,
                                   const std::string&) {
    std::string link;
    bool found = false;
    for (int check = 0; check < kLinkChecks && !found; ++check) {
        // The interval counts from before the check, so a clock advanced once the check is
        // seen counts towards it.
        uint64_t start = WBASELIB::GetTickCount64();
        link = Defaults().text(kCrashLinkKey);
        found = Defaults().contains(kCrashLinkKey);
        ++g_linkChecks;
        if (found)
            break;
        for (;;) {
            uint64_t waited = WBASELIB::GetTickCount64() - start;
            if (waited >= kLinkCheckIntervalMs)
                break;
            std::this_thread::sleep_for(
                std::chrono::milliseconds(WBASELIB::RealWaitSlice(static_cast<uint32_t>(kLinkCheckIntervalMs - waited))));
        }
    }
    if (!found)
        return CommonReturn();
    Value::Dict exception = Defaults().dictionary(kLastCrashExceptionKey);
    Value::Dict body{{"time", errorLog.time},
                     {"crashFile", "iOS Crash File"},
                     {"crashDesc", "reason:" + exception["reason"].asText() + " \nstack information:" +
                                       exception["callStackSymbols"].asText()},
                     {"deviceId", errorLog.deviceId},
                     {"appkey", appKey},
                     {"downloadURL", link},
                     {"crashAddress", exception["name"].asText()},
                     {"version", version}};
    return Send(FrontUrl(kCrashUrlName), WithRememberedIds(std::move(body)));
}

CommonReturn QPLDao::postErrorLog(const std::string& appKey, const ErrorLog& errorLog, const std::string&) {
    Value::Dict exception = Defaults().dictionary(kLastCrashExceptionKey);
    Value::Dict body{{"time", errorLog.time},
                     {"file", "iOS Crash File"},
                     {"desc", exception["reason"].asText()},
                     {"deviceId", errorLog.deviceId},
                     {"appkey", appKey},
                     {"downloadURL", Defaults().text(kCrashLinkKey)},
                     {"address", exception["name"].asText()}};
    return Send(FrontUrl(kCrashUrlName), body);
}

}  // namespace analytics
