#include "framecore/framework/log/LogMessage.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <ostream>
#include <streambuf>
#include <vector>

#include "framecore/framework/log/LogPlatform.h"

namespace ZbMeeting {

namespace {

const char* const kLevelNames[] = {"INFO", "TRACE", "WARNING", "ERROR", "FATAL"};

char LevelTag(LogLevel level) {
    if (level < 1 || level > 5) return '?';
    return kLevelNames[level - 1][0];
}

// A put area over the message buffer that refuses to grow past the capacity.
class FixedBuf : public std::streambuf {
public:
    void Reset(char* begin, char* pos, char* end) {
        setp(begin, end);
        pbump(static_cast<int>(pos - begin));
    }
    char* Pos() const { return pptr(); }
    void Move(char* pos) { pbump(static_cast<int>(pos - pptr())); }

protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
};

// One spare message block per thread. Once the thread's cache is destroyed (at its end), lines
// written from the destructors of its other objects, or at exit, take and free blocks directly.
thread_local bool t_blockCacheGone = false;
struct BlockCache {
    void* block = nullptr;
    ~BlockCache() {
        t_blockCacheGone = true;
        ::operator delete(block);
        block = nullptr;
    }
};
thread_local BlockCache t_blockCache;

// The local time of the current second, per thread: the calendar is worked out once a second.
struct LocalTimeCache {
    time_t second = -1;
    decltype(CrossPlatformInterface::LocalTime) fn = nullptr;
    struct tm value {};
};
thread_local LocalTimeCache t_localTime;

const struct tm& CachedLocalTime(CrossPlatformInterface& cp, time_t s) {
    LocalTimeCache& c = t_localTime;
    if (c.second != s || c.fn != cp.LocalTime) {
        cp.LocalTime(&s, &c.value);
        c.second = s;
        c.fn = cp.LocalTime;
    }
    return c.value;
}

// Writes the header "<identity> HH:MM:SS.uuuuuu <tag> <thread> <file> <line>] " as
// "%s %02d:%02d:%02d.%06ld %c %llu %s %u] " would, without the cost of a format call. -1 (and
// nothing promised about out) when a field is outside the plain ranges or the header would not
// fit in size bytes with its NUL: the caller then formats it the slow way.
int FormatHeader(char* out, size_t size, const char* identity, const struct tm& lt, long us, char tag,
                 unsigned long long tid, const char* base, uint32_t line) {
    auto twoDigits = [](int v) { return v >= 0 && v <= 99; };
    if (!twoDigits(lt.tm_hour) || !twoDigits(lt.tm_min) || !twoDigits(lt.tm_sec) || us < 0 || us > 999999)
        return -1;
    const size_t idLen = std::strlen(identity);
    const size_t baseLen = std::strlen(base);
    // identity, " HH:MM:SS.uuuuuu X ", up to 20 digits, " ", file, " ", up to 10 digits, "] ", NUL
    if (idLen + baseLen + 19 + 20 + 1 + 1 + 10 + 2 + 1 > size) return -1;
    char* p = out;
    std::memcpy(p, identity, idLen);
    p += idLen;
    auto put2 = [&p](int v) {
        *p++ = static_cast<char>('0' + v / 10);
        *p++ = static_cast<char>('0' + v % 10);
    };
    auto putDecimal = [&p](unsigned long long v) {
        char digits[20];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0) *p++ = digits[--n];
    };
    *p++ = ' ';
    put2(lt.tm_hour);
    *p++ = ':';
    put2(lt.tm_min);
    *p++ = ':';
    put2(lt.tm_sec);
    *p++ = '.';
    for (long div = 100000; div > 0; div /= 10) *p++ = static_cast<char>('0' + (us / div) % 10);
    *p++ = ' ';
    *p++ = tag;
    *p++ = ' ';
    putDecimal(tid);
    *p++ = ' ';
    std::memcpy(p, base, baseLen);
    p += baseLen;
    *p++ = ' ';
    putDecimal(line);
    *p++ = ']';
    *p++ = ' ';
    *p = '\0';
    return static_cast<int>(p - out);
}

}  // namespace

void* LogMessage::operator new(size_t size) {
    if (size == sizeof(LogMessage) && !t_blockCacheGone && t_blockCache.block) {
        void* b = t_blockCache.block;
        t_blockCache.block = nullptr;
        return b;
    }
    return ::operator new(size);
}

void* LogMessage::operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return LogMessage::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void LogMessage::operator delete(void* block) noexcept {
    if (block && !t_blockCacheGone && t_blockCache.block == nullptr) {
        t_blockCache.block = block;
        return;
    }
    ::operator delete(block);
}

struct LogMessage::StreamState {
    FixedBuf buf;
    std::ostream os{&buf};
};

