#include "tests/peers/webapi/FakeWebApi.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace zmtest {

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return s;
}

std::string XmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A throwaway EC key and self-signed certificate for 127.0.0.1, valid for a day.
struct SelfSigned {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    SelfSigned() {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        if (!key || !cert) throw std::runtime_error("openssl: cannot make a key");
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char*)"127.0.0.1", -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        const std::pair<int, const char*> exts[] = {{NID_basic_constraints, "critical,CA:TRUE"},
                                                    {NID_subject_alt_name, "IP:127.0.0.1"}};
        for (const auto& e : exts) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, e.first, e.second);
            if (ext) {
                X509_add_ext(cert, ext, -1);
                X509_EXTENSION_free(ext);
            }
        }
        if (!X509_sign(cert, key, EVP_sha256())) throw std::runtime_error("openssl: cannot sign");
    }
    ~SelfSigned() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    std::string Pem() const {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, cert);
        char* data = nullptr;
        long len = BIO_get_mem_data(bio, &data);
        std::string out(data, (size_t)len);
        BIO_free(bio);
        return out;
    }
};

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
    auto it = headers.find(Lower(name));
    return it == headers.end() ? std::string() : it->second;
}

bool RecordedRequest::HasHeader(const std::string& name) const { return headers.count(Lower(name)) != 0; }

std::string MeetingMgrConfigXml(const std::string& oauthKey, const std::string& oauthSecret,
                                const std::map<std::string, std::string>& oauthUrls,
                                const std::map<std::string, std::string>& interfaceUrls,
                                const std::map<int, std::string>& languages, const std::string& channelCoding) {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n";
    x += "  <ConfigVersion>1</ConfigVersion>\n";
    x += "  <OauthKey>" + XmlEscape(oauthKey) + "</OauthKey>\n";
    x += "  <OauthSecret>" + XmlEscape(oauthSecret) + "</OauthSecret>\n";
    if (!channelCoding.empty()) x += "  <ChannelCoding>" + XmlEscape(channelCoding) + "</ChannelCoding>\n";
    x += "  <OauthUrl>\n";
    for (const auto& [k, v] : oauthUrls) x += "    <Url key=\"" + XmlEscape(k) + "\">" + XmlEscape(v) + "</Url>\n";
    x += "  </OauthUrl>\n  <InterfaceUrl>\n";
    for (const auto& [k, v] : interfaceUrls) x += "    <Url key=\"" + XmlEscape(k) + "\">" + XmlEscape(v) + "</Url>\n";
    x += "  </InterfaceUrl>\n  <Language>\n";
    for (const auto& [id, name] : languages)
        x += "    <LanguageItem id=\"" + std::to_string(id) + "\" name=\"" + XmlEscape(name) + "\"/>\n";
    x += "  </Language>\n</root>\n";
    return x;
}

std::string TokenReplyJson(const std::string& accessToken, const std::string& refreshToken, int64_t expiresIn,
                           const std::string& tokenType) {
    return "{\"access_token\":\"" + accessToken + "\",\"token_type\":\"" + tokenType +
           "\",\"expires_in\":" + std::to_string(expiresIn) + ",\"refresh_token\":\"" + refreshToken + "\"}";
}

std::string AccessAnswerJson(int code, const std::string& result) {
    return "{\"code\":" + std::to_string(code) + ",\"result\":\"" + result + "\"}";
}

struct FakeWebApi::Impl {
    std::unique_ptr<SelfSigned> selfSigned;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::atomic<bool> stopping{false};
    int listenFd = -1;  // set before bind, on the constructing thread
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<RecordedRequest> requests;
    std::map<std::string, std::deque<ScriptedReply>> queued;
    std::map<std::string, Handler> handlers;
    Handler fallback;
    bool recording = true;
    bool heldReleased = false;  // under lock
    size_t heldAnswered = 0;    // under lock

    ScriptedReply Answer(const RecordedRequest& rec) {
        Handler handler;
        {
            std::lock_guard<std::mutex> g(lock);
            if (recording) {
                requests.push_back(rec);
                changed.notify_all();
            }
            auto q = queued.find(rec.path);
            if (q != queued.end() && !q->second.empty()) {
                ScriptedReply r = q->second.front();
                q->second.pop_front();
                return r;
            }
            auto h = handlers.find(rec.path);
            handler = h != handlers.end() ? h->second : fallback;
        }
        if (handler) return handler(rec);
        ScriptedReply notFound;
        notFound.status = 404;
        notFound.body = "{\"error\":\"not_found\"}";
        return notFound;
    }
};

