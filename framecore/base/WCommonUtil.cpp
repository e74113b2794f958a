#include "framecore/base/WCommonUtil.h"

#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace commonutil {

unsigned ReplaceAll(std::string* text, const std::string& pattern, const std::string& replacement) {
    if (text == nullptr || pattern.empty())
        return 0;
    unsigned count = 0;
    size_t pos = text->find(pattern);
    while (pos != std::string::npos) {
        text->replace(pos, pattern.size(), replacement);
        ++count;
        pos += replacement.size();
        if (text->size() - pos < pattern.size())
            break;
        pos = text->find(pattern, pos);
    }
    return count;
}

unsigned SplitString(const std::string& text, const std::string& separator, std::vector<std::string>* pieces) {
    if (pieces == nullptr || text.empty())
        return 0;
    pieces->clear();
    if (separator.empty()) {
        pieces->push_back(text);
        return 1;
    }
    size_t start = 0;
    size_t pos = text.find(separator);
    pieces->push_back(text.substr(0, pos));
    while (pos != std::string::npos) {
        start = pos + separator.size();
        pos = text.find(separator, start);
        pieces->push_back(pos == std::string::npos ? text.substr(start) : text.substr(start, pos - start));
    }
    return static_cast<unsigned>(pieces->size());
}

void GUID2String(const GUID& g, std::string* out) {
    if (out == nullptr)
        return;
    char text[39];
    std::snprintf(text, sizeof(text), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3),
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    *out = text;
}

void ToAString(int value, std::string* out) {
    if (out != nullptr)
        *out = std::to_string(value);
}

void ToAString(unsigned value, std::string* out) {
    if (out != nullptr)
        *out = std::to_string(value);
}

void ToWString(unsigned value, std::wstring* out) {
    if (out != nullptr)
        *out = std::to_wstring(value);
}

int AStringToInt(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return 0;
    return static_cast<int>(v);
}

int ToInt(const std::string& text) { return AStringToInt(text); }

bool PaasStatusUtil::Exist(const std::string& status, PaasOnlineStatus state) {
    if (status.empty())
        return false;
    int n = ToInt(status);
    return n >= 0 && (static_cast<unsigned>(n) & state) != 0;
}

bool PaasStatusUtil::Make(PaasOnlineStatus state, std::string* status) {
    if (status == nullptr)
        return false;
    unsigned current = status->empty() ? 0u : static_cast<unsigned>(ToInt(*status));
    ToAString(current | state, status);
    return true;
}

bool PaasStatusUtil::MakeForPrivate(PaasOnlineStatus, std::string*) { return false; }

bool PaasStatusUtil::Remove(PaasOnlineStatus, std::string* status) {
    if (status == nullptr)
        return false;
    status->clear();
    return true;
}

bool PaasStatusUtil::RemoveForPrivate(PaasOnlineStatus state, std::string* status) { return Remove(state, status); }

HostResolveManager* HostResolveManager::GetInstance() {
    static HostResolveManager instance;
    return &instance;
}

bool HostResolveManager::GetHost(const std::string& url, std::string* host, unsigned* port) {
    if (url.empty())
        return false;
    std::string lower(url);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t start = lower.find("//");
    start = start == std::string::npos ? 0 : start + 2;
    size_t end = lower.find('/', start);
    std::string h = end == std::string::npos ? lower.substr(start) : lower.substr(start, end - start);
    if (port != nullptr)
        *port = lower.find("https") != std::string::npos ? 443u : 80u;
    if (host != nullptr)
        *host = h;
    return !h.empty();
}

bool HostResolveManager::AddHostResolve(const std::string& url, unsigned port, const std::string& address) {
    if (port == 0 || url.empty() || address.empty())
        return false;
    std::string host;
    unsigned defaultPort = 0;
    if (!GetHost(url, &host, &defaultPort))
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    m_hostResolves[host][port].insert(address);
    return true;
}

void HostResolveManager::SetUrlResolve(const std::string& url, const std::string& value) {
    std::string host;
    unsigned port = 0;
    if (url.empty() || !GetHost(url, &host, &port))
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_urlResolves[host][port] = value;
}

void HostResolveManager::Release() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_hostResolves.clear();
}

std::set<std::string> HostResolveManager::GetHostResolves(const std::string& host, unsigned port) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto h = m_hostResolves.find(host);
    if (h == m_hostResolves.end())
        return {};
    auto p = h->second.find(port);
    return p == h->second.end() ? std::set<std::string>() : p->second;
}

bool HostResolveManager::GetUrlResolve(const std::string& host, unsigned port, std::string* value) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto h = m_urlResolves.find(host);
    if (h == m_urlResolves.end())
        return false;
    auto p = h->second.find(port);
    if (p == h->second.end())
        return false;
    if (value != nullptr)
        *value = p->second;
    return true;
}

void VerifyUrlResolveUtil::ResetUrlResolve() { HostResolveManager::GetInstance()->SetUrlResolve(m_url, std::string()); }

}  // namespace commonutil
