#include "platform/router/URLRouter.h"

#include <algorithm>
#include <cctype>

namespace zmplatform {

URLRouter& URLRouter::globalRoutes() {
    static URLRouter* table = new URLRouter();  // never freed: routes may be opened to the end
    return *table;
}

bool URLRouter::Split(const std::string& path, std::vector<std::string>& segments) {
    segments.clear();
    if (path.empty() || path[0] != '/') return false;
    if (path == "/") return true;
    size_t start = 1;
    for (;;) {
        const size_t slash = path.find('/', start);
        std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment.empty() || segment == "..") return false;
        segments.push_back(std::move(segment));
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

bool URLRouter::Expand(const std::string& pattern, std::vector<std::vector<std::string>>& variants) {
    // Pieces: plain text and optional groups, at most one level deep.
    std::vector<std::pair<std::string, bool>> pieces;
    std::string current;
    bool inGroup = false;
    for (char c : pattern) {
        if (c == '(') {
            if (inGroup) return false;
            if (!current.empty()) pieces.emplace_back(current, false);
            current.clear();
            inGroup = true;
        } else if (c == ')') {
            if (!inGroup || current.empty()) return false;
            pieces.emplace_back(current, true);
            current.clear();
            inGroup = false;
        } else {
            current += c;
        }
    }
    if (inGroup) return false;
    if (!current.empty()) pieces.emplace_back(current, false);
    size_t optional = 0;
    for (const auto& p : pieces) optional += p.second ? 1 : 0;
    if (optional > 8) return false;
    variants.clear();
    // Every choice of the optional groups, the ones holding more groups first.
    std::vector<std::pair<size_t, std::vector<std::string>>> found;
    for (unsigned mask = (1u << optional); mask-- > 0;) {
        std::string text;
        size_t bit = 0, taken = 0;
        for (const auto& p : pieces) {
            if (!p.second) {
                text += p.first;
            } else {
                if (mask & (1u << bit)) {
                    text += p.first;
                    ++taken;
                }
                ++bit;
            }
        }
        std::vector<std::string> segments;
        if (!Split(text, segments)) return false;
        found.emplace_back(taken, std::move(segments));
    }
    for (size_t n = optional + 1; n-- > 0;)
        for (auto& f : found)
            if (f.first == n) variants.push_back(f.second);
    return !variants.empty();
}

bool URLRouter::MatchSegments(const std::vector<std::string>& pattern, const std::vector<std::string>& route,
                              Parameters& out) {
    if (pattern.size() != route.size()) return false;
    Parameters values;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const std::string& p = pattern[i];
        if (p.size() > 1 && p[0] == ':')
            values[p.substr(1)] = route[i];
        else if (p != route[i])
            return false;
    }
    out = std::move(values);
    return true;
}

bool URLRouter::match(const std::string& pattern, const std::string& route, Parameters& out) {
    std::vector<std::vector<std::string>> variants;
    std::vector<std::string> segments;
    if (route.size() > kMaxRouteLength || !Expand(pattern, variants) || !Split(route, segments)) return false;
    for (const auto& v : variants)
        if (MatchSegments(v, segments, out)) return true;
    return false;
}

bool URLRouter::addRoute(const std::string& pattern, Handler handler) {
    if (!handler) return false;
    Entry entry;
    entry.pattern = pattern;
    if (!Expand(pattern, entry.variants)) return false;
    entry.handler = std::make_shared<const Handler>(std::move(handler));
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Entry& e : m_entries)
        if (e.pattern == pattern) return false;
    m_entries.push_back(std::move(entry));
    return true;
}

bool URLRouter::hasRoute(const std::string& pattern) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Entry& e : m_entries)
        if (e.pattern == pattern) return true;
    return false;
}

void URLRouter::removeAllRoutes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

std::vector<std::string> URLRouter::patterns() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const Entry& e : m_entries) out.push_back(e.pattern);
    return out;
}

bool URLRouter::routeURL(const std::string& text) const {
    if (text.size() > kMaxRouteLength) return false;
    // A URL only when the text starts with a scheme (a letter, then letters, digits, "+", "-"
    // or ".") and "://": an address further on, in a segment, the query or the fragment, is
    // part of the route and never chooses it.
    std::string path = text;
    const size_t scheme = text.find("://");
    if (scheme != std::string::npos && scheme > 0 && std::isalpha(static_cast<unsigned char>(text[0])) &&
        std::all_of(text.begin(), text.begin() + static_cast<long>(scheme), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        })) {
        const size_t slash = text.find_first_of("/?#", scheme + 3);
        path = slash == std::string::npos || text[slash] != '/' ? "/" : text.substr(slash);
    }
    const size_t query = path.find_first_of("?#");
    if (query != std::string::npos) path.erase(query);
    std::vector<std::string> segments;
    if (!Split(path, segments)) return false;
    std::vector<Entry> entries;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        entries = m_entries;
    }
    for (const Entry& e : entries) {
        for (const auto& v : e.variants) {
            Parameters values;
            if (!MatchSegments(v, segments, values)) continue;
            if ((*e.handler)(values)) return true;
            break;  // this pattern declined; the next one may take the route
        }
    }
    return false;
}

}  // namespace zmplatform
