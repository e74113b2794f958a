// One login server the user has used: where it is, what kind it is, and what the user last
// typed for it (room, display name, account, password, company), with how far the login got.
//
// A new record names the default public server: the first default server of the client
// configuration ("lsDefServer" of the conference core's configuration, what the deployment
// configured), port "1089", type 0. Reading it needs the data container's configuration (main
// thread); without one the address is empty.
//
// Archive: a keyed record (zmplatform::KeyedArchiver) under "address", "port", "serverType",
// "lastRoomID", "lastNickName", "lastUserName", "lastPwd", "lastCompanyId", "meetingStep",
// "bDefServer", "bLoginByURL"; `version` is not archived. Reading starts from a new record and
// overwrites each field whose key the archive holds with a value of the right kind (a key of
// another kind keeps the new record's value and marks the reading, see decodeFailed). The
// record archives lastPwd as it holds it: the front service stores the password elsewhere and
// archives copies whose lastPwd is empty (see MeetingFrontService.h).
//
// Copies (copy()) carry every field but `version`, which is left unset. `=` is not available,
// since a plain assignment would carry it.
//
// A plain value: no locking, one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/KeyedArchive.h"

class ZMLoginServerInfo {
public:
    static constexpr const char* kDefaultPort = "1089";

    // serverType values.
    static constexpr uint64_t kTypeDefaultPublic = 0;
    static constexpr uint64_t kTypeOtherPublic = 1;
    static constexpr uint64_t kTypePrivate = 2;

    // meetingStep values.
    static constexpr uint64_t kStepNone = 0;
    static constexpr uint64_t kStepLoggedIn = 1;
    static constexpr uint64_t kStepInMeeting = 2;

    // A new record (see above).
    ZMLoginServerInfo();
    ZMLoginServerInfo(const ZMLoginServerInfo&) = delete;
    ZMLoginServerInfo& operator=(const ZMLoginServerInfo&) = delete;

    // A new record holding this one's fields but `version`.
    std::shared_ptr<ZMLoginServerInfo> copy() const;

    void encodeWithCoder(zmplatform::KeyedArchiver& coder) const;
    // A new record overwritten by the archive's fields (never null).
    static std::shared_ptr<ZMLoginServerInfo> initWithCoder(zmplatform::KeyedUnarchiver& coder);

    // The first default server of the client configuration; "" without one.
    static std::string defaultServerAddress();

    std::string address;
    std::string port = kDefaultPort;
    std::optional<std::string> version;  // reported by the entrance configuration; unset until then
    uint64_t serverType = kTypeDefaultPublic;
    std::string lastRoomID;
    std::string lastNickName;
    std::string lastUserName;
    std::string lastPwd;
    std::string lastCompanyId;  // decimal text
    uint64_t meetingStep = kStepNone;
    bool bDefServer = false;   // the deployment's default server
    bool bLoginByURL = false;  // made by a URL-scheme login: never stored
    // Set by initWithCoder when a key held a value of another kind than its field.
    bool decodeFailed = false;
};
