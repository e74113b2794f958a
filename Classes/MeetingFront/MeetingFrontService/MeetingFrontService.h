// The app-wide service behind signing in and joining a meeting. It knows which login server
// the user is aiming at (loginInfoArray, whose last record is the current server), keeps the
// login parameters the conference core uses in the core's login cache, and holds what the
// pre-login exchanges learn (configuration-centre addresses, the account's user info, the
// platform authentication, the web-page addresses). The sign-in and join stages built on it
// live beside it in this folder.
//
// Stored state (the user defaults given at making; the app's: UserDefaults::standard()):
//   "ZMLoginServerInfoKey"    keyed archive of the records not made by a URL login (an array of
//                             ZMLoginServerInfo records), each with an empty "lastPwd"
//   "configLastloginSrvAddr"  the current record's address as last saved
//   "configLastloginSrvType"  its serverType (a number)
// The records' passwords are kept in a secrets file (zmplatform::SecretStore, owner-only) in the
// data folder, kSecretsFileName, one per record keyed by its address, port and whether it is the
// default server (and, for a record naming the same server as one stored before it, how many do);
// decoding a record reads its password back. A password found in an archive
// (written before passwords moved out) is used and moves to the secrets file at the next save.
//
// Loading (at making): the stored archive, or, without one or with one that cannot be read
// (logged), the keys of an earlier version of the app (see recoverOldVersionLoginInfo; a record
// it builds without a password takes the one the secrets file holds for it). Every
// change of the current server ends in loginInfoDidChange: the service's copies, the stored
// records and the core's login cache then agree.
//
// Errors of the front operations: frontError() / frontErrorWithCode(), domain
// kErrorDomain, with the message type under ZMError::kMessageTypeKey.
//
// Threads: the service lives on the main thread (the conference core's) and takes no lock;
// every method is for the main thread except those marked "any thread", which hand their work
// to the main queue (run at once when called there), and bPublicLoginAnyThread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Classes/MeetingFront/MeetingFrontService/ZMLoginServerInfo.h"
#include "Classes/records/BindInfoObj.h"
#include "Classes/records/WebRecords.h"
#include "analytics/ServerDiscovery.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/reactive/Signal.h"
#include "platform/reactive/Subject.h"

namespace zmplatform {
class SecretStore;
class UserDefaults;
}  // namespace zmplatform

class ClientUpdateAdaptor;
class EntranceConfigAdaptor;
class FrontLoginStages;
class FrontPreLoginStages;
class LoginParamObj;
class NetworkParamObj;
class StartUpRoomStateAdaptor;

class MeetingFrontService : public std::enable_shared_from_this<MeetingFrontService> {
public:
    // ---- stored keys and names ----
    static constexpr const char* kLoginServerInfoKey = "ZMLoginServerInfoKey";
    static constexpr const char* kLastLoginSrvAddrKey = "configLastloginSrvAddr";
    static constexpr const char* kLastLoginSrvTypeKey = "configLastloginSrvType";
    static constexpr const char* kLastUserNameKey = "configLastUserName";
    static constexpr const char* kMeetingFrontURLKey = "MeetingFrontURL";
    static constexpr const char* kSecretsFileName = "LoginServerSecrets";

    // Keys of an earlier version, read once by recoverOldVersionLoginInfo.
    static constexpr const char* kOldRoomIDKey = "configPreLoginRoomID";
    static constexpr const char* kOldNickNameKey = "configPreLoginPwd";  // holds the display name
    static constexpr const char* kOldBeforeUrlPrivateStateKey = "config_BeforeUrlLoginPrivateNetworkState";
    static constexpr const char* kOldPrivateStateKey = "config_PrivateNetworkState";
    static constexpr const char* kOldPrivateAddrKey = "privateSeverAddr";
    static constexpr const char* kOldPrivatePortKey = "privateSeverPort";
    // Per private server, followed directly by its address and then its port.
    static constexpr const char* kOldPrivateRoomIDKey = "configPrePrivateLoginRoomID";
    static constexpr const char* kOldPrivateNickNameKey = "configPrePrivateLoginPwd";  // the display name
    static constexpr const char* kOldPrivateUserNameKey = "configPrePrivateLoginUserName";
    static constexpr const char* kOldPrivatePasswordKey = "configPrePrivateLoginUserNamePwd";  // removed once moved

