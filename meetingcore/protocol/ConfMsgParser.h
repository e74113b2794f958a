// ConfMsgParser, the reader of incoming conference command messages. One received frame (a
// flag byte and the XML text of one "cmd" element, plain or zlib-compressed) is decoded and
// handed, by its command id, to the reader of that message, which reads the fields and calls
// the operations of the current IConfMsgReadCallback.
//
// Readers are grouped by message family in ConfMsgRead*.cpp files; each file adds its readers
// to the dispatch table through its registration function (ConfMsgReaderTable.h).
//
// Used on one thread (the main thread); the codec's lock serialises decoding.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "meetingcore/protocol/IConfMsgReadCallback.h"
#include "meetingcore/protocol/XmlMsgCodec.h"

class TiXmlElement;

// What became of one message. The session layer ignores it; it tells tests and logs apart
// what was delivered from what was refused.
enum ConfMsgResult : int {
    CONFMSG_OK = 0,              // read and delivered (or, for a batch, kept for the rest)
    CONFMSG_INCOMPLETE = 1,      // delivered without the elements that lacked required fields
    CONFMSG_DROPPED = 2,         // a required field is missing: nothing was called
    CONFMSG_UNKNOWN_COMMAND = 3, // no reader for this command id: nothing was called
    CONFMSG_NO_COMMAND_ID = 4,   // the element has no command id, or one that is no number from 0 to 65535
    CONFMSG_UNDECODABLE = 5,     // empty, too short, unknown flag byte, bad zlib, bad XML, not "cmd"
    CONFMSG_NO_CALLBACK = 6,     // nobody to deliver to; the frame was not looked at
};

class ConfMsgParser {
public:
    ConfMsgParser();
    ~ConfMsgParser();
    ConfMsgParser(const ConfMsgParser&) = delete;
    ConfMsgParser& operator=(const ConfMsgParser&) = delete;

    // Binds the parser to a session; a role-permission batch not yet complete is discarded (and
    // the next role message starts a new one).
    void SetSessionID(uint16_t wSessionID);
    uint16_t GetSessionID() const { return m_wSessionID; }

    // Decodes one frame and delivers it to the callback. Returns a ConfMsgResult.
    int ProcessMsg(uint16_t wSessionID, unsigned char* pData, uint32_t dwLength, IConfMsgReadCallback* pCallback);

    // The callback of the message being read (set by ProcessMsg).
    IConfMsgReadCallback* GetCurrentCallback() const { return m_pCallback; }

    // The role-permission batch gathered across role messages until one ends it.
    RoleInfoListPtr& PendingRoles() { return m_pendingRoles; }
    RolePermissionMapPtr& PendingPermissions() { return m_pendingPermissions; }
    // A batch holds at most this many roles, permission codes and grants (a code granted to a
    // role; every role may be granted every code, so the grants are bounded on their own). One
    // that grows past any of them is discarded, and so are the rest of its messages up to the
    // one that ends it.
    static constexpr size_t kMaxPendingRoles = 1024;
    static constexpr size_t kMaxPendingPermissions = 4096;
    static constexpr size_t kMaxPendingGrants = 65536;
    // Grants held by the pending roles.
    size_t& PendingGrants() { return m_pendingGrants; }
    // Set while the rest of a discarded batch is being skipped.
    bool& RoleBatchDiscarded() { return m_roleBatchDiscarded; }

    // Reads one "Role" element into role: its code and, through its "Permissions" child, the
    // codes granted to it; new codes enter the permission tree. False (nothing changed) for a
    // role without a code.
    static bool GetRolePermissions(const TiXmlElement& roleElement, RoleInfo& role,
                                   std::map<std::string, RolePermissionInfo>& tree);
    // The permission walk below element: every child whose "val" is 1 is granted to the role
    // and entered in the tree under parent (null: top level), then its own children are walked.
    static void GetRolePermissionInfo(const TiXmlElement& element, RoleInfo& role,
                                      std::map<std::string, RolePermissionInfo>& tree,
                                      const RolePermissionInfo* parent);

    // Reads a window layout (one record per "V3" child, or the older single-screen form of the
    // element itself) and appends the records to states. newForm tells which form it was;
    // validFullMode receives the main screen's full-mode flag. Either pointer may be null.
    static void ParseMeetingWndState(const TiXmlElement& element, std::vector<MeetingWndState>& states,
                                     int* validFullMode, bool* newForm);

private:
    RoleInfoListPtr m_pendingRoles;
    RolePermissionMapPtr m_pendingPermissions;
    size_t m_pendingGrants = 0;
    bool m_roleBatchDiscarded = false;
    CXmlMsgCodec m_codec;
    IConfMsgReadCallback* m_pCallback = nullptr;
    uint16_t m_wSessionID = 0;
};
