// What the whiteboard tests share: a buffer pool, a parser that writes down each call, block
// builders and a capture of the module log.
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <cstdarg>
#include <cstdio>

#include "framecore/framework/FrameUnknown.h"
#include "framecore/framework/MemoryAllocator.h"
#include "multiwhiteboard/WBBoardMsg.h"
#include "multiwhiteboard/WBLog.h"
#include "tests/support/StubWLog.h"
#include "tests/support/TestSupport.h"

namespace wbtest {

// A framework buffer pool of 128 bytes to 1 MiB.
class TestPool {
public:
    TestPool() { m_pool.Init2(128, 1u << 20, 2); }
    IMemoryAllocator* get() { return &m_pool; }

private:
    CMemoryAllocator m_pool;
};

inline std::string Show(const char* text) { return text == nullptr ? "(null)" : "\"" + std::string(text) + "\""; }

// A factory that offers no services: components that need one only to exist.
class NoServicesFactory : public IComponentFactory {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(REFCLSID, REFIID, IUnknown*, void**) override { return E_FAIL; }
    HRESULT EnumCategory(REFGUID, PFN_EnumCallback, uint64_t) override { return E_FAIL; }
};

// Calls written down as lines of text, with the thread of the last one; any thread may add,
// any thread may read.
class CallLog {
public:
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    bool Has(const std::string& call) {
        for (const auto& c : Calls())
            if (c == call) return true;
        return false;
    }
    // Waits (bounded) until n calls were made.
    bool WaitFor(size_t n) {
        return zmtest::WaitUntil([&] { return Calls().size() >= n; }, std::chrono::milliseconds(20000));
    }
    std::thread::id LastThread() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_thread;
    }
    // Every thread a call came on.
    std::set<std::thread::id> Threads() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }

protected:
    void Add(const std::string& call) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_thread = std::this_thread::get_id();
        m_threads.insert(m_thread);
        m_calls.push_back(call);
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::thread::id m_thread;
    std::set<std::thread::id> m_threads;
};

// Writes each call of the parser as one line; keeps the documents.
class RecordingParser : public multiwhiteboard::IXMLDocMsgParser, public CallLog {
public:
    void OnLoginRep(uint16_t result) override { Add("LoginRep " + std::to_string(result)); }
    void OnBye() override { Add("Bye"); }
    void OnClearDoc() override { Add("ClearDoc"); }
    // The call is written down before the document is kept: whoever sees the document sees
    // the call.
    void OnGetDocRep(char* text, uint32_t length) override {
        Add("GetDocRep " + std::to_string(length) + " " + Show(text));
        std::lock_guard<std::mutex> lock(m_docMutex);
        m_documents.push_back(text == nullptr ? std::string() : std::string(text, length));
    }
    void OnInsertDocNode(uint8_t kind, uint8_t flag, char* parent, char* reference, char* node) override {
        Add("Insert " + std::to_string(kind) + " " + std::to_string(flag) + " " + Show(parent) + " " +
            Show(reference) + " " + Show(node));
    }
    void OnModifyDocNode(char* path, char* node) override { Add("Modify " + Show(path) + " " + Show(node)); }
    void OnDelDocNode(char* path) override { Add("Del " + Show(path)); }

    std::vector<std::string> Documents() {
        std::lock_guard<std::mutex> lock(m_docMutex);
        return m_documents;
    }

private:
    std::mutex m_docMutex;
    std::vector<std::string> m_documents;
};

// Little-endian block builder.
class Bytes {
public:
    Bytes& U8(uint8_t v) {
        m_b.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
    Bytes& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
    Bytes& Raw(const std::string& s) {
        m_b += s;
        return *this;
    }
    // A count of n and the text's bytes (no NUL added).
    Bytes& Counted(uint16_t n, const std::string& s) { return U16(n).Raw(s); }
    // A text with its NUL.
    Bytes& Text(const std::string& s) { return U16(static_cast<uint16_t>(s.size() + 1)).Raw(s + std::string(1, '\0')); }
    const std::string& str() const { return m_b; }

private:
    std::string m_b;
};

// A plain frame (flag 0) around a block.
inline std::string Plain(const std::string& block) { return std::string(1, '\0') + block; }

// Lines written to the module log while it is set.
class CaptureWBLog : public zmtest::StubWLog {
public:
    CaptureWBLog() : StubWLog(L"ZMWB", 3) { m_before = multiwhiteboard::WB_SetLog(this); }
    ~CaptureWBLog() { multiwhiteboard::WB_SetLog(m_before); }
    HRESULT RealPrintA2(const char* format, va_list args) override {
        char line[1024];
        vsnprintf(line, sizeof(line), format, args);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
        return S_OK;
    }
    bool Has(const std::string& part) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& l : m_lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

private:
    IWLog* m_before = nullptr;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}  // namespace wbtest
