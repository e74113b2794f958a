// The built-in stream business of the signalling connection.
//
// Lock: m_listenerLock (recursive) is held while the listener is called and while SetListener
// replaces it, so a replaced listener is no longer being called once SetListener returns. A
// listener may send requests (they take no lock) and call SetListener on its own thread. The
// requests run on the media processor's threads without a lock; sending is the connection's.
#pragma once

#include "ZODudu/wmultiavmp/zbp_port/IZbpAv.h"
#include "framecore/base/WLock.h"

class TiXmlElement;

namespace zbp_port {

class AvBusinessImpl : public IZbpAv {
public:
    // Values of the XML string fields read into buffers of this size (the gateway's group id,
    // stream id and tokens) must be shorter; a longer one reads as empty.
    static constexpr uint32_t kXmlFieldBuffer = 128;

    explicit AvBusinessImpl(avcore::IZbpConnection* connection) : m_connection(connection) {}
    virtual ~AvBusinessImpl() = default;

    // Handles "SS" 18000 and 18003 while the connection is in a group (public status 3).
    bool ProcessBusinessCmd(const char* business, int id, const rapidjson::Document& doc) override;
    void SetListener(IZbpAvListener* listener) override;
    int NotifyStreamEvent(const char* streamId, unsigned short width, unsigned short height, int channelType,
                          int reportType) override;
    int MediaRecvOperateRequest(unsigned char mediaType, const std::string& mediaId, const std::string& groupId,
                                const std::string& frontUserId, bool recv, const std::string& srcUserId) override;
    int MediaRecvPauseChangeRequest(unsigned char mediaType, const std::string& mediaId, const std::string& groupId,
                                    const std::string& frontUserId, const std::string& srcUserId,
                                    bool pause) override;
    int NotifyMediaSendResponse_Gw(unsigned char mediaType, const std::string& mediaId, const std::string& groupId,
                                   const std::string& frontUserId, bool send) override;
    int NotifyMediaSendResponse_Zbp(unsigned char result, const char* streamId, bool send) override;

    // A gateway command (other than its login answer): true for 8704, 8705, 8708, 8716 and
    // 18000, which reach the listener. Called on the connection's executor thread.
    bool ProcessGwCmdElement(TiXmlElement* cmd);
    // Called by the connection once a second on its executor thread.
    void OnOneSecondTimer();

private:
    int ServerType();
    int SendJson(const rapidjson::Document& doc);
    int SendXml(const TiXmlElement& cmd);
    void OnJsonSendReq(const rapidjson::Document& doc);
    void OnJsonRecvRep(const rapidjson::Document& doc);

    avcore::IZbpConnection* m_connection;
    WBASELIB::WLock m_listenerLock;
    IZbpAvListener* m_listener = nullptr;
};

}  // namespace zbp_port
