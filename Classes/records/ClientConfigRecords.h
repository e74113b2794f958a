// The client configuration as the screens see it: product identity, client capability, the
// room's feature switches and limits, the login and network parameters the conference core
// keeps, and the input of the platform presence login.
//
// How the app's records are made (this folder's rule for every record of the app layer):
// - A record is a plain class with public fields; its default member initialisers are its
//   values right after creation. Texts, lists and maps start as new empty values, numbers at 0
//   unless noted.
// - A nested record, or an element of a list of records, is held by std::shared_ptr, made new
//   for each record, so converters fill it in place and holders see the same object.
// - A record holding nested records (or with a copy rule of its own) cannot be copied with
//   `=`: such a copy would share half of it. Use the record's own copy operation where it has
//   one. Records made only of values copy as values.
// - std::optional marks a text where a missing text means something other than an empty one.
// - No locking: a record is used by one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Client capability.
class ClientCapabilityObj {
public:
    int32_t nDownloadBitrate = 0;  // download bit rate the client can take
    int32_t nClientMode = 0;
};

// Feature switches and limits of a room.
class RoomConfigObj {
public:
    uint8_t bEnableWB = 0;
    uint8_t bEnableWEB = 0;  // never exchanged with the core
    uint8_t bEnableApp = 0;  // application (screen) sharing
    uint8_t bEnableMedia = 0;
    uint8_t bEnableChat = 0;
    uint8_t bEnableFile = 0;
    bool bEnableVote = false;
    bool bEnablePhoneInvite = false;  // never exchanged with the core
    uint8_t bEnableAudio = 0;
    uint8_t bEnableVideo = 0;
    uint8_t bEnableMultiVideo = 0;
    uint8_t bEnableDualDisp = 0;
    uint8_t bEnableAVMix = 0;
    uint8_t bWndMode = 0;
    uint64_t dwAudioBrdCount = 0;
    uint64_t dwVideoBrdCount = 0;
    uint64_t dwVideoRcvCountChair = 0;
    uint64_t dwVideoRcvCountAttender = 0;
    uint64_t dwVideoWidth = 0;
    uint64_t dwVideoHeight = 0;
    uint64_t dwVideoBitrate = 0;
    uint64_t dwVideoFrameRate = 0;
    uint64_t dwMediaBitrate = 0;
};

// The client configuration the core loads at start-up.
class ClientConfigObj {
public:
    ClientConfigObj() = default;
    ClientConfigObj(const ClientConfigObj&) = delete;
    ClientConfigObj& operator=(const ClientConfigObj&) = delete;

    std::string strClientVersion;  // sent with the update, feature and server-address requests
    std::string strGroupName;
    std::string strProductName;
    std::string strProductID;
    uint16_t wFrontSrvAppID = 0;
    uint16_t wRoomAppID = 0;
    int32_t Series = 0;
    int32_t ClientType = 0;
    int32_t TerminalType = 0;
    std::shared_ptr<ClientCapabilityObj> ClientCapa = std::make_shared<ClientCapabilityObj>();
    bool bUseVirtualChannel = false;
    bool bSupportScreenDevice = false;
    bool bShowUserListTree = false;
    bool bOverlayNameOnLocal = false;
    bool bOverlayNameOnRemote = false;
    int32_t nInitWndMode = 0;
    int32_t nInitWndVideoRelayID = 0;
    int32_t nInitWndDataActive = 0;
    int32_t nMaxVideoSplitCount = 0;
    bool bDataFullMode = false;
    std::string strAdConfigLink;
    std::vector<std::string> lsDefServer;
    std::map<std::string, std::string> mapAppCustomParam;
    std::shared_ptr<RoomConfigObj> config = std::make_shared<RoomConfigObj>();
    int32_t edition = 1;  // 1: the standard edition
};

// What the core keeps about logging in.
//
// The texts copyFrom reads may be missing (nullopt): a missing text is skipped, or for
// strLastLoginRoomName taken as empty; an empty one is copied.
class LoginParamObj {
public:
    LoginParamObj() = default;
    // A new record that has run copyFrom(source); with no source, a new record.
    explicit LoginParamObj(const LoginParamObj* source) { copyFrom(source); }
    LoginParamObj(const LoginParamObj&) = delete;
    LoginParamObj& operator=(const LoginParamObj&) = delete;

