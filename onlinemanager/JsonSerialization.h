// The extend-info texts of invitations and of the platform login, as JSON: an invitation, the
// answers to one, and the login's terminal type.
#pragma once

#include <cstdint>
#include <string>

#include "meetingcore/records/ConfRecords.h"

namespace onlinemanager {

// An invitation to a meeting. The decimal text of inviteCode is the group the invitation is
// sent under.
struct InviteData {
    uint32_t inviteCode = 0;
    uint32_t roomCreateTime = 0;
    uint32_t roomCompanyId = 0;
    bool isForce = false;
    uint32_t proxyUserId = 0;
    uint16_t calloutType = 0;
    uint32_t meetingId = 0;
    struct Inviter {
        uint32_t userId = 0;
        std::string userName;
        std::string terminal;
    } inviter;
};

class ISerialization {
public:
    virtual std::string FormatInviteUserMsg(const InviteData& data) = 0;
    // Fills the fields of *out that text carries; text that is no "InviteUser" message leaves
    // *out as it was. Returns out (null stays null).
    virtual InviteData* ParseInviteUserMsg(const std::string& text, InviteData* out) = 0;
    virtual std::string FormatAcceptInviteMsg(const zbmeeting::TerminalType& type) = 0;
    virtual std::string FormatRejectInviteMsg(const zbmeeting::TerminalType& type, int reason) = 0;
    virtual std::string FormatLoginExtInfo(const zbmeeting::TerminalType& type) = 0;
    // The terminal type of a login extend info, or 0.
    virtual int ParseLoginExtInfo(const std::string& text) = 0;
    virtual ~ISerialization() = default;
};

// Messages are {"version":"1.0","method":<method>,"params":{...}}; the login extend info is
// {"tt":<terminal type>}. Numbers are written as unsigned 32-bit values.
class JsonSerialization : public ISerialization {
public:
    std::string FormatInviteUserMsg(const InviteData& data) override;
    InviteData* ParseInviteUserMsg(const std::string& text, InviteData* out) override;
    std::string FormatAcceptInviteMsg(const zbmeeting::TerminalType& type) override;
    std::string FormatRejectInviteMsg(const zbmeeting::TerminalType& type, int reason) override;
    std::string FormatLoginExtInfo(const zbmeeting::TerminalType& type) override;
    int ParseLoginExtInfo(const std::string& text) override;

private:
    const char* const m_versionKey = "version";
    const char* const m_methodKey = "method";
    const char* const m_paramsKey = "params";
    const char* const m_terminalTypeKey = "tt";
    const char* const m_version = "1.0";
};

}  // namespace onlinemanager
