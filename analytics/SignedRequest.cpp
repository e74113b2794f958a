#include "analytics/SignedRequest.h"

#include <curl/curl.h>
#include <mbedtls/md5.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "analytics/Transport.h"
#include "platform/Console.h"
#include "platform/dispatch/WallClock.h"

namespace analytics {

namespace {

struct SignedReply {
    std::string body;
    bool tooLarge = false;
};

size_t CollectSignedReply(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<SignedReply*>(user);
    size_t n = size * count;
    if (reply->body.size() + n > kMaxReplyBytes) {
        reply->tooLarge = true;
        return 0;
    }
    reply->body.append(data, n);
    return n;
}

bool ParsesAsHttpUrl(const std::string& url) {
    CURLU* u = curl_url();
    if (!u)
        return false;
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    if (ok && curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
        ok = std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0;
        curl_free(scheme);
    } else {
        ok = false;
    }
    curl_url_cleanup(u);
    return ok;
}

}  // namespace

std::optional<Value::Dict> PostJson(const std::string& url, const Value::Dict& body, const Headers& headers,
                                    const std::string& contentPrefix, double timeoutSeconds) {
    std::optional<std::string> json = Value(body).toJson(true);
    if (!json) {
        zmplatform::ConsoleWrite("signed request to " + url + ": the body holds a value JSON cannot carry");
        return std::nullopt;
    }
    if (url.empty() || !ParsesAsHttpUrl(url)) {
        zmplatform::ConsoleWrite("signed request: the URL does not parse: " + url);
        return std::nullopt;
    }
    static std::once_flag curlInit;
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* c = curl_easy_init();
    if (!c)
        return std::nullopt;
    std::string payload = contentPrefix + *json;
    struct curl_slist* headerList = nullptr;
    for (const auto& [name, value] : headers) {
        std::string line = name + ": " + value;
        if (line.find_first_of("\r\n") != std::string::npos)
            continue;  // a header cannot carry a line break
        headerList = curl_slist_append(headerList, line.c_str());
    }
    // libcurl would add its own Content-Type and Expect; the request carries only the caller's.
    if (headers.find("Content-Type") == headers.end())
        headerList = curl_slist_append(headerList, "Content-Type:");
    headerList = curl_slist_append(headerList, "Expect:");
    SignedReply reply;
    char errorText[CURL_ERROR_SIZE] = {};
    double seconds = std::isfinite(timeoutSeconds) && timeoutSeconds > 0 ? timeoutSeconds : 60;
    long idleMs = static_cast<long>(std::min(seconds * 1000, double(kSignedExchangeCapMs)));
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    std::string ca = network::CaBundle();
    if (!ca.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, idleMs);
    // Idle: less than one byte a second for the whole time-out ends the exchange.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, (idleMs + 999) / 1000));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(kSignedExchangeCapMs));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CollectSignedReply);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    CURLcode rc = curl_easy_perform(c);
    curl_easy_cleanup(c);
    curl_slist_free_all(headerList);
    if (rc != CURLE_OK) {
        zmplatform::ConsoleWrite("signed request to " + url + " failed: " +
                                 (reply.tooLarge ? std::string("reply larger than 1 MiB")
                                                 : std::string(errorText[0] ? errorText : curl_easy_strerror(rc))));
        return std::nullopt;
    }
    std::optional<Value> parsed = Value::fromJson(reply.body);
    if (!parsed || parsed->type() != Value::Type::Dict)
        return std::nullopt;
    return parsed->asDict();
}

namespace sign {

double currentTimeForSign() { return zmplatform::WallClock::Now() * 1000.0; }

std::string md5(const std::string& text) {
    size_t length = std::strlen(text.c_str());  // up to a first NUL
    unsigned char digest[16];
    mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(text.data()), length, digest);
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char b : digest) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::string creatSign(const std::string& text) { return md5(text); }

Signature Make(const std::string& appKey, const std::string& version) {
    Signature s;
    s.timestamp = static_cast<int64_t>(std::trunc(currentTimeForSign()));
    s.sign = creatSign(appKey + appKey + version + std::to_string(s.timestamp));
    return s;
}

}  // namespace sign

}  // namespace analytics
