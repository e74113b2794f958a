#include "ZODudu/wmultiavmp/zbp_port/AvBusinessImpl.h"

#include <cstring>
#include <string>

#include <tinyxml.h>

#include "ZODudu/wmultiavmp/MediaLog.h"
#include "ZODudu/wmultiavmp/zbp_port/ZbpJsonWrite.h"
#include "framecore/base/WXmlParser.h"

namespace zbp_port {

namespace {

constexpr int kServerTypeZbp = 2;     // signalling server: JSON
constexpr int kServerTypeZbpGw = 1;   // gateway addressing streams by id, server and token
constexpr int kStatusInGroup = 3;

enum : int {
    // JSON ("SS")
    kJsonSendRep = 18001,
    kJsonRecvReq = 18002,
    kJsonStreamEvent = 18004,
    kJsonSendReq = 18000,
    kJsonRecvRep = 18003,
    // XML
    kGwRecvReq = 8703,
    kGwRecvRep = 8704,
    kGwSendReq = 8705,
    kGwSendRep = 8706,
    kGwPauseReq = 8707,
    kGwPauseRep = 8708,
    kZbpGwRecvReq = 8715,
    kZbpGwRecvRep = 8716,
    kZbpGwSendRep = 8722,
    kGwStreamEvent = 8739,
    kZbpGwSendReq = 18000,
};

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// A field taken whole; "" when absent.
std::string XmlText(const TiXmlElement* cmd, const char* name) {
    return OrEmpty(WXmlParser_GetFieldValue(cmd, name));
}
// A field read into a buffer of AvBusinessImpl::kXmlFieldBuffer bytes: "" when absent or too long.
std::string XmlBufferedText(const TiXmlElement* cmd, const char* name) {
    char buffer[AvBusinessImpl::kXmlFieldBuffer] = {};
    return OrEmpty(WXmlParser_GetFieldValue(cmd, name, buffer, sizeof buffer));
}
// 0 when absent.
int XmlInt(const TiXmlElement* cmd, const char* name) {
    int value = 0;
    WXmlParser_GetFieldValue(cmd, name, value);
    return value;
}

TiXmlElement MakeCmd(int id) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, static_cast<uint16_t>(id));
    return cmd;
}

}  // namespace

int AvBusinessImpl::ServerType() { return m_connection != nullptr ? m_connection->GetServerType() : -1; }

int AvBusinessImpl::SendJson(const rapidjson::Document& doc) {
    return m_connection != nullptr && m_connection->SendBusinessCmd(doc) == S_OK ? 1 : 0;
}

int AvBusinessImpl::SendXml(const TiXmlElement& cmd) {
    if (m_connection == nullptr) return 0;
    std::string text;
    text << cmd;  // TinyXML's compact form
    return m_connection->SendBusinessCmdRaw(text.c_str(), static_cast<int>(text.size())) == S_OK ? 1 : 0;
}

void AvBusinessImpl::SetListener(IZbpAvListener* listener) {
    WBASELIB::WAutoLock lock(&m_listenerLock);
    m_listener = listener;
}

void AvBusinessImpl::OnOneSecondTimer() {
    WBASELIB::WAutoLock lock(&m_listenerLock);
    if (m_listener != nullptr) m_listener->OnOneSecondTimer();
}

int AvBusinessImpl::NotifyStreamEvent(const char* streamId, unsigned short width, unsigned short height,
                                      int channelType, int reportType) {
    if (ServerType() == kServerTypeZbp) {
        rapidjson::Document doc;
        ZbpCpProtocol::CpCmdInit(&doc, "SS", kJsonStreamEvent);
        auto& alloc = doc.GetAllocator();
        ZbpAddString(doc, "stream_id", streamId, alloc);
        ZbpAddInt(doc, "width", width, alloc);
        ZbpAddInt(doc, "height", height, alloc);
        ZbpAddInt(doc, "channel_type", channelType, alloc);
        ZbpAddInt(doc, "report_type", reportType, alloc);
        return SendJson(doc);
    }
    TiXmlElement cmd = MakeCmd(kGwStreamEvent);
    WXmlParser_AddFieldValue(&cmd, "StreamID", OrEmpty(streamId));
    WXmlParser_AddFieldValue(&cmd, "Width", int(width));
    WXmlParser_AddFieldValue(&cmd, "Height", int(height));
    WXmlParser_AddFieldValue(&cmd, "ChannelType", channelType);
    WXmlParser_AddFieldValue(&cmd, "ReportType", reportType);
    WXmlParser_AddFieldValue(&cmd, "Result", 0);
    return SendXml(cmd);
}