    // Takes the source's login choices, in this order: bSetServerAddr; lsServerAddr;
    // strLastServerAddr; lsUserName and lsNickName; strLastUserName, strLastNickName,
    // strUserPassword, strRoomPassword, strLoginAddrLink, strRunSeq (each only when the
    // source has one); strLastLoginRoomName (empty when the source has none); dwLoginRoomID;
    // then dwMeetingModel becomes 0; then bRunFromCmdLine, bAutoLogin, bSaveUserPassword,
    // bLoginWithUnRegister, nUserLoginType. nJoinType, token, bExitNormalOnMeetingRoom and
    // bMainSpeakerWhenException stay. Lists become copies: later changes to either record's
    // lists do not reach the other. No source (nullptr): nothing changes.
    void copyFrom(const LoginParamObj* source);

    bool bSetServerAddr = false;  // the server address was given explicitly
    std::vector<std::string> lsServerAddr;  // history of server addresses
    std::optional<std::string> strLastServerAddr = std::string();  // the server address in use
    std::vector<std::string> lsUserName;
    std::vector<std::string> lsNickName;
    std::optional<std::string> strLastUserName = std::string();
    std::optional<std::string> strLastNickName = std::string();  // the display name in meetings
    std::optional<std::string> strUserPassword = std::string();
    std::optional<std::string> strRoomPassword = std::string();  // for the next join
    bool bLoginWithUnRegister = false;  // join without an account (with nUserLoginType 2)
    bool bSaveUserPassword = false;
    int32_t nUserLoginType = 0;  // 1 account login, 2 login without an account
    int32_t nJoinType = 0;
    std::optional<std::string> strLoginAddrLink = std::string();  // the whole server list of a URL login
    uint64_t dwLoginRoomID = 0;  // room to enter after logging in
    bool bAutoLogin = false;
    bool bRunFromCmdLine = false;  // launched by a URL
    std::optional<std::string> strRunSeq = std::string();
    uint64_t dwMeetingModel = 0;
    std::optional<std::string> strLastLoginRoomName = std::string();
    bool bExitNormalOnMeetingRoom = false;
    bool bMainSpeakerWhenException = false;
    std::string token;  // login token
};

// Proxy settings of the network parameters, with the core's defaults: a SOCKS5 proxy
// (0x4003) on port 1080. The host is carried in szHost (the core resolves strProxyAddr
// into it); the password stays in memory here (the core keeps it in its secrets file).
class ProxyParamObj {
public:
    static constexpr uint32_t kTypeNone = 0x4000;
    static constexpr uint32_t kTypeHttp = 0x4001;
    static constexpr uint32_t kTypeSocks4 = 0x4002;
    static constexpr uint32_t kTypeSocks5 = 0x4003;

    uint32_t nType = kTypeSocks5;
    std::string szHost;
    uint16_t nPort = 1080;
    std::string szUser;
    std::string szPassword;
};

// The core's network parameters. The app sets only bSetServerPort and dwServerPort; the other
// fields, proxy included, travel unchanged between a read from the core and a write back.
class NetworkParamObj {
public:
    NetworkParamObj() = default;
    NetworkParamObj(const NetworkParamObj&) = delete;
    NetworkParamObj& operator=(const NetworkParamObj&) = delete;

    bool bSetServerPort = false;  // dwServerPort was given explicitly
    uint64_t dwServerPort = 0;
    bool bUserProxy = false;  // use the proxy
    std::shared_ptr<ProxyParamObj> Proxy = std::make_shared<ProxyParamObj>();
    std::string strProxyAddr;  // proxy address text (a name or a dotted address)
    bool bEnableQos = false;
    bool bPreferLoginIP = false;
    bool bReuseUdpPort = false;
    uint64_t dwMTU = 0;
};

// Input of the platform presence login.
class PaasLoginParamObj {
public:
    uint32_t userId = 0;
    uint32_t companyId = 0;
    bool bRegisterUser = false;  // the user has an account
    int32_t terminalType = 0;    // the platform login sets 13
    std::string appId;
    std::string token;
    std::string mutexTerminal;  // terminal types this login excludes, as text
    std::string deviceId;
    std::string serverAddrLink;  // platform access servers
};
