// The audio-video stream business of the signalling connection: receive requests for other
// users' streams, publish orders for the local ones and their answers, stream events. It speaks
// JSON ("SS") to a signalling server (server type 2) and XML commands to an old gateway (server
// types 0 and 1). Media types are one byte: 0 screen share, 1 audio, 2 video.
#pragma once

#include <string>

#include "ZODudu/wmultiavmp/zbp_port/IZbpConnection.h"

// The media processor's side: every incoming order or answer becomes one call, made on the
// connection's executor thread. Texts from a JSON message are null when it lacks them; texts
// from an XML command are empty then.
class IZbpAvListener {
public:
    virtual void OnMediaRecvOperateResult_Gw(int result, const char* srcUserId, unsigned char mediaType,
                                             const char* mediaId, unsigned int channelId,
                                             unsigned int channelCheckCode, bool recv) = 0;
    virtual void OnMediaRecvOperateResult_Zbp(int result, const char* srcUserId, unsigned char mediaType,
                                              const char* mediaId, bool recv, const char* streamServer,
                                              const char* streamId, const char* subscribeToken) = 0;
    virtual void OnMediaSendReq_Gw(unsigned char mediaType, const char* mediaId, unsigned int channelId,
                                   unsigned int channelCheckCode, bool send) = 0;
    virtual void OnMediaSendReq_Zbp(unsigned char mediaType, const char* mediaId, bool send, const char* streamServer,
                                    const char* streamId, const char* publishToken) = 0;
    virtual void OnMediaPauseChangeRep(unsigned char result, const char* srcUserId, unsigned char mediaType,
                                       const char* mediaId, bool pause) = 0;
    virtual void OnOneSecondTimer() = 0;

protected:
    ~IZbpAvListener() = default;
};

// Reached through IZbpConnection::GetZbpBusiness(IID_IZbpAv). The requests return 1 when the
// connection took the message, 0 otherwise.
class IZbpAv : public avcore::IZbpBusinessBase {
public:
    // Replaces the listener (null allowed). Returns only when no call of the old listener is
    // running on another thread, so the old listener may go away afterwards. The caller must not
    // hold a lock that the listener's calls take.
    virtual void SetListener(IZbpAvListener* listener) = 0;
    virtual int NotifyStreamEvent(const char* streamId, unsigned short width, unsigned short height, int channelType,
                                  int reportType) = 0;
    // Start (recv true) or stop receiving a user's stream.
    virtual int MediaRecvOperateRequest(unsigned char mediaType, const std::string& mediaId,
                                        const std::string& groupId, const std::string& frontUserId, bool recv,
                                        const std::string& srcUserId) = 0;
    // Gateway dialects only: on a signalling server nothing is sent and 0 returned.
    virtual int MediaRecvPauseChangeRequest(unsigned char mediaType, const std::string& mediaId,
                                            const std::string& groupId, const std::string& frontUserId,
                                            const std::string& srcUserId, bool pause) = 0;
    // The answer to a gateway's publish order (XML whatever the server type).
    virtual int NotifyMediaSendResponse_Gw(unsigned char mediaType, const std::string& mediaId,
                                           const std::string& groupId, const std::string& frontUserId, bool send) = 0;
    // The answer to a publish order by stream id.
    virtual int NotifyMediaSendResponse_Zbp(unsigned char result, const char* streamId, bool send) = 0;

protected:
    ~IZbpAv() = default;
};
