// Writers of finished log lines: the dated, rotating file writer, the console writer and the
// debug writer, created through the process-wide writer factory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "framecore/framework/log/ZbLog.h"

namespace ZbMeeting {

// Every byte of a masked log file is XORed with this key; XOR again to read it.
constexpr uint8_t kLogXorKey = 0x6B;
// Masks length bytes in place; the same call unmasks them.
void XorLogText(char* data, size_t length);
constexpr uint32_t kLogFileMaxBytes = 10485760;   // a new file starts at 10 MiB

// One file per logger per day in "<folder>log/<yyyy-mm-dd>/", a new file at the size limit.
class CPFileLogWriter : public ILogWriter {
public:
    explicit CPFileLogWriter(const LoggerParam& param, uint32_t maxFileBytes = kLogFileMaxBytes);
    void AppendLog(const char* text, uint32_t length, LogLevel level) override;

    virtual void OpenFile() = 0;
    virtual void CloseFile() = 0;
    virtual uint32_t WriteFile(const char* data, uint32_t length) = 0;
    virtual bool IsOpen() = 0;
    virtual void CheckFileSize();
    virtual void CheckFileTime();

protected:
    uint32_t m_bytesInFile = 0;
    LoggerParam m_param;
    int64_t m_lastSecond = 0;
    int64_t m_dateKey = 0;
    uint32_t m_maxFileBytes;
};

class LinuxFileLogWriter : public CPFileLogWriter {
public:
    explicit LinuxFileLogWriter(const LoggerParam& param, uint32_t maxFileBytes = kLogFileMaxBytes);
    ~LinuxFileLogWriter() override;

    void OpenFile() override;
    void CloseFile() override;
    uint32_t WriteFile(const char* data, uint32_t length) override;
    bool IsOpen() override { return m_file != nullptr; }

    // Path of the open file (empty when none).
    const std::string& CurrentPath() const { return m_path; }

private:
    FILE* m_file = nullptr;
    std::string m_path;
};

// Levels 1-2 plain, 3 yellow, 4-5 red, on standard error; colours only where standard error
// is a terminal when the writer is made (a file or a pipe gets the plain text).
class LinuxConsoleLogWriter : public ILogWriter {
public:
    LinuxConsoleLogWriter();
    void AppendLog(const char* text, uint32_t length, LogLevel level) override;

private:
    bool m_colour;
};

// This build has no debugger channel: accepts the mode bit and writes nothing.
class LinuxDebugLogWriter : public ILogWriter {
public:
    explicit LinuxDebugLogWriter(const LoggerParam& param) : m_param(param) {}
    void AppendLog(const char*, uint32_t, LogLevel) override {}

private:
    LoggerParam m_param;
};

class LogWriterFactory {
public:
    LogWriterFactory();
    virtual ~LogWriterFactory();
    virtual ILogWriter* CreateFileLogWriter(const LoggerParam&) { return nullptr; }
    virtual ILogWriter* CreateConsoleLogWriter(const LoggerParam&) { return nullptr; }
    virtual ILogWriter* CreateDebugeLogWriter(const LoggerParam&) { return nullptr; }

    // The first factory constructed; null once it is destroyed.
    static LogWriterFactory* GetInstance();
    // One writer for a single mode bit (1 file, 2 console, 4 debug); null for anything else.
    static ILogWriter* CreateLogWriter(int32_t modeBit, const LoggerParam& param);
};

class LinuxLogWriterFactory : public LogWriterFactory {
public:
    ILogWriter* CreateFileLogWriter(const LoggerParam& p) override { return new LinuxFileLogWriter(p); }
    ILogWriter* CreateConsoleLogWriter(const LoggerParam&) override { return new LinuxConsoleLogWriter(); }
    ILogWriter* CreateDebugeLogWriter(const LoggerParam& p) override { return new LinuxDebugLogWriter(p); }
};

extern LogWriterFactory* g_log_writer_factory;

}  // namespace ZbMeeting
