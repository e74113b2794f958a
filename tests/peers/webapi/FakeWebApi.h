// A fake meeting-management web API on 127.0.0.1 for the web-client suites. It records the
// method, path, query, headers and body of every request and answers with scripted replies:
// one-shot replies queued per path are used first, then the standing reply or handler of the
// path, else the fallback handler, else 404. A TLS variant with a throwaway self-signed certificate lets suites check
// certificate verification.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zmtest {

struct RecordedRequest {
    std::string method;
    std::string path;     // the request target without the query ("http://..." through a proxy)
    std::string query;    // raw query text after "?", empty when none
    std::string body;
    std::multimap<std::string, std::string> headers;  // names lower-cased
    int remotePort = 0;   // the client's port: requests on one connection share it
    // First value of a header (name in any case), empty when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    uint32_t delayMs = 0;  // wait before answering (cut short when the server stops)
    bool held = false;     // then wait until ReleaseHeld() is called or the server stops
    std::vector<std::pair<std::string, std::string>> headers = {};  // further header lines, in order
};

// Builds the API address file the web client reads, pointing every key at baseUrl + path.
// Keys listed in oauthUrls go under "OauthUrl", the others under "InterfaceUrl".
std::string MeetingMgrConfigXml(const std::string& oauthKey, const std::string& oauthSecret,
                                const std::map<std::string, std::string>& oauthUrls,
                                const std::map<std::string, std::string>& interfaceUrls,
                                const std::map<int, std::string>& languages = {{1033, "en-us"}, {2052, "zh-cn"}},
                                const std::string& channelCoding = "CH01");

// A token reply of the OAuth address.
std::string TokenReplyJson(const std::string& accessToken, const std::string& refreshToken,
                           int64_t expiresIn = 3600, const std::string& tokenType = "bearer");

// The path an access server answers the signalling connection's query on, and its answer:
// {"code":<code>,"result":"<result>"} (result written as it is, without escaping).
inline constexpr char kAccessPath[] = "/server/address";
std::string AccessAnswerJson(int code, const std::string& result);

class FakeWebApi {
public:
    using Handler = std::function<ScriptedReply(const RecordedRequest&)>;

    // Plain http on 127.0.0.1; with tls a self-signed certificate for 127.0.0.1 is made up.
    // With keepAlive a connection serves many requests and stays open between them for up to
    // 30 s (each idle one holds a server thread; a slow client must not see it closed between
    // two requests); without, every request gets a connection of its own.
    explicit FakeWebApi(bool tls = false, bool keepAlive = false);
    ~FakeWebApi();
    FakeWebApi(const FakeWebApi&) = delete;
    FakeWebApi& operator=(const FakeWebApi&) = delete;

    uint16_t port() const { return m_port; }
    std::string BaseUrl() const;          // "http://127.0.0.1:<port>" (https for tls)
    std::string CertificatePem() const;   // the tls server's certificate, empty for http

    void SetReply(const std::string& path, const ScriptedReply& reply);
    void SetHandler(const std::string& path, Handler handler);
    void QueueReply(const std::string& path, const ScriptedReply& reply);
    // Answers every path that has neither a queued reply nor a handler of its own.
    void SetFallback(Handler handler);

    // Lets every held reply go, those waiting and those to come.
    void ReleaseHeld();
    // Held replies that have gone out (or been given up because the server stopped).
    size_t HeldAnswered() const;

    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> RequestsTo(const std::string& path) const;
    size_t Count(const std::string& path) const;
    bool WaitForCount(const std::string& path, size_t n,
                      std::chrono::milliseconds bound = std::chrono::milliseconds(5000)) const;
    void ClearRequests();
    // Whether requests are kept for Requests() and friends (on by default; benchmarks turn it
    // off so that the log does not grow).
    void SetRecording(bool on);

    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    uint16_t m_port = 0;
};

}  // namespace zmtest