    // ---- errors ----
    static constexpr const char* kErrorDomain = "MeetingFrontErrorDomain";
    enum ErrorCode : int64_t {
        kErrorEntranceConfig = 666,
        kErrorServerAddress = 667,
        kErrorJoinRoom = 668,
        kErrorLogin = 669,
        kErrorSMSCode = 671,
        kErrorNetFeature = 673,
        kErrorQueryTimeOut = 674,
    };
    // An error of kErrorDomain with code, the text of the string key textKey
    // (getCommonStringByKey) and messageType (ZMError::MessageType).
    static zmplatform::Error frontError(int64_t code, const std::string& textKey, uint64_t messageType);
    // The same with the text of a numeric error code (getErrorMsgStringByErrorCode, not custom).
    static zmplatform::Error frontErrorWithCode(int64_t code, int64_t errorCode, uint64_t messageType);

    // ---- making ----
    // The app's service over UserDefaults::standard() and the data folder, made on the first
    // call (safe against concurrent first calls, main thread for the first one since it reads
    // the core's configuration), never freed.
    static MeetingFrontService& instance();
    // Points the log upload at what the pre-login stages learn: the "ERR_HOMEPAGE" addresses
    // become UploadLogTool's targets and its reports carry the cached login parameters' display
    // name. instance() installs them for the process; any thread.
    static void installLogUploadHooks();
    // A service of its own over these defaults (which must outlive it) and the secrets file in
    // dataFolder: loads the records as instance() does. The presence adaptor's platform-login
    // predicate is set to the isSupportZBPLogin of the service made last (NO once it is gone).
    static std::shared_ptr<MeetingFrontService> make(zmplatform::UserDefaults& defaults, const std::string& dataFolder);

    ~MeetingFrontService();
    MeetingFrontService(const MeetingFrontService&) = delete;
    MeetingFrontService& operator=(const MeetingFrontService&) = delete;

    // ---- the private-server list of the settings ----
    // The archives (bytes of keyed records with "address" and "port") of the settings'
    // private-server list. Empty until the settings install theirs. Called without any lock.
    using PrivateServerInfosProvider = std::function<zmplatform::Value::Array()>;
    static void setPrivateServerInfosProvider(PrivateServerInfosProvider provider);
    static zmplatform::Value::Array privateServerInfos();

    // ---- the records ----
    // The last record; null for an empty list.
    std::shared_ptr<ZMLoginServerInfo> currentInfo() const;
    // YES unless the current record is a private server (type 2).
    bool bPublicLogin() const;
    // The same on any thread: on the main thread bPublicLogin itself, elsewhere its value at the
    // last loginInfoDidChange (every change of the current server ends there). The app's
    // service (instance()) answers the web bridge's private-server refusal with it.
    bool bPublicLoginAnyThread() const;
    // YES unless the current record is the default server.
    bool bSetAddress() const;

    void initLoginInfo();
    // Copies the current record into the service's fields (empty ones for none), then saves.
    void loginInfoDidChange();
    void saveLoginServerInfo();
    // Gives the analytics agent the room (while in a meeting), user name and company id.
    void updateQPLInfo();
    // Makes the private server at address and port current (reusing a record of that address
    // other than the default server's and a URL login's), then clearMark.
    void updateCurrentServerAddr(const std::string& address, const std::string& port);
    // Adds the record of a URL-scheme login ("svrAddress", "svrPort", "roomID", "userName",
    // "userPwd", "nickName", "userType"; texts or numbers, missing keys read as empty) and
    // makes it current.
    void insertURLLoginInfoWithDic(const zmplatform::Value::Dict& dic, uint64_t serverType);
    // Makes the first record of type 0 current (nothing moves without one), then clearMark.
    void resetServerAddrToDefault();
    // Overwrites the current record's address and port, then clearMark.
    void resetServerAddressToOldAddress(const std::string& address, const std::string& port);
    // Removes the first record with that address and port; nothing is saved.
    void removeLoginServerAddress(const std::string& address, const std::string& port);
    void recoverOldVersionLoginInfo();

