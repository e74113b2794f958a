#include "ZODudu/wmultiavmp/zbp_port/AccessQueryThread.h"

#include <chrono>
#include <utility>

#include <rapidjson/document.h>

#include "ZODudu/wmultiavmp/MediaLog.h"
#include "framecore/base/WTime.h"

namespace zbp_port {

namespace {

// How long Stop waits for a runner to leave its GET before it closes the request again (the
// close may come before the runner has started the request).
constexpr auto kCloseRetry = std::chrono::milliseconds(20);

// ASCII letters and digits and "-._~" unchanged, a space as "+", every other byte as %XX.
std::string FormEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += (char)c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

HttpClientRunner::HttpClientRunner(int index, avcore::IZbpHttpClient* client, std::string requestUrl,
                                   std::function<void(int)> done)
    : m_index(index), m_client(client), m_requestUrl(std::move(requestUrl)), m_done(std::move(done)) {}

HttpClientRunner::~HttpClientRunner() { Stop(); }

std::string HttpClientRunner::ParseAnswer(std::string_view body) {
    if (body.empty()) return {};
    rapidjson::Document doc;
    // Iterative: an answer nested a million levels deep must not exhaust the thread's stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(body.data(), body.size());
    if (doc.HasParseError() || !doc.IsObject()) return {};
    auto code = doc.FindMember("code");
    auto result = doc.FindMember("result");
    if (code == doc.MemberEnd() || result == doc.MemberEnd()) return {};
    if (!code->value.IsInt() || code->value.GetInt() != 0) return {};
    if (!result->value.IsString() || result->value.GetStringLength() == 0) return {};
    return std::string(result->value.GetString(), result->value.GetStringLength());
}

uint32_t HttpClientRunner::ThreadProcEx() {
    AVMP_LOG(2, "Runner ThreadProcEx start, index=%d", m_index);
    WBASELIB::TStringBase<char> body;
    if (m_client) body = m_client->HttpGet(m_requestUrl.c_str());
    AVMP_LOG(2, "Runner ThreadProcEx %d result %s", m_index, body.c_str());
    m_result = ParseAnswer(body.View());
    if (m_done) m_done(m_index);
    {
        std::lock_guard<std::mutex> g(m_finishLock);
        m_finished = true;
    }
    m_finishCond.notify_all();
    return 0;
}

void HttpClientRunner::Stop() {
    if (IsStarted()) {
        std::unique_lock<std::mutex> lk(m_finishLock);
        while (!m_finished) {
            lk.unlock();
            if (m_client) m_client->HttpClose(m_requestUrl.c_str());
            lk.lock();
            m_finishCond.wait_for(lk, kCloseRetry, [this] { return m_finished; });
        }
    }
    StopThread();
}

AccessQueryThread::AccessQueryThread(Completion completion) : m_completion(std::move(completion)) {}

AccessQueryThread::~AccessQueryThread() {
    m_quiet = true;
    Stop();
}

bool AccessQueryThread::IsAccessUrlAddress(const std::string& address) {
    for (const char* scheme : {"http://", "https://", "HTTP://", "HTTPS://"})
        if (address.find(scheme) != std::string::npos) return true;
    return false;
}

std::string AccessQueryThread::BuildRequestUrl(const std::string& accessUrl, const std::string& appId,
                                               const std::string& companyId, const std::string& token) {
    return accessUrl + "?appType=3&appId=" + appId + "&ver=" + "0.0.2" + "&comid=" + companyId + "&os=" + "ios" +
           "&token=" + FormEncode(token);
}

bool AccessQueryThread::Start(avcore::IZbpHttpClient* client, const char* urlList, const char* appId,
                              const char* userId, const char* companyId, const char* token) {
    WBASELIB::WAutoLock control(&m_controlLock);
    Stop();
    const std::string list = Text(urlList);
    std::vector<std::string> pieces;
    for (size_t begin = 0; begin <= list.size();) {
        size_t end = list.find(';', begin);
        if (end == std::string::npos) end = list.size();
        if (end > begin) pieces.push_back(list.substr(begin, end - begin));
        begin = end + 1;
    }
    if (pieces.empty()) {
        AVMP_LOG(2, "Start Split empty %s", list.c_str());
        return false;
    }
    m_appId = Text(appId);
    m_userId = Text(userId);
    m_companyId = Text(companyId);
    m_token = Text(token);
    {
        WBASELIB::WAutoLock g(&m_lock);
        const uint32_t generation = ++m_generation;
        for (const std::string& piece : pieces) {
            if (!IsAccessUrlAddress(piece)) continue;
            const int index = (int)m_runners.size();
            auto* runner = new HttpClientRunner(index, client, BuildRequestUrl(piece, m_appId, m_companyId, m_token),
                                                [this, generation](int i) { OnHttpRunnerResult(i, generation); });
            // The access URL only: the request URL carries the token.
            AVMP_LOG(2, "Create Runner %d, %s", index, piece.c_str());
            m_runners.push_back(runner);
        }
    }
    m_startTick = WBASELIB::GetTickCount64();
    StartThread();
    {
        WBASELIB::WAutoLock g(&m_lock);
        for (HttpClientRunner* runner : m_runners) runner->StartThread();
    }
    return true;
}

void AccessQueryThread::StopRunners() {
    WBASELIB::WAutoLock g(&m_lock);
    for (HttpClientRunner* runner : m_runners) runner->Stop();
}

void AccessQueryThread::DeleteRunners() {
    WBASELIB::WAutoLock g(&m_lock);
    for (HttpClientRunner* runner : m_runners) delete runner;
    m_runners.clear();
}

void AccessQueryThread::Stop() {
    WBASELIB::WAutoLock control(&m_controlLock);
    StopRunners();
    StopThread();
    DeleteRunners();
}

void AccessQueryThread::OnHttpRunnerResult(int index, uint32_t generation) {
    PostThreadMessage(kMsgRunnerResult, (uint64_t)index, (int64_t)generation);
}

uint32_t AccessQueryThread::ThreadProcEx() {
    const uint64_t start = m_startTick;
    const uint32_t generation = m_generation;
    size_t runners = 0;
    {
        WBASELIB::WAutoLock g(&m_lock);
        runners = m_runners.size();
    }
    std::string chosen;
    size_t emptyAnswers = 0;
    for (;;) {
        const uint64_t now = WBASELIB::GetTickCount64();
        if (now - start > kQueryTimeoutMs) {
            AVMP_LOG(2, "Wait Acces timeout %llu, %llu", (unsigned long long)now, (unsigned long long)start);
            break;
        }
        WBASE_MSG msg{};
        const uint32_t r = WaitForThreadMsg(kPollMs, &msg);
        if (r == WBASELIB::WTHREAD_WAIT_STOP) break;
        if (r != WBASELIB::WTHREAD_WAIT_MSG || msg.nMsgID != kMsgRunnerResult || msg.lParam != (int64_t)generation)
            continue;
        std::string result;
        {
            WBASELIB::WAutoLock g(&m_lock);
            if (msg.wParam < m_runners.size()) result = m_runners[msg.wParam]->Result();
        }
        if (!result.empty()) {
            chosen = std::move(result);
            break;
        }
        if (++emptyAnswers >= runners) break;
    }
    if (!m_quiet && m_completion) m_completion(chosen);
    return 0;
}

}  // namespace zbp_port