int AvBusinessImpl::MediaRecvOperateRequest(unsigned char mediaType, const std::string& mediaId,
                                            const std::string& groupId, const std::string& frontUserId, bool recv,
                                            const std::string& srcUserId) {
    const int type = ServerType();
    if (type == kServerTypeZbp) {
        rapidjson::Document doc;
        ZbpCpProtocol::CpCmdInit(&doc, "SS", kJsonRecvReq);
        auto& alloc = doc.GetAllocator();
        ZbpAddString(doc, "group_id", groupId.c_str(), alloc);
        ZbpAddString(doc, "user_id", srcUserId.c_str(), alloc);
        ZbpAddInt(doc, "media_type", mediaType, alloc);
        ZbpAddString(doc, "media_id", mediaId.c_str(), alloc);
        ZbpAddInt(doc, "recv", recv ? 1 : 0, alloc);
        return SendJson(doc);
    }
    TiXmlElement cmd = MakeCmd(type == kServerTypeZbpGw ? kZbpGwRecvReq : kGwRecvReq);
    WXmlParser_AddFieldValue(&cmd, "Recv", recv ? 1 : 0);
    WXmlParser_AddFieldValue(&cmd, "MediaType", int(mediaType));
    WXmlParser_AddFieldValue(&cmd, "Guid", groupId.c_str());
    WXmlParser_AddFieldValue(&cmd, "MediaID", mediaId.c_str());
    WXmlParser_AddFieldValue(&cmd, "FrontUserID", frontUserId.c_str());
    WXmlParser_AddFieldValue(&cmd, "SrcUserID", srcUserId.c_str());
    return SendXml(cmd);
}

int AvBusinessImpl::MediaRecvPauseChangeRequest(unsigned char mediaType, const std::string& mediaId,
                                                const std::string& groupId, const std::string& frontUserId,
                                                const std::string& srcUserId, bool pause) {
    if (ServerType() == kServerTypeZbp) return 0;  // the signalling server has no pause request
    TiXmlElement cmd = MakeCmd(kGwPauseReq);
    WXmlParser_AddFieldValue(&cmd, "Pause", pause ? 1 : 0);
    WXmlParser_AddFieldValue(&cmd, "MediaType", int(mediaType));
    WXmlParser_AddFieldValue(&cmd, "MediaID", mediaId.c_str());
    WXmlParser_AddFieldValue(&cmd, "Guid", groupId.c_str());
    WXmlParser_AddFieldValue(&cmd, "FrontUserID", frontUserId.c_str());
    WXmlParser_AddFieldValue(&cmd, "SrcUserID", srcUserId.c_str());
    return SendXml(cmd);
}

int AvBusinessImpl::NotifyMediaSendResponse_Gw(unsigned char mediaType, const std::string& mediaId,
                                               const std::string& groupId, const std::string& frontUserId,
                                               bool send) {
    TiXmlElement cmd = MakeCmd(kGwSendRep);
    WXmlParser_AddFieldValue(&cmd, "Send", send ? 1 : 0);
    WXmlParser_AddFieldValue(&cmd, "MediaType", int(mediaType));
    WXmlParser_AddFieldValue(&cmd, "MediaID", mediaId.c_str());
    WXmlParser_AddFieldValue(&cmd, "Result", 0);
    WXmlParser_AddFieldValue(&cmd, "Guid", groupId.c_str());
    WXmlParser_AddFieldValue(&cmd, "FrontUserID", frontUserId.c_str());
    return SendXml(cmd);
}

int AvBusinessImpl::NotifyMediaSendResponse_Zbp(unsigned char result, const char* streamId, bool send) {
    if (ServerType() == kServerTypeZbp) {
        rapidjson::Document doc;
        ZbpCpProtocol::CpCmdInit(&doc, "SS", kJsonSendRep);
        auto& alloc = doc.GetAllocator();
        ZbpAddInt(doc, "send", send ? 1 : 0, alloc);
        ZbpAddString(doc, "stream_id", streamId, alloc);
        ZbpAddInt(doc, "result", result, alloc);
        return SendJson(doc);
    }
    TiXmlElement cmd = MakeCmd(kZbpGwSendRep);
    WXmlParser_AddFieldValue(&cmd, "StreamID", OrEmpty(streamId));
    WXmlParser_AddFieldValue(&cmd, "Send", send ? 1 : 0);
    WXmlParser_AddFieldValue(&cmd, "Result", int(result));
    return SendXml(cmd);
}

