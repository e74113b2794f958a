// The built-in text-message business of the signalling connection.
//
// Lock: m_lock (recursive) guards the listener set; listeners are called with it held, so a
// listener may send, add or remove listeners from inside a call on the same thread. The request
// ids are not locked: sends from several threads at once must be serialised by the callers.
#pragma once

#include "ZODudu/wmultiavmp/zbp_port/IZbpTMsg.h"
#include "ZODudu/wmultiavmp/zbp_port/ZbpListenerSet.h"
#include "framecore/base/WLock.h"

namespace zbp_port {

class TMsgBusinessImpl : public avcore::IZbpTMsg {
public:
    // Request-id channels.
    static constexpr int kUserChannel = 0;
    static constexpr int kGroupChannel = 1;

    explicit TMsgBusinessImpl(avcore::IZbpConnection* connection) : m_connection(connection) {}
    ~TMsgBusinessImpl() override;

    // Consumes every message with a business name (the connection hands it "SG" only).
    bool ProcessBusinessCmd(const char* business, int id, const rapidjson::Document& doc) override;
    HRESULT AddListener(avcore::IZbpTMsgListener* listener) override;
    HRESULT RemoveListener(avcore::IZbpTMsgListener* listener) override;
    HRESULT SendUserMsg(const char* dstUserId, const char* msg, unsigned int* msgId) override;
    HRESULT SendGroupMsg(const char* msg, unsigned int* msgId) override;
    HRESULT SendWhiteListGroupMsg(const WBASELIB::Vector<WBASELIB::TStringBase<char>>& whiteList, const char* msg,
                                  unsigned int* msgId) override;
    HRESULT SendBlackListGroupMsg(const WBASELIB::Vector<WBASELIB::TStringBase<char>>& blackList, const char* msg,
                                  unsigned int* msgId) override;

    const RequestIdGens& RequestIds() const { return m_ids; }

private:
    using StringList = WBASELIB::Vector<WBASELIB::TStringBase<char>>;

    HRESULT SendGroup(const StringList& whiteList, const StringList& blackList, const char* msg, unsigned int* msgId);
    // Sends doc under a request id of the channel: written to *msgId when sent, finished when not.
    HRESULT SendWithId(rapidjson::Document& doc, int channel, unsigned int id, unsigned int* msgId);
    void OnMsgIncome(int id, const rapidjson::Document& doc);

    avcore::IZbpConnection* m_connection;
    WBASELIB::WLock m_lock;
    ZbpListenerSet<avcore::IZbpTMsgListener> m_listeners;
    const StringList m_noList;
    RequestIdGens m_ids;
};

}  // namespace zbp_port
