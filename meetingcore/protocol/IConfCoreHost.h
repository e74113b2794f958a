// What the conference protocol reads of the conference core: the data container installs
// itself as the host when it is built. Without a host the protocol works on defaults: join
// type 0, local user 0, no kept main-room session, no session manager, no processor, and the
// room's permission decisions are dropped.
//
// The host pointer may be read from any thread; what the host answers is the host's business
// (the container answers the main thread, and the session manager from any thread).
#pragma once

#include <cstdint>
#include <string>

class ISessionManager2;
class SessionEventProcessor;
struct WFILELISTITEM;
struct _GUID;

// Picks the processor for a session event: the entrance-configuration session's, or the
// current conference state's. Null: nobody takes the event.
class ISessionEventRouter {
public:
    virtual SessionEventProcessor* GetSessionEventProcessor(bool entranceSession) = 0;

protected:
    ~ISessionEventRouter() = default;
};

class IConfCoreHost : public ISessionEventRouter {
public:
    // The join type of the cached log-in parameters, sent with the room login.
    virtual int GetJoinRoomType() = 0;
    // The local user's id (kept by the room users).
    virtual uint32_t GetLocalUserID() = 0;
    // The main-room session kept open while the local user is in a group room; 0 none.
    virtual uint16_t GetMainRoomSessionID() = 0;
    // The session manager the core's sessions live in; null before the core started.
    virtual ISessionManager2* GetSessionManager() = 0;
    // The room's decision for one user and permission (0 withdrawn, 1 granted, 2 by role).
    virtual void OnUpdateUserPermission(uint32_t dwUserID, const std::string& strPermission, int nValue) = 0;
    // The room's file list (main thread): an identifier already listed is not added again; the
    // others act on the first entry with the identifier.
    virtual void AddRoomFile(const WFILELISTITEM& item) = 0;
    virtual void DelRoomFile(const _GUID& guid) = 0;
    virtual void RenameRoomFile(const _GUID& guid, const wchar_t* name) = 0;
    virtual void MoveFile(const _GUID& guid, const _GUID& parent) = 0;

protected:
    ~IConfCoreHost() = default;
};

// Installs the host (null: none); returns the previous one.
IConfCoreHost* SetConfCoreHost(IConfCoreHost* host);
IConfCoreHost* GetConfCoreHost();