bool AvBusinessImpl::ProcessBusinessCmd(const char* business, int id, const rapidjson::Document& doc) {
    if (business == nullptr || std::strcmp(business, "SS") != 0 || m_connection == nullptr ||
        m_connection->GetCurrentStatus() != kStatusInGroup)
        return false;
    if (id == kJsonSendReq) {
        OnJsonSendReq(doc);
        return true;
    }
    if (id == kJsonRecvRep) {
        OnJsonRecvRep(doc);
        return true;
    }
    return false;
}

// Integers are read type-checked: anything but an integer (true included) reads 0.
void AvBusinessImpl::OnJsonSendReq(const rapidjson::Document& doc) {
    const char* streamId = ZbpCpProtocol::CpCmdGetString(doc, "stream_id");
    const char* token = ZbpCpProtocol::CpCmdGetString(doc, "publish_token");
    const char* server = ZbpCpProtocol::CpCmdGetString(doc, "stream_server");
    const char* mediaId = ZbpCpProtocol::CpCmdGetString(doc, "media_id");
    const int mediaType = ZbpCpProtocol::CpCmdGetInt(doc, "media_type", 0);
    const char* userId = ZbpCpProtocol::CpCmdGetString(doc, "user_id");
    const int send = ZbpCpProtocol::CpCmdGetInt(doc, "send", 0);
    AVMP_LOG(2, "ProcessMediaSendReq_Cp streamid:%s, addr:%s, mediaid:%s, mediaType:%d, srcuid:%s, send:%d",
             OrEmpty(streamId), OrEmpty(server), OrEmpty(mediaId), mediaType, OrEmpty(userId), send);
    WBASELIB::WAutoLock lock(&m_listenerLock);
    if (m_listener != nullptr)
        m_listener->OnMediaSendReq_Zbp(static_cast<unsigned char>(mediaType), mediaId, send != 0, server, streamId,
                                       token);
}

void AvBusinessImpl::OnJsonRecvRep(const rapidjson::Document& doc) {
    const char* streamId = ZbpCpProtocol::CpCmdGetString(doc, "stream_id");
    const char* token = ZbpCpProtocol::CpCmdGetString(doc, "subscribe_token");
    const char* server = ZbpCpProtocol::CpCmdGetString(doc, "stream_server");
    const char* mediaId = ZbpCpProtocol::CpCmdGetString(doc, "media_id");
    const int mediaType = ZbpCpProtocol::CpCmdGetInt(doc, "media_type", 0);
    const char* userId = ZbpCpProtocol::CpCmdGetString(doc, "user_id");
    const int recv = ZbpCpProtocol::CpCmdGetInt(doc, "recv", 0);
    const int result = ZbpCpProtocol::CpCmdGetInt(doc, "result", 0);
    AVMP_LOG(2, "ProcessRecvOperateRep_Cp streamid:%s, addr:%s, mediaid:%s, mediatype:%d, srcuid:%s, nRecv:%d, result:%d",
             OrEmpty(streamId), OrEmpty(server), OrEmpty(mediaId), mediaType, OrEmpty(userId), recv, result);
    WBASELIB::WAutoLock lock(&m_listenerLock);
    if (m_listener != nullptr)
        m_listener->OnMediaRecvOperateResult_Zbp(result, userId, static_cast<unsigned char>(mediaType), mediaId,
                                                 recv != 0, server, streamId, token);
}