LogMessage::LogMessage(ILogMgr* mgr, const char* identity, int64_t id, LogLevel level, const char* file, uint32_t line)
    : m_id(id), m_level(level), m_mgr(mgr) {
    CrossPlatformInterface& cp = CP();
    const double t = cp.TimeNow();
    const time_t s = static_cast<time_t>(t);
    long us = static_cast<long>((t - static_cast<double>(s)) * 1000000.0);
    if (us < 0) us = 0;
    if (us > 999999) us = 999999;
    const struct tm& lt = CachedLocalTime(cp, s);
    const char* ident = identity ? identity : "";
    const char* base = cp.BaseName(file ? file : "");
    const unsigned long long tid = static_cast<unsigned long long>(cp.GetTID());
    int n = FormatHeader(m_buffer, kTextCapacity + 1, ident, lt, us, LevelTag(level), tid, base, line);
    if (n < 0)
        n = std::snprintf(m_buffer, kTextCapacity + 1, "%s %02d:%02d:%02d.%06ld %c %llu %s %u] ", ident, lt.tm_hour,
                          lt.tm_min, lt.tm_sec, us, LevelTag(level), tid, base, line);
    if (n < 0) n = 0;
    m_pos = static_cast<uint32_t>(n) < kTextCapacity ? static_cast<uint32_t>(n) : kTextCapacity;
    m_headerLength = static_cast<int32_t>(m_pos);
}

uint32_t LogMessage::Length() const {
    return m_stream ? static_cast<uint32_t>(m_stream->buf.Pos() - m_buffer) : m_pos;
}

void LogMessage::SetPos(uint32_t pos) {
    m_pos = pos;
    if (m_stream) m_stream->buf.Move(m_buffer + pos);
}

void LogMessage::Append(const char* text, size_t length) {
    const uint32_t pos = Length();
    const size_t room = kTextCapacity - pos;
    if (length > room) length = room;   // text beyond the line's capacity is cut
    std::memcpy(m_buffer + pos, text, length);
    SetPos(pos + static_cast<uint32_t>(length));
}

void LogMessage::Fill(const char* format, va_list args) {
    if (format == nullptr) return;
    const uint32_t pos = Length();
    const size_t room = kTextCapacity - pos;
    if (room == 0) return;
    // Formats straight into the line; one byte past the capacity takes the NUL.
    int n = CP().VFormat(m_buffer + pos, room + 1, format, args);
    if (n < 0) return;
    SetPos(pos + static_cast<uint32_t>(static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room));
}

void LogMessage::Fill(const wchar_t* format, va_list args) {
    if (format == nullptr) return;
    const size_t chars = kTextCapacity - static_cast<size_t>(m_headerLength);
    std::vector<wchar_t> wide(chars + 1, L'\0');
    CP().VFormatW(wide.data(), chars, format, args);   // cut text still ends with a NUL
    wide[chars] = L'\0';
    // Converted into no more than the room left, so a cut falls between whole characters.
    char utf8[kLogLineBytes];
    const size_t room = kTextCapacity - Length();
    const size_t n = WideToUtf8(wide.data(), utf8, room + 1);
    Append(utf8, n);
}

void LogMessage::Fill(IPrintableObject& object) {
    const char* text = object.ToString();
    if (text) Append(text, std::strlen(text));
}

std::ostream& LogMessage::Stream() {
    if (!m_stream) {
        m_stream = std::make_unique<StreamState>();
        m_stream->buf.Reset(m_buffer, m_buffer + m_pos, m_buffer + kTextCapacity);
        m_stream->os.fill('0');
    }
    return m_stream->os;
}

LogMessage::~LogMessage() {
    uint32_t p = Length();
    m_buffer[p] = '\0';
    if (p >= 1 && p <= kTextCapacity) {
        // Exactly one "\r\n" at the end, whether the text brought a "\n" or not.
        if (m_buffer[p - 1] == '\n') {
            m_buffer[p - 1] = '\r';
            m_buffer[p++] = '\n';
        } else {
            m_buffer[p++] = '\r';
            m_buffer[p++] = '\n';
        }
        m_buffer[p] = '\0';
    }
    if (m_mgr) m_mgr->WriteLog(m_id, m_buffer, p, m_level);
}

void LogMessageFormat(ILogMessage* message, const char* format, ...) {
    if (message == nullptr) return;
    va_list args;
    va_start(args, format);
    message->Fill(format, args);
    va_end(args);
}

void LogMessageFormatW(ILogMessage* message, const wchar_t* format, ...) {
    if (message == nullptr) return;
    va_list args;
    va_start(args, format);
    message->Fill(format, args);
    va_end(args);
}

}  // namespace ZbMeeting
