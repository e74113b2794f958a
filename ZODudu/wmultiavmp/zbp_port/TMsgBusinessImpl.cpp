#include "ZODudu/wmultiavmp/zbp_port/TMsgBusinessImpl.h"

#include "ZODudu/wmultiavmp/MediaLog.h"
#include "ZODudu/wmultiavmp/zbp_port/ZbpJsonWrite.h"

namespace zbp_port {

namespace {

constexpr const char* kBusiness = "SG";
enum : int {
    kUserMsg = 11000,       // out to one user; in from one user
    kUserMsgRep = 11001,
    kUserMsgAck = 11004,
    kGroupMsg = 11006,      // out to the group; in from a member
    kGroupMsgRep = 11007,
    kGroupMsgAck = 11010,
};

// Starts a text message: the envelope, the addressee (a user or the group), "msg_id" and "msg".
void StartMessage(rapidjson::Document& doc, int cmd, const char* toKey, const char* to, unsigned int id,
                  const char* msg) {
    ZbpCpProtocol::CpCmdInit(&doc, kBusiness, cmd);
    auto& alloc = doc.GetAllocator();
    ZbpAddString(doc, toKey, to, alloc);
    ZbpAddUint(doc, "msg_id", id, alloc);
    ZbpAddString(doc, "msg", msg, alloc);
}

}  // namespace

TMsgBusinessImpl::~TMsgBusinessImpl() {
    WBASELIB::WAutoLock lock(&m_lock);
    m_listeners.Clear();
}

HRESULT TMsgBusinessImpl::AddListener(avcore::IZbpTMsgListener* listener) {
    if (listener == nullptr) return E_INVALIDARG;
    WBASELIB::WAutoLock lock(&m_lock);
    m_listeners.Add(listener);
    return S_OK;
}

HRESULT TMsgBusinessImpl::RemoveListener(avcore::IZbpTMsgListener* listener) {
    if (listener == nullptr) return E_INVALIDARG;
    WBASELIB::WAutoLock lock(&m_lock);
    m_listeners.Remove(listener);
    return S_OK;
}

HRESULT TMsgBusinessImpl::SendWithId(rapidjson::Document& doc, int channel, unsigned int id, unsigned int* msgId) {
    const HRESULT hr = m_connection != nullptr ? m_connection->SendBusinessCmd(doc) : E_FAIL;
    if (FAILED(hr)) {
        m_ids.FinishRequest(channel, id);
        return E_FAIL;
    }
    if (msgId != nullptr) *msgId = id;
    return S_OK;
}

HRESULT TMsgBusinessImpl::SendUserMsg(const char* dstUserId, const char* msg, unsigned int* msgId) {
    const unsigned int id = m_ids.BeginRequest(kUserChannel);
    rapidjson::Document doc;
    StartMessage(doc, kUserMsg, "dst_user_id", dstUserId, id, msg);
    return SendWithId(doc, kUserChannel, id, msgId);
}

HRESULT TMsgBusinessImpl::SendGroupMsg(const char* msg, unsigned int* msgId) {
    return SendGroup(m_noList, m_noList, msg, msgId);
}

HRESULT TMsgBusinessImpl::SendWhiteListGroupMsg(const StringList& whiteList, const char* msg, unsigned int* msgId) {
    return SendGroup(whiteList, m_noList, msg, msgId);
}

HRESULT TMsgBusinessImpl::SendBlackListGroupMsg(const StringList& blackList, const char* msg, unsigned int* msgId) {
    return SendGroup(m_noList, blackList, msg, msgId);
}

HRESULT TMsgBusinessImpl::SendGroup(const StringList& whiteList, const StringList& blackList, const char* msg,
                                    unsigned int* msgId) {
    const WBASELIB::TStringBase<char> groupId =
        m_connection != nullptr ? m_connection->GetCurrentGroupId() : WBASELIB::TStringBase<char>();
    if (groupId.IsEmpty()) {
        AVMP_LOG(2, "fail gropuid is empty");
        return avcore::ZBP_PORT_WRONG_MODE;
    }
    const unsigned int id = m_ids.BeginRequest(kGroupChannel);
    rapidjson::Document doc;
    StartMessage(doc, kGroupMsg, "group_id", groupId.c_str(), id, msg);
    auto& alloc = doc.GetAllocator();
    if (!whiteList.IsEmpty())
        ZbpAddStringArray(doc, "white_list", whiteList, alloc);
    else if (!blackList.IsEmpty())
        ZbpAddStringArray(doc, "black_list", blackList, alloc);
    return SendWithId(doc, kGroupChannel, id, msgId);
}

bool TMsgBusinessImpl::ProcessBusinessCmd(const char* business, int id, const rapidjson::Document& doc) {
    if (business == nullptr) return false;
    switch (id) {
    case kUserMsg:
    case kGroupMsg:
        OnMsgIncome(id, doc);
        break;
    case kUserMsgRep:
    case kGroupMsgRep: {
        const int result = ZbpCpProtocol::CpCmdGetResultCode(doc);
        if (result != 0) {
            const char* info = ZbpCpProtocol::CpCmdGetString(doc, "error_info");
            if (info == nullptr) info = "";
            if (id == kUserMsgRep)
                AVMP_LOG(2, "send singlemsg error result:%d, info:%s", result, info);
            else
                AVMP_LOG(2, "send groupmsg error result:%d, info:%s", result, info);
        }
        break;
    }
    default:
        break;
    }
    return true;
}

void TMsgBusinessImpl::OnMsgIncome(int id, const rapidjson::Document& doc) {
    const char* src = ZbpCpProtocol::CpCmdGetString(doc, "src_user_id");
    const char* msg = ZbpCpProtocol::CpCmdGetString(doc, "msg");
    const unsigned int msgId = ZbpCpProtocol::CpCmdGetUInt(doc, "msg_id", 0);
    {
        WBASELIB::WAutoLock lock(&m_lock);
        m_listeners.ForEach([&](avcore::IZbpTMsgListener* l) {
            if (id == kUserMsg)
                l->OnUserMsgIncome(src, msgId, msg);
            else
                l->OnGroupMsgIncome(src, msgId, msg);
        });
    }
    if (m_connection == nullptr) return;
    // A message without a sender is acknowledged with an empty one.
    rapidjson::Document ack;
    ZbpCpProtocol::CpCmdInit(&ack, kBusiness, id == kUserMsg ? kUserMsgAck : kGroupMsgAck);
    auto& alloc = ack.GetAllocator();
    ZbpAddString(ack, "src_user_id", src, alloc);
    ZbpAddUint(ack, "msg_id", msgId, alloc);
    m_connection->SendBusinessCmd(ack);
}

}  // namespace zbp_port
