// Captures the lines a layer logs while alive, for tests of what it logs. The layer is pointed at
// the capture through its own hook: `attach(true)` on construction, `attach(false)` on
// destruction. Two forms of hook are served: Sink takes finished lines, Printf is a printf-style
// function with the source name and line (the form the audio and video modules log through).
// Lines may come from any thread. A hook is process-wide: one capture at a time.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace zmtest {

class LogCapture {
public:
    using Attach = void (*)(bool attach);

    explicit LogCapture(Attach attach = nullptr) : m_attach(attach) {
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            s_lines.clear();
            s_sources.clear();
        }
        if (m_attach) m_attach(true);
    }
    ~LogCapture() {
        if (m_attach) m_attach(false);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line so far, in order.
    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(s_mutex);
        return s_lines;
    }
    // The source names that Printf lines came from, in order ("" for Sink lines).
    std::vector<std::string> Sources() const {
        std::lock_guard<std::mutex> lock(s_mutex);
        return s_sources;
    }
    // The lines so far, joined.
    std::string All() const {
        std::string all;
        for (const std::string& line : Lines())
            all += line;
        return all;
    }
    // The lines since the last take, which are then forgotten.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(s_mutex);
        std::vector<std::string> out;
        out.swap(s_lines);
        s_sources.clear();
        return out;
    }
    // How many lines so far contain text.
    int Count(const std::string& text) const {
        int n = 0;
        for (const std::string& line : Lines()) {
            if (line.find(text) != std::string::npos)
                ++n;
        }
        return n;
    }

    // Hooks a layer is pointed at.
    static void Sink(const char* line) { Add("", line ? line : ""); }
    static void Printf(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        (void)line;
        va_list args;
        va_start(args, format);
        va_list copy;
        va_copy(copy, args);
        const int n = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        std::string text(n > 0 ? size_t(n) : 0, '\0');
        if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
        va_end(args);
        Add(file ? file : "", std::move(text));
    }

private:
    static void Add(std::string source, std::string text) {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_lines.push_back(std::move(text));
        s_sources.push_back(std::move(source));
    }

    Attach m_attach;
    static inline std::mutex s_mutex;
    static inline std::vector<std::string> s_lines;
    static inline std::vector<std::string> s_sources;
};

}  // namespace zmtest