bool AvBusinessImpl::ProcessGwCmdElement(TiXmlElement* cmd) {
    uint16_t id = 0;
    if (cmd == nullptr || WXmlParser_GetCommand(cmd, id) == nullptr) return false;
    switch (id) {
    case kGwRecvRep: {
        const std::string mediaId = XmlText(cmd, "MediaID");
        const int mediaType = XmlInt(cmd, "MediaType");
        const std::string srcUserId = XmlText(cmd, "SrcUserID");
        const unsigned int channelId = static_cast<unsigned int>(XmlInt(cmd, "ChannelID"));
        const unsigned int checkCode = static_cast<unsigned int>(XmlInt(cmd, "ChannelCheckCode"));
        const int recv = XmlInt(cmd, "Recv");
        const int result = XmlInt(cmd, "Result");
        AVMP_LOG(2, "OnRecvRep,recv = %d, channelid = %d,srcuserid = %s,mediaid = %s,mediatype = %d, result = %d",
                 recv, int(channelId), srcUserId.c_str(), mediaId.c_str(), mediaType, result);
        WBASELIB::WAutoLock lock(&m_listenerLock);
        if (m_listener != nullptr)
            m_listener->OnMediaRecvOperateResult_Gw(result, srcUserId.c_str(), static_cast<unsigned char>(mediaType),
                                                    mediaId.c_str(), channelId, checkCode,
                                                    static_cast<unsigned char>(recv) != 0);
        return true;
    }
    case kZbpGwRecvRep: {
        const std::string srcUserId = XmlText(cmd, "SrcUserID");
        const std::string mediaId = XmlText(cmd, "MediaID");
        const int mediaType = XmlInt(cmd, "MediaType");
        const int result = XmlInt(cmd, "Result");
        const int recv = XmlInt(cmd, "Recv");
        const std::string streamId = XmlBufferedText(cmd, "StreamID");
        const std::string token = XmlBufferedText(cmd, "SubscribeToken");
        const std::string server = XmlText(cmd, "StreamServer");
        AVMP_LOG(2, "GetStreamRep,Result = %d, Recv=%d, srcuserid = %s,mediaid = %s,mediatype = %d, server:%s", result,
                 recv, srcUserId.c_str(), mediaId.c_str(), mediaType, server.c_str());
        WBASELIB::WAutoLock lock(&m_listenerLock);
        if (m_listener != nullptr)
            m_listener->OnMediaRecvOperateResult_Zbp(result, srcUserId.c_str(), static_cast<unsigned char>(mediaType),
                                                     mediaId.c_str(), static_cast<unsigned char>(recv) != 0,
                                                     server.c_str(), streamId.c_str(), token.c_str());
        return true;
    }
    case kGwSendReq: {
        const std::string mediaId = XmlText(cmd, "MediaID");
        const int mediaType = XmlInt(cmd, "MediaType");
        const int send = XmlInt(cmd, "Send");
        const unsigned int channelId = static_cast<unsigned int>(XmlInt(cmd, "ChannelID"));
        const unsigned int checkCode = static_cast<unsigned int>(XmlInt(cmd, "ChannelCheckCode"));
        AVMP_LOG(2, "OnSendEnable send = %d,channelid = %d,mediaid = %s,mediatype = %d", send, int(channelId),
                 mediaId.c_str(), mediaType);
        WBASELIB::WAutoLock lock(&m_listenerLock);
        if (m_listener != nullptr)
            m_listener->OnMediaSendReq_Gw(static_cast<unsigned char>(mediaType), mediaId.c_str(), channelId, checkCode,
                                          send != 0);
        return true;
    }
    case kZbpGwSendReq: {
        const std::string streamId = XmlBufferedText(cmd, "StreamID");
        const std::string token = XmlBufferedText(cmd, "PublishToken");
        const std::string server = XmlText(cmd, "StreamServer");
        const std::string mediaId = XmlText(cmd, "MediaID");
        const int mediaType = XmlInt(cmd, "MediaType");
        const int send = XmlInt(cmd, "Send");
        // The publish token is a credential: it stays out of the log.
        AVMP_LOG(2, "Select Stream Server strmID = %s, s = [%s], send:%d", streamId.c_str(), server.c_str(), send);
        WBASELIB::WAutoLock lock(&m_listenerLock);
        if (m_listener != nullptr)
            m_listener->OnMediaSendReq_Zbp(static_cast<unsigned char>(mediaType), mediaId.c_str(), send != 0,
                                           server.c_str(), streamId.c_str(), token.c_str());
        return true;
    }
    case kGwPauseRep: {
        const std::string srcUserId = XmlText(cmd, "SrcUserID");
        const std::string mediaId = XmlText(cmd, "MediaID");
        const int mediaType = XmlInt(cmd, "MediaType");
        const int pause = XmlInt(cmd, "Pause");
        const int result = XmlInt(cmd, "Result");
        AVMP_LOG(2, "OnPauseRecvRep pause = %d,result = %d,srcuserid = %s,mediaid = %s,mediatype = %d", pause, result,
                 srcUserId.c_str(), mediaId.c_str(), mediaType);
        WBASELIB::WAutoLock lock(&m_listenerLock);
        if (m_listener != nullptr)
            m_listener->OnMediaPauseChangeRep(static_cast<unsigned char>(result), srcUserId.c_str(),
                                              static_cast<unsigned char>(mediaType), mediaId.c_str(), pause != 0);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace zbp_port