    // ---- the login parameters ----
    bool getConfigLoginParam(LoginParamObj* param);
    // Fills param from the core's login cache; YES when it names a server address.
    bool getCachedLoginParam(LoginParamObj* param);
    // Writes param to the login cache with the current server in place of what the caller
    // filled: for the default server (or no record) no address and no port (0), otherwise
    // the record's address and port. A port that is not a number from 1 to 65535 is cached
    // as 1089, with a log line.
    void saveLoginParam2Cache(LoginParamObj* param);
    void saveLoginParam2Config(const LoginParamObj* param);
    void saveLoginInfoCacheToConfigOnStartupAction();
    void saveLoginInfoCacheToConfigOnLoginAction();
    bool resetCachedLoginParamByConfig();

    // Forgets the login state: the join way, the records and lists of a URL login (with the
    // configured login and network parameters back in the cache), the platform login of a
    // signed-out user; the current record's meetingStep goes back to 0.
    void clearMark();
    // clearMark only after an anonymous URL login.
    void zm_clearMark();

    // ---- written from other threads (any thread) ----
    // The current record's lastCompanyId (the feature fetch and the update check).
    void setCurrentCompanyId(const std::string& companyId);
    // The address retry of the entrance request: when the URL login has an address after the
    // one at addressIndex, moves to it (the port at the same place, else the last port given),
    // then loginInfoDidChange. done (may be empty) runs on the main queue afterwards with
    // whether it moved. Nothing runs when the service is gone by then.
    void moveToNextURLLoginAddress(std::function<void(bool moved)> done);

    // ---- flags of the configuration channel ----
    // "cascade.enable" present, not empty and not "False".
    bool isCascadeServer() const;
    // "zbp.login.enable" the same, and ZBPAccessStr not empty.
    bool isSupportZBPLogin() const;

    // ---- made on first read ----
    std::shared_ptr<tagUserInfoObj> userInfoObj();
    void setUserInfoObj(std::shared_ptr<tagUserInfoObj> info) { m_userInfoObj = std::move(info); }
    // Sends a Unit when the user dismisses the receive-language chooser during a join.
    zmplatform::rx::Subject<zmplatform::rx::Unit>& onCancelMeetingSubject();

    // ---- the pre-login stages (FrontPreLoginStages.h; subscribe from any thread) ----
    zmplatform::rx::Signal<zmplatform::rx::Unit> zm_requestEntranceConfig();
    zmplatform::rx::Signal<zmplatform::rx::Unit> zm_fetchServerAddr();
    zmplatform::rx::Signal<zmplatform::rx::Unit> zm_fetchLocalFeature();
    zmplatform::rx::Signal<zmplatform::rx::Unit> zm_fetchNetFeature();
    zmplatform::rx::Signal<zmplatform::Value::Dict> zm_checkUpdate();
    void zm_updateLocalURL();
    bool checkZBPConfig(zmplatform::Value::Dict& features);
    // The stages over this service, made on first use (main thread).
    FrontPreLoginStages& preLoginStages();
    // ---- sign-in, platform login and join (FrontLoginStages.h; main thread) ----
    bool zm_checkHTTPSTime();
    zmplatform::rx::Signal<zmplatform::rx::Unit> zm_loginWithUserName(const std::string& user,
                                                                      const std::string& password, bool accountLogin);
    zmplatform::rx::Signal<zmplatform::rx::Unit> zm_loginWithOpenID(const std::string& openId,
                                                                    const std::string& token, uint64_t loginType);
    zmplatform::rx::Signal<zmplatform::rx::Unit> zm_obtainMobileCode(const std::string& mobile);
    zmplatform::rx::Signal<zmplatform::rx::Unit> zm_fetchRegisterPaasAuthInfo();
    zmplatform::rx::Signal<zmplatform::rx::Unit> zm_fetchAnonymousPaasAuthInfo();
    zmplatform::rx::Signal<zmplatform::rx::Unit> zm_fetchMeetingRoomSampleInfoWithRoomID(const std::string& roomId);
    zmplatform::rx::Signal<zmplatform::rx::Unit> zm_veriyfyUser();
    zmplatform::rx::Signal<uint64_t> zm_loginPaasWithRegister(bool registered, bool force);
    zmplatform::rx::Signal<int64_t> zm_joinMeetingWithRoomID(const std::string& roomId, const std::string& roomPwd,
                                                             const std::string& nickName, bool isBeforeLogin);
    zmplatform::rx::Signal<int64_t> zm_joinMeetingWithRoomID(int64_t roomId, const std::string& nodeId,
                                                             bool containLoginRoomID,
                                                             const std::optional<std::string>& password);
    void zm_initLoginAction();
    void zm_initStartupRoomAction() { zm_initLoginAction(); }
    void zm_inputMeetingPwd(const std::string& password);
    void zm_inputMeetingPassword(const std::string& password) { zm_inputMeetingPwd(password); }
    void zm_startupSuccess();
    void zm_cancelStartup();
    // The stages over this service, made on first use (main thread).
    FrontLoginStages& loginStages();
    // The user defaults the service keeps its state in.
    zmplatform::UserDefaults& defaults() const { return m_defaults; }

