// The URL router: one global table of route patterns, each with a handler. A route (a path
// text such as "/push/MainViewModel", or a URL whose path is one) is matched against the
// patterns in the order they were added; the handler of the first pattern that matches gets the
// values of the pattern's named segments and answers whether it handled the route. A handler
// answering not handled lets the next matching pattern try; a route nobody handles answers NO.
//
// Patterns: segments separated by "/"; a segment ":name" matches any one non-empty segment and
// names its value; any other segment matches itself exactly. A group in parentheses, such as
// "(/:data)", is optional: the pattern matches with and without it (with it tried first).
//
// Routes are taken as they are: no percent escapes are decoded. A route longer than
// kMaxRouteLength, or one holding an empty segment or a ".." segment, matches nothing.
//
// Threads: add and route may be called on any thread. Lock: m_mutex guards the table only; it
// is never held while a handler runs, so a handler may add routes or route again.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zmplatform {

class URLRouter {
public:
    using Parameters = std::map<std::string, std::string>;
    // Answers whether it handled the route.
    using Handler = std::function<bool(const Parameters&)>;

    static constexpr size_t kMaxRouteLength = 1024;

    // The process's table.
    static URLRouter& globalRoutes();

    // Adds pattern with its handler at the end of the table. False (nothing changes) for an
    // empty handler, a pattern that does not start with "/", has unbalanced or nested
    // parentheses, or is already in the table (the first one stays).
    bool addRoute(const std::string& pattern, Handler handler);
    bool hasRoute(const std::string& pattern) const;
    void removeAllRoutes();
    // The patterns, in matching order.
    std::vector<std::string> patterns() const;

    // Routes text: a path, or an absolute URL ("scheme://host/path", the scheme at the start),
    // whose path is taken; the query and the fragment are dropped.
    // True when a handler handled it.
    bool routeURL(const std::string& text) const;

    // The named values of route matched against pattern; false when it does not match.
    static bool match(const std::string& pattern, const std::string& route, Parameters& out);

private:
    struct Entry {
        std::string pattern;
        std::vector<std::vector<std::string>> variants;  // segments, longest first
        std::shared_ptr<const Handler> handler;
    };
    static bool Expand(const std::string& pattern, std::vector<std::vector<std::string>>& variants);
    static bool Split(const std::string& path, std::vector<std::string>& segments);
    static bool MatchSegments(const std::vector<std::string>& pattern, const std::vector<std::string>& route,
                              Parameters& out);

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

}  // namespace zmplatform
