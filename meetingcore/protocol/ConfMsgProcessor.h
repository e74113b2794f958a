// CConfMsgProcessor, the only writer of outgoing conference command messages. Each operation
// builds one "cmd" element, logs it (secrets masked) and sends it through its codec on the
// session currently bound to the writer.
//
// While initialised, the writer is also the process-wide IUserVideoStateWriter through which
// CVideoChannelManager reports cleared video channel states.
#pragma once

#include <atomic>
#include <cstdint>

#include "meetingcore/protocol/IConfMsgWriter.h"
#include "meetingcore/protocol/XmlMsgCodec.h"

class ISessionManager2;
class TiXmlElement;

class CConfMsgProcessor : public IConfMsgWriter {
public:
    // Text put in place of passwords, tokens and check codes in logged messages; its length
    // does not depend on the secret's.
    static constexpr const char* kSecretMask = "********";
    // Largest UTF-8 size, terminator included, of a chat proxy user's display name.
    static constexpr uint32_t kLiveUserNameSize = 512;

    CConfMsgProcessor();
    ~CConfMsgProcessor() override;
    CConfMsgProcessor(const CConfMsgProcessor&) = delete;
    CConfMsgProcessor& operator=(const CConfMsgProcessor&) = delete;

    // Binds the codec to the session manager (compression on) and registers the writer as the
    // video channel state writer. False for a null manager.
    bool Init(ISessionManager2* pManager);
    // Frees the codec's buffers and unregisters the writer; nothing can be sent afterwards.
    void Release();
    // The common send path: E_INVALIDARG (nothing sent) for an element without command id;
    // otherwise logs the command and, for 6509 and 6513 with bLogText, the whole (masked) text,
    // and returns the codec's result.
    HRESULT Write(TiXmlElement& element, uint16_t wSessionID, bool bLogText);

    uint16_t GetSessionID() const { return m_wSessionID.load(); }

    // Serialises the element with the values of secret fields ("UserPassword", "RoomPassword",
    // "ChairPwd", "Token", "CheckCode", at any depth) replaced by kSecretMask.
    static void SerializeMasked(const TiXmlElement& element, std::string& out);

    // The window layout forms used by WriteWndState and TellWndState.
    static void FormatOldWndState(const std::vector<MeetingWndState>& states, MeetingWndState& out);
    static void FormatOldWndState(const MeetingWndState& state, MeetingWndState& out);
    static void AddOldWndStateElement(TiXmlElement* parent, const MeetingWndState& state);
    static void AddV3WndStateElement(TiXmlElement* parent, const MeetingWndState& state, bool bValidFullMode);
    static void AddAreaDataElement(TiXmlElement* parent, const MeetingWndState::AreaData& area);

