// The text-message business ("SG") of the signalling connection: short texts to one user or to
// the members of the joined group, and the listeners that hear incoming ones.
#pragma once

#include <cstdint>

#include "ZODudu/wmultiavmp/zbp_port/IZbpConnection.h"

namespace avcore {

// Called on the connection's executor thread, under the business's lock. Sender and text are
// null when the message lacks them.
class IZbpTMsgListener {
public:
    virtual void OnUserMsgIncome(const char* srcUserId, unsigned int msgId, const char* msg) = 0;
    virtual void OnGroupMsgIncome(const char* srcUserId, unsigned int msgId, const char* msg) = 0;

protected:
    ~IZbpTMsgListener() = default;
};

// Reached through IZbpConnection::GetZbpBusiness(IID_IZbpTMsg).
class IZbpTMsg : public IZbpBusinessBase {
public:
    // Null: 0x80070057, else 0.
    virtual HRESULT AddListener(IZbpTMsgListener* listener) = 0;
    virtual HRESULT RemoveListener(IZbpTMsgListener* listener) = 0;
    // 0 when the connection took the message and *msgId (when given) holds its request id;
    // 0x80004005 when it refused it (*msgId untouched). The group sends return 2 while no group
    // is joined. A white list, when not empty, wins over a black list.
    virtual HRESULT SendUserMsg(const char* dstUserId, const char* msg, unsigned int* msgId) = 0;
    virtual HRESULT SendGroupMsg(const char* msg, unsigned int* msgId) = 0;
    virtual HRESULT SendWhiteListGroupMsg(const WBASELIB::Vector<WBASELIB::TStringBase<char>>& whiteList,
                                          const char* msg, unsigned int* msgId) = 0;
    virtual HRESULT SendBlackListGroupMsg(const WBASELIB::Vector<WBASELIB::TStringBase<char>>& blackList,
                                          const char* msg, unsigned int* msgId) = 0;
    virtual ~IZbpTMsg() = default;
};

}  // namespace avcore
