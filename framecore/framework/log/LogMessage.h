// One log line built in the caller's thread: header, formatted text, "\r\n"; deleting the
// message hands the line to the manager.
#pragma once

#include <memory>
#include <new>

#include "framecore/framework/log/ZbLog.h"

namespace ZbMeeting {

class LogMessage : public ILogMessage {
public:
    // Text, header included, never passes this many bytes; "\r\n" and the NUL fit behind it.
    static constexpr uint32_t kTextCapacity = kLogLineBytes - 3;

    LogMessage(ILogMgr* mgr, const char* identity, int64_t id, LogLevel level, const char* file, uint32_t line);
    ~LogMessage() override;

    void Fill(const char* format, va_list args) override;
    void Fill(const wchar_t* format, va_list args) override;
    void Fill(IPrintableObject& object) override;
    std::ostream& Stream() override;

    // Messages are made and dropped once per line: each thread keeps one block for reuse.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block) noexcept;

    // For tests: the bytes written so far.
    const char* Data() const { return m_buffer; }
    uint32_t Length() const;

private:
    struct StreamState;
    void Append(const char* text, size_t length);
    void SetPos(uint32_t pos);

    int64_t m_id;
    LogLevel m_level;
    int32_t m_headerLength = 0;
    ILogMgr* m_mgr;
    uint32_t m_pos = 0;
    std::unique_ptr<StreamState> m_stream;   // made on the first Stream() call
    char m_buffer[kLogLineBytes];
};

}  // namespace ZbMeeting