    HRESULT WriteEntranceConfigReq(const ClientConfig& config) override;
    HRESULT WriteFrontUserLoginReq(const ClientConfig& config, const LoginParam& param) override;
    HRESULT WriteFrontUserLogoutReq() override;
    HRESULT WriteFrontRoomListReq(MCUROOMLISTTYPE type) override;
    HRESULT WriteFrontRoomLoginReq(const char* szRoomPwd, const char* szRoomNodeID, uint32_t dwRoomID, int nRoomAppID,
                                   const char* szPreferServer) override;
    HRESULT WriteFrontRoomLoginOutReq(const char* szRoomNodeID, uint32_t dwRoomID) override;
    HRESULT WriteLoginReq(CLIENTTYPE clientType, zbmeeting::TerminalType terminalType, const char* szRoomSrvNodeID,
                          uint32_t dwRoomID, uint32_t dwUserID, uint32_t dwShortNumber, const char* szUserName,
                          uint8_t bUserType, const char* szToken, int nVerifyMode, std::string strRoomPwd,
                          const ClientCapability& capability, int nLanCode, const char* szDeviceID) override;
    HRESULT WriteLogoutReq(uint32_t dwUserID, uint32_t dwRoomID, const char* szRoomSrvNodeID) override;
    HRESULT WriteQueryDeptList() override;
    HRESULT WriteInitComplete() override;
    HRESULT WriteSetRolePermission(const std::vector<std::string>& roles, const std::set<std::string>& granted,
                                   const std::set<std::string>& revoked) override;
    HRESULT WriteSetUserPermission(uint32_t dwUserID, const std::set<std::string>& granted,
                                   const std::set<std::string>& revoked) override;
    HRESULT WriteSetReceiveLanguage(uint32_t dwUserID, const char* szLanguage) override;
    HRESULT WriteSendFileInfo(const UserIDList& dstUsers, const _GUID& guid, const char* szName, uint32_t dwSize,
                              uint32_t dwCheckCode, uint16_t wSrvAppID, const char* szSrvAddrLink) override;
    HRESULT WriteTransDataReceiveInfo(uint32_t dwSrc, uint32_t dwDst, const _GUID& guid, uint8_t bState) override;
    HRESULT WriteCmdMeetingChar(const UserIDList& dstUsers, int nType, int nAlign, uint32_t dwDuration,
                                const char* szContent, int nRollTime, uint32_t dwFontColor, int nFontSize) override;
    HRESULT WriteCmdCloseMeetingChar() override;
    HRESULT WriteCmdSilent() override;
    HRESULT WriteAllowKnockNotify(uint32_t dwUserID, bool bAllow) override;
    HRESULT WriteVNCControlState(uint32_t dwSrc, uint32_t dwDst, uint8_t bState) override;
    HRESULT WriteControlCamera(uint32_t dwSrc, uint32_t dwDst, uint8_t bCmd, uint8_t bCameraID) override;
    HRESULT WriteAudioParamReq(uint32_t dwSrc, uint32_t dwDst) override;
    HRESULT WriteAudioParamRep(uint32_t dwSrc, uint32_t dwDst, const RemoteAudioParam& param) override;
    HRESULT WriteSetAudioParam(uint32_t dwSrc, uint32_t dwDst, const AudioParam& param) override;
    HRESULT WriteVideoParamReq(uint32_t dwSrc, uint32_t dwDst) override;
    HRESULT WriteVideoParamRep(uint32_t dwSrc, uint32_t dwDst, const RemoteVideoParam& param) override;
    HRESULT WriteSetVideoParam(uint32_t dwSrc, uint32_t dwDst, const VideoParam& param, bool bEnableQos) override;
    HRESULT WriteSetVVDev(uint32_t dwSrc, uint32_t dwDst, int nDev) override;
    HRESULT WriteCameraParamReq(uint32_t dwSrc, uint32_t dwDst) override;
    HRESULT WriteCameraParamRep(uint32_t dwSrc, uint32_t dwDst, const std::list<RemoteCameraParam>& params) override;
    HRESULT WriteSetCameraParam(uint32_t dwSrc, uint32_t dwDst, const RemoteCameraParam& param) override;
    HRESULT WriteRequestOperRight(bool bOperation, uint8_t bRightType) override;
    HRESULT WriteQueryOperateRights(const OperateRightsData& data) override;
    HRESULT WriteWndState(const MeetingWndState& state, bool bValidFullMode) override;
    HRESULT WriteWndState(const std::vector<MeetingWndState>& states, bool bValidFullMode) override;
    HRESULT WriteChatMsg(const ChatMsgInfo& msg) override;
    HRESULT WriteChatMsgCheck(const ChatMsgInfo& msg, bool bResult) override;
    HRESULT WriteRoomLock(uint8_t bLock) override;
    HRESULT WriteRoomMode(uint8_t bMode) override;
    HRESULT WriteRoomRecord(uint8_t bEnable) override;
    HRESULT WriteUserDataState(uint32_t dwUserID, uint8_t bState) override;
    HRESULT WriteSharerState(uint32_t dwUserID, uint8_t bState) override;
    HRESULT WriteManagerState(uint32_t dwUserID, uint8_t bState) override;
    HRESULT WriteUserVNCState(uint32_t dwUserID, uint8_t bState, uint8_t bAudioID) override;
    HRESULT WriteUserMediaShare(uint32_t dwUserID, uint8_t bAudioShareID, uint8_t bVideoShareID,
                                uint8_t bState) override;
    HRESULT WriteUserAudioOutMute(uint32_t dwUserID, uint8_t bMute) override;
    HRESULT WriteUserPrivateTalkState(uint32_t dwUserID, uint32_t dwDstUserID, uint8_t bState) override;
    HRESULT WriteUserVideoState(uint32_t dwUserID, uint8_t bVideoID, uint8_t bState) override;
    HRESULT WriteUserAudioState(uint32_t dwUserID, uint8_t bAudioID, uint8_t bState) override;
    HRESULT WriteUserAvInfo(uint32_t dwUserID, const AudioChannel& audio, int nDefVideoDevID,
                            const std::map<uint32_t, VideoChannel>& videos) override;
    HRESULT WriteUserVideoInfo(uint32_t dwUserID, const VideoChannel& video) override;
    HRESULT WriteUserAudioInfo(uint32_t dwUserID, const AudioChannel& audio) override;
    HRESULT WriteUserDefVideoDevID(uint32_t dwUserID, const VideoChannel& video, int nDefVideoDevID) override;
    HRESULT WriteUserUpdateInfo(const RoomUserInfo& user) override;
    HRESULT WriteUserWBMarkState(uint32_t dwUserID, uint8_t bState) override;
    HRESULT WriteKickUser(uint32_t dwReserved, uint32_t dwUserID) override;
    HRESULT WriteReqOfflines() override;
    HRESULT WriteAVMixParamReq() override;
    HRESULT WriteSetAVMixParam(bool bEnableDefault, const AudioMixParam& audio, const VideoMixParam& video) override;
    HRESULT WriteSetOSDParam(const VideoOSDParam& param) override;
    HRESULT WriteCloseRoom(int nReason, const char* szDescription) override;
    HRESULT WriteStartQuickRollCall(uint32_t dwSrc, const UserIDList& dstUsers, const _GUID& guid,
                                    uint32_t dwDuration) override;
    HRESULT WriteStopQuickRollCall(uint32_t dwSrc, const UserIDList& dstUsers, const _GUID& guid) override;
    HRESULT WriteAckQuickRollCall(uint32_t dwSrc, uint32_t dwDst, const _GUID& guid) override;
    HRESULT WriteReqChairRight(uint8_t bChairRight, const char* szChairPwd) override;
    HRESULT WriteEnableMsgCheck(uint8_t bEnable) override;
    HRESULT WriteRoomEnableChat(uint8_t bEnable) override;
    HRESULT WriteRoomEnableP2PChat(uint8_t bEnable) override;
    HRESULT WriteRoomEnablePubChat(uint8_t bEnable) override;
    HRESULT WriteRoomEnableSendFile(uint8_t bEnable) override;
    HRESULT WriteRoomEnableSaveWB(uint8_t bEnable) override;
    HRESULT WriteRoomReservePresenterVideo(uint8_t bEnable) override;
    HRESULT WriteRoomEnableVoiceMotivation(uint8_t bEnable) override;
    HRESULT WriteUserEnableChat(uint32_t dwUserID, uint8_t bEnable) override;
    HRESULT WriteVideoPollPreNotify(uint32_t dwSrc, uint32_t dwUserID, uint8_t bMediaID,
                                    uint32_t dwRemainTime) override;
    HRESULT WriteStartVote(uint32_t dwSrc, const UserIDList& dstUsers, const CVoteInfo& vote) override;
    HRESULT WriteStopVote(uint32_t dwSrc, uint32_t dwVoteID) override;
    HRESULT WriteCloseVote(uint32_t dwSrc, uint32_t dwVoteID) override;
    HRESULT WriteBrdVoteResult(uint32_t dwSrc, const UserIDList& dstUsers, const CVoteInfo& vote) override;
    HRESULT WriteVoteResult(uint32_t dwSrc, uint32_t dwDst, uint32_t dwVoteID, bool bGiveup,
                            const std::list<VoteItemResult>& results) override;
    HRESULT WriteCreateGroupRoom(const std::list<GroupRoomInfo>& rooms) override;
    HRESULT WriteEnterGroupRoomReq(uint32_t dwRoomID, const std::map<uint32_t, GroupRoomUser>& users) override;
    HRESULT WriteEnterMainRoomReq(const UserIDList& users) override;
    HRESULT WriteMeetingRenameReq(const char* szName) override;
    HRESULT WriteUserGroupState(uint32_t dwUserID, uint8_t bState) override;
    HRESULT WriteCloseGroupRoom(const UserIDList& rooms, uint16_t wSessionID) override;
    HRESULT WriteClientWaterMark(uint32_t dwSrc) override;
    HRESULT WriteClientWaterMarkRet(uint32_t dwSrc, uint32_t dwDst) override;
    HRESULT WriteWaterMarkStat(bool bState, int nTimer) override;
    HRESULT TellWndState(uint32_t dwSrc, uint32_t dwDst, const std::vector<MeetingWndState>& states) override;
    HRESULT WriteCallInvitation(const std::list<CallUserInfo>& callees, int nCallType) override;
    HRESULT WriteHangup(const std::list<CallUserInfo>& callees, int nCallType) override;
    HRESULT WriteCallList(uint32_t dwCallerUserID, uint32_t dwRoomID, int nCallType) override;
    HRESULT WriteH323VideoMode(int nMode, int nNumber) override;
    HRESULT WriteServerRecordStatus(int nStatus) override;
    HRESULT TellVideoPolling(uint32_t dwSrc, uint32_t dwDst, const std::list<VideoPollingParam>& params) override;
    void SetSessionID(uint16_t wSessionID) override;
    int ProcessMsg(unsigned char* pData, uint32_t dwLength, IConfMsgReadCallback* pCallback) override;
    HRESULT WriteInvitationCodeReq() override;
    HRESULT WriteOpenFaceServerReq(uint32_t dwSrcUserID, int nSrcVideoID) override;
    HRESULT WriteStartRollcallReq(const char* szTitle, int nCountdown) override;
    HRESULT WriteUploadRollcallResultReq(int nRollcallID, int nFaceID) override;
    HRESULT WriteCancelRollcallReq(int nRollcallID) override;

private:
    // Hands cleared video channel states from CVideoChannelManager to WriteUserVideoState.
    class VideoStateWriter : public IUserVideoStateWriter {
    public:
        explicit VideoStateWriter(CConfMsgProcessor& owner) : m_owner(owner) {}
        void WriteUserVideoState(uint32_t dwUserID, uint8_t bChannelID, uint8_t bState) override {
            m_owner.WriteUserVideoState(dwUserID, bChannelID, bState);
        }

    private:
        CConfMsgProcessor& m_owner;
    };

    HRESULT Send(TiXmlElement& element) { return Write(element, m_wSessionID.load(), true); }
    HRESULT WriteUserState(uint32_t dwUserID, const char* szField, uint8_t bValue);
    HRESULT WriteRoomState(const char* szField, int nValue);
    // The current session's remote address as "ip:port" for "LoginServerAddr"; false when the
    // session manager has no information on the session.
    bool CurrentServerAddr(std::string& addr);

    CXmlMsgCodec m_codec;
    ISessionManager2* m_pManager = nullptr;
    std::atomic<uint16_t> m_wSessionID{0};
    VideoStateWriter m_videoStateWriter{*this};
};