    // ---- plain fields (main thread) ----
    bool bLoginByURL = false;
    std::string ZBPAccessStr;
    std::vector<std::string> addressList;  // a URL login's "svrAddress" split at ","
    std::vector<std::string> portList;     // its "svrPort" split at ","
    int64_t addressIndex = 0;
    std::vector<std::shared_ptr<ZMLoginServerInfo>> loginInfoArray;
    uint64_t serverType = ZMLoginServerInfo::kTypePrivate;
    std::string lastRoomID;
    std::optional<std::string> lastRoomPwd;  // unset at start
    std::string lastNickName;
    std::string lastUserName;
    std::string lastPwd;
    std::string lastCompanyId;
    uint64_t meetingStep = 0;
    std::vector<std::string> analyticsServerArr;
    std::vector<analytics::ServerResult> analyticsSubServerArr;
    std::shared_ptr<tagPaasAuthInfoObj> paasAuthInfoObj;
    std::shared_ptr<tagUserFunctionObj> myUserFunctionObj;
    std::shared_ptr<EntranceConfigAdaptor> entranceConfigAction;
    std::shared_ptr<StartUpRoomStateAdaptor> adaptor_StartupRoom;
    std::shared_ptr<ClientUpdateAdaptor> adaptor_ClientUpdate;
    std::map<std::string, std::string> h5AddressDict;  // page name -> address
    BindInfoObj bindInfo;

private:
    MeetingFrontService(zmplatform::UserDefaults& defaults, const std::string& dataFolder);

    // The secrets-file key of a record's password; sameBefore counts the stored records before
    // it that name the same server (each keeps a password of its own).
    static std::string SecretKey(const ZMLoginServerInfo& info, size_t sameBefore = 0);
    // The same, counting in seen (stored records in their stored order).
    static std::string SecretKey(const ZMLoginServerInfo& info, std::map<std::string, size_t>& seen);
    // Records from the stored archive; nullopt when there is none or it cannot be read.
    std::optional<std::vector<std::shared_ptr<ZMLoginServerInfo>>> DecodeStoredRecords();
    // Runs block on the main queue with the service, at once when called there.
    void OnMain(std::function<void(MeetingFrontService&)> block);

    zmplatform::UserDefaults& m_defaults;
    std::unique_ptr<zmplatform::SecretStore> m_secrets;
    std::set<std::string> m_secretKeys;  // the keys the secrets file holds for the stored records
    std::shared_ptr<tagUserInfoObj> m_userInfoObj;
    std::unique_ptr<zmplatform::rx::Subject<zmplatform::rx::Unit>> m_onCancelMeetingSubject;
    std::shared_ptr<FrontPreLoginStages> m_preLoginStages;
    std::shared_ptr<FrontLoginStages> m_loginStages;
    std::atomic<bool> m_publicLogin{true};  // bPublicLogin as of the last loginInfoDidChange
};