FakeWebApi::FakeWebApi(bool tls, bool keepAlive) : m_impl(std::make_unique<Impl>()) {
    if (tls) {
        m_impl->selfSigned = std::make_unique<SelfSigned>();
        m_impl->server = std::make_unique<httplib::SSLServer>(m_impl->selfSigned->cert, m_impl->selfSigned->key);
    } else {
        m_impl->server = std::make_unique<httplib::Server>();
    }
    Impl* impl = m_impl.get();
    // Replies go out at once, not after the client's delayed acknowledgement.
    impl->server->set_tcp_nodelay(true);
    if (keepAlive) {
        // An idle kept-alive connection holds a worker thread: have plenty of them, so that a
        // client with a few more connections than the default pool never waits for one.
        impl->server->new_task_queue = [] { return new httplib::ThreadPool(64); };
        impl->server->set_keep_alive_max_count(100000);
        impl->server->set_keep_alive_timeout(30);
    } else {
        impl->server->set_keep_alive_max_count(1);
    }
    auto handler = [impl](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest rec;
        rec.method = req.method;
        rec.body = req.body;
        rec.remotePort = req.remote_port;
        std::string target = req.target.empty() ? req.path : req.target;
        size_t q = target.find('?');
        rec.path = target.substr(0, q);
        if (q != std::string::npos) rec.query = target.substr(q + 1);
        for (const auto& [k, v] : req.headers) rec.headers.emplace(Lower(k), v);
        ScriptedReply reply = impl->Answer(rec);
        for (uint32_t waited = 0; waited < reply.delayMs && !impl->stopping.load(); waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (reply.held) {
            std::unique_lock<std::mutex> g(impl->lock);
            impl->changed.wait(g, [impl] { return impl->heldReleased || impl->stopping.load(); });
            ++impl->heldAnswered;
        }
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers) res.set_header(name, value);
        res.set_content(reply.body, reply.contentType.c_str());
    };
    // Every method and every target (a proxy sees absolute URLs) goes to the one handler.
    const std::string any = ".*";
    impl->server->Get(any, handler);
    impl->server->Post(any, handler);
    impl->server->Put(any, handler);
    impl->server->Delete(any, handler);
    impl->server->Patch(any, handler);
    impl->server->Options(any, handler);
    impl->server->set_socket_options([impl](socket_t sock) {
        httplib::default_socket_options(sock);
        impl->listenFd = sock;
    });
    int port = impl->server->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("FakeWebApi: cannot bind");
    // The library listens with a backlog of five: a burst of clients (eight senders at once)
    // overflows it, and each dropped connection is retried a second later, eating into the
    // client's own time-out. Listening again on the bound socket only widens the queue.
    if (impl->listenFd >= 0) ::listen(impl->listenFd, SOMAXCONN);
    m_port = (uint16_t)port;
    impl->thread = std::thread([impl] { impl->server->listen_after_bind(); });
    for (int i = 0; i < 1000 && !impl->server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeWebApi::~FakeWebApi() { Stop(); }

void FakeWebApi::Stop() {
    {
        std::lock_guard<std::mutex> g(m_impl->lock);
        m_impl->stopping = true;
    }
    m_impl->changed.notify_all();
    if (m_impl->thread.joinable()) {
        m_impl->server->stop();
        m_impl->thread.join();
    }
}

std::string FakeWebApi::BaseUrl() const {
    return std::string(m_impl->selfSigned ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

std::string FakeWebApi::CertificatePem() const { return m_impl->selfSigned ? m_impl->selfSigned->Pem() : std::string(); }

void FakeWebApi::ReleaseHeld() {
    {
        std::lock_guard<std::mutex> g(m_impl->lock);
        m_impl->heldReleased = true;
    }
    m_impl->changed.notify_all();
}

size_t FakeWebApi::HeldAnswered() const {
    std::lock_guard<std::mutex> g(m_impl->lock);
    return m_impl->heldAnswered;
}

void FakeWebApi::SetReply(const std::string& path, const ScriptedReply& reply) {
    SetHandler(path, [reply](const RecordedRequest&) { return reply; });
}

void FakeWebApi::SetHandler(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->handlers[path] = std::move(handler);
}

void FakeWebApi::SetFallback(Handler handler) {
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->fallback = std::move(handler);
}

void FakeWebApi::QueueReply(const std::string& path, const ScriptedReply& reply) {
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->queued[path].push_back(reply);
}

std::vector<RecordedRequest> FakeWebApi::Requests() const {
    std::lock_guard<std::mutex> g(m_impl->lock);
    return m_impl->requests;
}

std::vector<RecordedRequest> FakeWebApi::RequestsTo(const std::string& path) const {
    std::lock_guard<std::mutex> g(m_impl->lock);
    std::vector<RecordedRequest> out;
    for (const auto& r : m_impl->requests)
        if (r.path == path) out.push_back(r);
    return out;
}

size_t FakeWebApi::Count(const std::string& path) const { return RequestsTo(path).size(); }

bool FakeWebApi::WaitForCount(const std::string& path, size_t n, std::chrono::milliseconds bound) const {
    std::unique_lock<std::mutex> g(m_impl->lock);
    return m_impl->changed.wait_for(g, bound, [&] {
        size_t c = 0;
        for (const auto& r : m_impl->requests)
            if (r.path == path) ++c;
        return c >= n;
    });
}

void FakeWebApi::SetRecording(bool on) {
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->recording = on;
}

void FakeWebApi::ClearRequests() {
    std::lock_guard<std::mutex> g(m_impl->lock);
    m_impl->requests.clear();
}

}  // namespace zmtest
