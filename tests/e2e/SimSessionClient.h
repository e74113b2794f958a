// A session client of the fake meeting service's servers for the end-to-end suites: sessions on
// the real session layer over 127.0.0.1, every message that comes back kept (a conference
// command as its XML text), each wait bounded.
//
// Threads: the endpoint's thread records what comes; the test's thread reads it. m_lock guards
// the record (a leaf).
#pragma once

#include <tinyxml.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "meetingcore/protocol/XmlMsgCodec.h"
#include "peers/sessionserver/SessionServer.h"
#include "tests/support/TestSupport.h"

namespace simtest {

// A session client on the real session layer that keeps what comes back.
class Client {
public:
    Client() : m_endpoint(m_stack, [this](const zmpeer::SessionEvent& e) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (e.code == SESSION_EVENT_DATA) m_data.emplace_back(e.session, Readable(e.data));
        if (e.code == SESSION_EVENT_CREATED) m_created.insert(e.session);
        if (e.code == SESSION_EVENT_CLOSED) m_closed.insert(e.session);
    }) {}
    ~Client() { m_endpoint.Stop(); }

    bool Start() { return m_stack.Ok() && m_endpoint.Start() && m_codec.Init(&m_endpoint.Manager(), 1); }
    // A new session, once it is up (0 when it did not come up in time).
    uint16_t Connect(uint16_t port, uint16_t appId) {
        const uint16_t id = m_endpoint.Connect("TCP:127.0.0.1:" + std::to_string(port), SESSIONTYPE_0, appId);
        const bool up = id != 0 && zmtest::WaitUntil([&] {
            std::lock_guard<std::mutex> lock(m_lock);
            return m_created.count(id) != 0;
        });
        return up ? id : 0;
    }
    bool Send(uint16_t session, const std::string& bytes) { return m_endpoint.Send(session, bytes) == S_OK; }
    // Every message received so far on a session, in order.
    std::vector<std::string> All(uint16_t session) {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<std::string> out;
        for (const auto& [s, d] : m_data)
            if (s == session) out.push_back(d);
        return out;
    }
    // The first received message holding text, waiting (bounded) for it.
    std::string WaitFor(const std::string& text) {
        std::string found;
        zmtest::WaitUntil([&] {
            std::lock_guard<std::mutex> lock(m_lock);
            for (const auto& [session, d] : m_data)
                if (d.find(text) != std::string::npos) {
                    found = d;
                    return true;
                }
            return false;
        });
        return found;
    }
    // Whether the session was closed, waiting (bounded) for it.
    bool WaitClosed(uint16_t session) {
        return zmtest::WaitUntil([&] {
            std::lock_guard<std::mutex> lock(m_lock);
            return m_closed.count(session) != 0;
        });
    }
    // The index-th message of a session, waiting (bounded) for it; "" when it did not come.
    std::string Nth(uint16_t session, size_t index) {
        std::string found;
        zmtest::WaitUntil([&] {
            std::lock_guard<std::mutex> lock(m_lock);
            size_t seen = 0;
            for (const auto& [s, d] : m_data)
                if (s == session && seen++ == index) {
                    found = d;
                    return true;
                }
            return false;
        });
        return found;
    }

private:
    // A conference command's XML text (plain or compressed), other data as it came.
    std::string Readable(const std::string& data) {
        TiXmlElement cmd("cmd");
        if (data.empty() || (data[0] != 0 && data[0] != 1) ||
            !m_codec.DecodeCmd(reinterpret_cast<const unsigned char*>(data.data()), static_cast<uint32_t>(data.size()), cmd))
            return data;
        std::string text;
        CXmlMsgCodec::Serialize(cmd, text);
        return text;
    }

    zmpeer::SessionStack m_stack;
    CXmlMsgCodec m_codec;
    zmpeer::SessionEndpoint m_endpoint;
    std::mutex m_lock;
    std::vector<std::pair<uint16_t, std::string>> m_data;
    std::set<uint16_t> m_created;
    std::set<uint16_t> m_closed;
};

// A conference command as the codec frames a short one: a zero flag byte, then the text.
inline std::string ConfFrame(const std::string& xml) { return std::string(1, '\0') + xml; }

}  // namespace simtest
