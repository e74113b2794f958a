// The callback of a conference state or action: the messages of the reader, plus the events
// of its sessions, its timers and the components it started (file service, media, update).
#pragma once

#include <cstdint>

#include "framecore/base/WTypes.h"
#include "meetingcore/protocol/IConfMsgReadCallback.h"

struct WFILELISTITEM;
struct VNCViewConfig_S;

class IPicutreAttrib {
public:
    virtual int QueryPictureAttrib() = 0;

protected:
    ~IPicutreAttrib() = default;
};

class IConfEventCallback : public IConfMsgReadCallback, public IPicutreAttrib {
public:
    // Session events of the session the callback is bound to.
    virtual void OnSessionReconnecting(uint16_t wSessionID) {}
    virtual void OnSessionReconnected(uint16_t wSessionID) {}
    virtual void OnSessionCreateFailed(uint16_t wSessionID) {}
    virtual void OnSessionClosed(uint16_t wSessionID) {}
    virtual void OnSessionCreated(uint16_t wSessionID) {}

    virtual void OnTimer(uint32_t dwTimerID) {}
    virtual void OnAVMPLoginResult(int nResult) {}
    virtual void OnCommonMsg210(uint64_t wParam, uint64_t lParam) {}
    virtual void OnFileServerLoginResult(int nResult) {}
    virtual void OnJoinMeetingResult(int nResult) {}

    // Room file list.
    virtual void OnAddFile(const WFILELISTITEM* pItem) {}
    virtual void OnDelFile(const _GUID* pGuid) {}
    virtual void OnAddDir(const WFILELISTITEM* pItem) {}
    virtual void OnDelDir(const _GUID* pGuid) {}
    virtual void OnRenameRep(const _GUID& guid, const wchar_t* szName, uint16_t wResult) {}
    virtual void OnMoveFileRep(const _GUID& guid, const _GUID& parent, uint16_t wResult) {}

    virtual void OnUpdateResult(int nResult) {}
    virtual void OnCommonMsg217(uint32_t wParam, uint32_t lParam) {}
    virtual void OnCommonMsg218(uint32_t wParam, uint32_t lParam) {}
    virtual void OnCommonMsg219(uint32_t wParam) {}
    // A screen-share viewer event of that kind, with the viewed user and the configuration the
    // event carries (may be null).
    virtual void OnVNCViewChangeNotify(uint32_t dwUserID, const VNCViewConfig_S* pConfig, uint16_t kind) {}

    int QueryPictureAttrib() override { return 1; }

protected:
    ~IConfEventCallback() = default;
};
