// A signalling connection that records every JSON document (as its compact text) and every raw
// text handed to it, and reports the server type, public status and group id a test sets. Sends
// answer with a result the test chooses (0 by default); refused messages are not recorded. Safe
// to call from several threads. Registered businesses are kept (Offer hands them a message as
// the connection would); the user, device and application ids are the test's. Everything else
// of the connection is not there (0x80004001 or empty).
#pragma once

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "ZODudu/wmultiavmp/zbp_port/IZbpConnection.h"

namespace zbptest {

class RecordingConnection : public avcore::IZbpConnection {
public:
    static constexpr HRESULT kNotImpl = HRESULT(0x80004001);

    std::atomic<int32_t> serverType{2};
    std::atomic<int32_t> status{3};
    std::atomic<HRESULT> sendResult{S_OK};

    void SetGroupId(const std::string& id) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_groupId = id;
    }
    // What GetCurrentUserId, GetCurrentDeviceId and GetCurrentAppId report (empty at first).
    void SetIdentity(const std::string& user, const std::string& device, const std::string& app) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_userId = user;
        m_deviceId = device;
        m_appId = app;
    }
    // The registered businesses, and a message offered to them as the connection offers it.
    std::set<avcore::IZbpBusinessBase*> Businesses() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_businesses;
    }
    bool Offer(const std::string& text) {
        rapidjson::Document doc;
        doc.Parse(text.c_str(), text.size());
        const char* business = doc.IsObject() && doc.HasMember("business") && doc["business"].IsString()
                                   ? doc["business"].GetString()
                                   : nullptr;
        const int id = doc.IsObject() && doc.HasMember("id") && doc["id"].IsInt() ? doc["id"].GetInt() : -1;
        for (avcore::IZbpBusinessBase* b : Businesses())
            if (b->ProcessBusinessCmd(business, id, doc)) return true;
        return false;
    }
    // Every message sent so far, JSON documents and raw texts alike, in order.
    std::vector<std::string> Sent() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_sent;
    }
    std::string Last() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_sent.empty() ? std::string() : m_sent.back();
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_sent.clear();
    }

    HRESULT SendBusinessCmd(const rapidjson::Document& doc) override {
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        doc.Accept(writer);
        return Record(std::string(text.GetString(), text.GetSize()));
    }
    HRESULT SendBusinessCmdRaw(const char* data, int length) override {
        if (data == nullptr || length < 0) return E_FAIL;
        return Record(std::string(data, size_t(length)));
    }
    int32_t GetCurrentStatus() override { return status; }
    int32_t GetServerType() override { return serverType; }
    WBASELIB::TStringBase<char> GetCurrentGroupId() override {
        std::lock_guard<std::mutex> g(m_mutex);
        return WBASELIB::TStringBase<char>(m_groupId.c_str());
    }

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT AddListener(avcore::IZbpConnectionListener*) override { return kNotImpl; }
    HRESULT RemoveListener(avcore::IZbpConnectionListener*) override { return kNotImpl; }
    HRESULT Login(const char*, avcore::IZbpHttpClient*, const char*, const char*, const char*, const char*,
                  const char*, const char*, const char*, bool, bool) override {
        return kNotImpl;
    }
    HRESULT LoginOldGw(const _GUID&, const char*, uint32_t, uint16_t, const char*) override { return kNotImpl; }
    HRESULT Logout() override { return kNotImpl; }
    WBASELIB::TStringBase<char> GetServerAddr() override { return {}; }
    WBASELIB::TStringBase<char> GetCurrentAppId() override { return Text(m_appId); }
    WBASELIB::TStringBase<char> GetCurrentUserId() override { return Text(m_userId); }
    uint16_t GetGwApplicationId() override { return 0; }
    WBASELIB::TStringBase<char> GetGwMixerUserId() override { return {}; }
    WBASELIB::TStringBase<char> GetCurrentDeviceId() override { return Text(m_deviceId); }
    avcore::ZbpPortErrCode JoinGroup(const char*) override { return avcore::ZBP_PORT_UNKNOWN; }
    HRESULT LeaveGroup() override { return kNotImpl; }
    HRESULT RegistZbpBusiness(avcore::IZbpBusinessBase* b) override {
        std::lock_guard<std::mutex> g(m_mutex);
        m_businesses.insert(b);
        return S_OK;
    }
    HRESULT UnRegistZbpBusiness(avcore::IZbpBusinessBase* b) override {
        std::lock_guard<std::mutex> g(m_mutex);
        m_businesses.erase(b);
        return S_OK;
    }
    HRESULT GetZbpBusiness(const _GUID&, void**) override { return kNotImpl; }

private:
    WBASELIB::TStringBase<char> Text(const std::string& s) {
        std::lock_guard<std::mutex> g(m_mutex);
        return WBASELIB::TStringBase<char>(s.c_str());
    }
    HRESULT Record(std::string text) {
        const HRESULT hr = sendResult;
        if (hr != S_OK) return hr;
        std::lock_guard<std::mutex> g(m_mutex);
        m_sent.push_back(std::move(text));
        return S_OK;
    }

    std::mutex m_mutex;
    std::string m_groupId, m_userId, m_deviceId, m_appId;
    std::set<avcore::IZbpBusinessBase*> m_businesses;
    std::vector<std::string> m_sent;
};

// Parses a JSON text into a document (asserting nothing: a test's own texts are valid).
inline rapidjson::Document Json(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    return doc;
}

// A list of user ids.
inline WBASELIB::Vector<WBASELIB::TStringBase<char>> List(std::initializer_list<const char*> items) {
    WBASELIB::Vector<WBASELIB::TStringBase<char>> list;
    for (const char* i : items) list.Add(WBASELIB::TStringBase<char>(i));
    return list;
}

// A text a listener got, "null" for none.
inline std::string OrNull(const char* text) { return text != nullptr ? text : "null"; }

}  // namespace zbptest
