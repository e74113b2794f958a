// Every record's values right after creation, read from records built over memory that held a
// pattern, so that a field left without an initialiser shows.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/records/AppShell.h"
#include "Classes/records/BindInfoObj.h"
#include "Classes/records/CallUserRecords.h"
#include "Classes/records/FeatureConfigCondition.h"
#include "Classes/records/OnlineUserRecords.h"
#include "Classes/records/RoomRecords.h"
#include "Classes/records/VideoChannelMgrAdaptor.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/InMeetingRecords.h"
#include "Classes/records/OEMInfoRecord.h"
#include "Classes/records/PreferenceRecords.h"
#include "Classes/records/WndStateRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"

namespace {

// A T default-initialised over memory filled with 0xA5 bytes.
template <class T>
std::shared_ptr<T> Fresh() {
    void* memory = ::operator new(sizeof(T), std::align_val_t(alignof(T)));
    std::memset(memory, 0xA5, sizeof(T));
    asm volatile("" : : "r"(memory) : "memory");  // the pattern is really written
    T* record = new (memory) T;
    asm volatile("" : : "r"(record) : "memory");  // and fields are read from memory, not assumed
    return std::shared_ptr<T>(record, [](T* r) {
        r->~T();
        ::operator delete(r, std::align_val_t(alignof(T)));
    });
}

// Collects the fields whose value is not the one expected. Names are given as one text,
// separated by spaces, in the order of the values.
class Check {
public:
    template <class... V>
    void zeros(const char* names, const V&... values) {
        std::vector<std::string> list = Split(names);
        EXPECT_EQ(sizeof...(values), list.size()) << names;
        size_t i = 0;
        (Note(list, i++, IsZero(values)), ...);
    }
    template <class... V>
    void empties(const char* names, const V&... values) {
        std::vector<std::string> list = Split(names);
        EXPECT_EQ(sizeof...(values), list.size()) << names;
        size_t i = 0;
        (Note(list, i++, IsEmpty(values)), ...);
    }
    template <class A, class B>
    void is(const char* name, const A& actual, const B& expected) {
        if (!(actual == expected))
            wrong.push_back(name);
    }
    // Nested records: each present, and no two the same object.
    void distinct(const char* names, std::vector<const void*> objects) {
        std::vector<std::string> list = Split(names);
        EXPECT_EQ(objects.size(), list.size()) << names;
        for (size_t i = 0; i < objects.size(); ++i) {
            bool ok = objects[i] != nullptr;
            for (size_t j = 0; j < i; ++j)
                ok = ok && objects[i] != objects[j];
            Note(list, i, ok);
        }
    }

    std::string Wrong() const {
        std::string all;
        for (const std::string& name : wrong)
            all += name + " ";
        return all;
    }

    std::vector<std::string> wrong;

private:
    static std::vector<std::string> Split(const char* names) {
        std::vector<std::string> list;
        std::istringstream in(names);
        for (std::string name; in >> name;)
            list.push_back(name);
        return list;
    }
    void Note(const std::vector<std::string>& list, size_t i, bool ok) {
        if (!ok)
            wrong.push_back(i < list.size() ? list[i] : "?");
    }
    template <class V>
    static bool IsZero(const V& value) {
        return value == V{};
    }
    // A bool's byte as stored: a bool left with the pattern need not read as true.
    static bool IsZero(const bool& value) {
        unsigned char stored;
        std::memcpy(&stored, &value, 1);
        return stored == 0;
    }
    static bool IsEmpty(const std::string& text) { return text.empty(); }
    static bool IsEmpty(const std::optional<std::string>& text) { return text && text->empty(); }
    template <class E>
    static bool IsEmpty(const std::vector<E>& list) {
        return list.empty();
    }
    static bool IsEmpty(const std::map<std::string, std::string>& map) { return map.empty(); }
};

struct Row {
    const char* record;
    std::function<void(Check&)> check;
};

const Row kRows[] = {
    {"ClientCapabilityObj",
     [](Check& c) {
         auto r = Fresh<ClientCapabilityObj>();
         c.zeros("nDownloadBitrate nClientMode", r->nDownloadBitrate, r->nClientMode);
     }},
    {"RoomConfigObj",
     [](Check& c) {
         auto r = Fresh<RoomConfigObj>();
         c.zeros("bEnableWB bEnableWEB bEnableApp bEnableMedia bEnableChat bEnableFile bEnableVote "
                 "bEnablePhoneInvite bEnableAudio bEnableVideo bEnableMultiVideo bEnableDualDisp bEnableAVMix "
                 "bWndMode dwAudioBrdCount dwVideoBrdCount dwVideoRcvCountChair dwVideoRcvCountAttender "
                 "dwVideoWidth dwVideoHeight dwVideoBitrate dwVideoFrameRate dwMediaBitrate",
                 r->bEnableWB, r->bEnableWEB, r->bEnableApp, r->bEnableMedia, r->bEnableChat, r->bEnableFile,
                 r->bEnableVote, r->bEnablePhoneInvite, r->bEnableAudio, r->bEnableVideo, r->bEnableMultiVideo,
                 r->bEnableDualDisp, r->bEnableAVMix, r->bWndMode, r->dwAudioBrdCount, r->dwVideoBrdCount,
                 r->dwVideoRcvCountChair, r->dwVideoRcvCountAttender, r->dwVideoWidth, r->dwVideoHeight,
                 r->dwVideoBitrate, r->dwVideoFrameRate, r->dwMediaBitrate);
     }},
    {"ClientConfigObj",
     [](Check& c) {
         auto r = Fresh<ClientConfigObj>();
         auto other = Fresh<ClientConfigObj>();
         c.empties("strClientVersion strGroupName strProductName strProductID strAdConfigLink lsDefServer "
                   "mapAppCustomParam",
                   r->strClientVersion, r->strGroupName, r->strProductName, r->strProductID, r->strAdConfigLink,
                   r->lsDefServer, r->mapAppCustomParam);
         c.zeros("wFrontSrvAppID wRoomAppID Series ClientType TerminalType bUseVirtualChannel bSupportScreenDevice "
                 "bShowUserListTree bOverlayNameOnLocal bOverlayNameOnRemote nInitWndMode nInitWndVideoRelayID "
                 "nInitWndDataActive nMaxVideoSplitCount bDataFullMode",
                 r->wFrontSrvAppID, r->wRoomAppID, r->Series, r->ClientType, r->TerminalType, r->bUseVirtualChannel,
                 r->bSupportScreenDevice, r->bShowUserListTree, r->bOverlayNameOnLocal, r->bOverlayNameOnRemote,
                 r->nInitWndMode, r->nInitWndVideoRelayID, r->nInitWndDataActive, r->nMaxVideoSplitCount,
                 r->bDataFullMode);
         c.is("edition", r->edition, 1);
         c.distinct("ClientCapa config other.ClientCapa other.config",
                    {r->ClientCapa.get(), r->config.get(), other->ClientCapa.get(), other->config.get()});
         if (r->ClientCapa && r->config) {
             c.zeros("ClientCapa.nDownloadBitrate config.bEnableWB config.dwMediaBitrate",
                     r->ClientCapa->nDownloadBitrate, r->config->bEnableWB, r->config->dwMediaBitrate);
         }
     }},
    {"LoginParamObj",
     [](Check& c) {
         auto r = Fresh<LoginParamObj>();
         c.empties("lsServerAddr strLastServerAddr lsUserName lsNickName strLastUserName strLastNickName "
                   "strUserPassword strRoomPassword strLoginAddrLink strRunSeq strLastLoginRoomName token",
                   r->lsServerAddr, r->strLastServerAddr, r->lsUserName, r->lsNickName, r->strLastUserName,
                   r->strLastNickName, r->strUserPassword, r->strRoomPassword, r->strLoginAddrLink, r->strRunSeq,
                   r->strLastLoginRoomName, r->token);
         c.zeros("bSetServerAddr bLoginWithUnRegister bSaveUserPassword nUserLoginType nJoinType dwLoginRoomID "
                 "bAutoLogin bRunFromCmdLine dwMeetingModel bExitNormalOnMeetingRoom bMainSpeakerWhenException",
                 r->bSetServerAddr, r->bLoginWithUnRegister, r->bSaveUserPassword, r->nUserLoginType, r->nJoinType,
                 r->dwLoginRoomID, r->bAutoLogin, r->bRunFromCmdLine, r->dwMeetingModel, r->bExitNormalOnMeetingRoom,
                 r->bMainSpeakerWhenException);
     }},
    {"NetworkParamObj",
     [](Check& c) {
         auto r = Fresh<NetworkParamObj>();
         auto other = Fresh<NetworkParamObj>();
         c.zeros("bSetServerPort dwServerPort bUserProxy bEnableQos bPreferLoginIP bReuseUdpPort dwMTU",
                 r->bSetServerPort, r->dwServerPort, r->bUserProxy, r->bEnableQos, r->bPreferLoginIP,
                 r->bReuseUdpPort, r->dwMTU);
         c.empties("strProxyAddr", r->strProxyAddr);
         c.distinct("Proxy other.Proxy", {r->Proxy.get(), other->Proxy.get()});
     }},
    {"ProxyParamObj",
     [](Check& c) {
         // The conference core's defaults: a SOCKS5 proxy on port 1080.
         auto r = Fresh<ProxyParamObj>();
         c.is("nType", r->nType, 0x4003u);
         c.is("nPort", r->nPort, 1080);
         c.empties("szHost szUser szPassword", r->szHost, r->szUser, r->szPassword);
     }},
    {"PaasLoginParamObj",
     [](Check& c) {
         auto r = Fresh<PaasLoginParamObj>();
         c.zeros("userId companyId bRegisterUser terminalType", r->userId, r->companyId, r->bRegisterUser,
                 r->terminalType);
         c.empties("appId token mutexTerminal deviceId serverAddrLink", r->appId, r->token, r->mutexTerminal,
                   r->deviceId, r->serverAddrLink);
     }},
    {"BindInfoObj",
     [](Check& c) {
         auto r = Fresh<BindInfoObj>();
         c.zeros("type", r->type);
         c.empties("bindingToken bindingOpenId", r->bindingToken, r->bindingOpenId);
     }},
    {"tagOEMInfoObj",
     [](Check& c) {
         auto r = Fresh<tagOEMInfoObj>();
         c.empties("sProductName sCopyRight sCopyRightURL sMsgBoxTitle sMainTitle sHotLine sServiceLink "
                   "sManualFile sTutorialLink sFAQLink sErrSrvAddr sErrUserName sErrUserPwd sErrSrvPath "
                   "sErrReportExe sVersion sAboutInfo",
                   r->sProductName, r->sCopyRight, r->sCopyRightURL, r->sMsgBoxTitle, r->sMainTitle, r->sHotLine,
                   r->sServiceLink, r->sManualFile, r->sTutorialLink, r->sFAQLink, r->sErrSrvAddr,
                   r->sErrUserName, r->sErrUserPwd, r->sErrSrvPath, r->sErrReportExe, r->sVersion, r->sAboutInfo);
     }},
    {"SysParamObj",
     [](Check& c) {
         auto r = Fresh<SysParamObj>();
         c.zeros("wLanguage bNotifyP2PSoftware bAutoRun bShowDept", r->wLanguage, r->bNotifyP2PSoftware,
                 r->bAutoRun, r->bShowDept);
         c.empties("strUpgradeSilentVersion", r->strUpgradeSilentVersion);
     }},
    {"AVParamObj",
     [](Check& c) {
         auto r = Fresh<AVParamObj>();
         c.zeros("wVideoPollTime nVideoDispMode bOpenScreenDevice bVNCShareStopVideoBrd bMediaShareStopVideoBrd "
                 "nLastAudioCapDevCount nLastAudioPlayDevCount",
                 r->wVideoPollTime, r->nVideoDispMode, r->bOpenScreenDevice, r->bVNCShareStopVideoBrd,
                 r->bMediaShareStopVideoBrd, r->nLastAudioCapDevCount, r->nLastAudioPlayDevCount);
         c.empties("strPhotoPath strTestSoundAudioPath", r->strPhotoPath, r->strTestSoundAudioPath);
     }},
    {"FileParamObj",
     [](Check& c) {
         auto r = Fresh<FileParamObj>();
         c.empties("strDownloadFilePath strFileFixedFolder", r->strDownloadFilePath, r->strFileFixedFolder);
     }},
    {"RecordParamObj",
     [](Check& c) {
         auto r = Fresh<RecordParamObj>();
         c.zeros("nRecordType nRecordQuality nRecordProfile nRecordRect nRecordLeft nRecordTop nRecordWidth "
                 "nRecordHeight bClipUponWnd bRecordAudio bRecordVideo bRecordChat bRecordWB bRecordWE bRecordVNC "
                 "dwMaxFileSize",
                 r->nRecordType, r->nRecordQuality, r->nRecordProfile, r->nRecordRect, r->nRecordLeft,
                 r->nRecordTop, r->nRecordWidth, r->nRecordHeight, r->bClipUponWnd, r->bRecordAudio,
                 r->bRecordVideo, r->bRecordChat, r->bRecordWB, r->bRecordWE, r->bRecordVNC, r->dwMaxFileSize);
         c.empties("strRecordPath", r->strRecordPath);
     }},
    {"LocalRecordParamObj",
     [](Check& c) {
         auto r = Fresh<LocalRecordParamObj>();
         c.zeros("bEnableLocalRecord bRecordAudio bRecordVideo dwSaveDays dwMaxFileSize", r->bEnableLocalRecord,
                 r->bRecordAudio, r->bRecordVideo, r->dwSaveDays, r->dwMaxFileSize);
         c.empties("strRecordPath", r->strRecordPath);
     }},
    {"MediaShareParamObj",
     [](Check& c) {
         auto r = Fresh<MediaShareParamObj>();
         c.zeros("nAudioEncoderID nAudioFEC nVideoEncoderID nVideoFrameRate nVideoBitrate bShareAudio bShareVideo "
                 "bUserRawVideSize bAutoAdjust bShowPlayList",
                 r->nAudioEncoderID, r->nAudioFEC, r->nVideoEncoderID, r->nVideoFrameRate, r->nVideoBitrate,
                 r->bShareAudio, r->bShareVideo, r->bUserRawVideSize, r->bAutoAdjust, r->bShowPlayList);
         c.empties("lsPlayList", r->lsPlayList);
     }},
    {"MsgNotifyParamObj",
     [](Check& c) {
         auto r = Fresh<MsgNotifyParamObj>();
         c.zeros("bMsgFlashWindow bMsgAudioNotify bMsgPopupWindow bMsgHotShow bKnockWndNotify bKnockAudioNotify "
                 "bShowUserTips bSaveChatMsg",
                 r->bMsgFlashWindow, r->bMsgAudioNotify, r->bMsgPopupWindow, r->bMsgHotShow, r->bKnockWndNotify,
                 r->bKnockAudioNotify, r->bShowUserTips, r->bSaveChatMsg);
         c.empties("strMsgNotifyAudioPath strKnockNotifyAudioPath strChatmsgSavePath", r->strMsgNotifyAudioPath,
                   r->strKnockNotifyAudioPath, r->strChatmsgSavePath);
     }},
    {"OSDSettingObj",
     [](Check& c) {
         auto r = Fresh<OSDSettingObj>();
         c.zeros("nPos nSize dwColor", r->nPos, r->nSize, r->dwColor);
     }},
    {"VideoOSDParamObj",
     [](Check& c) {
         auto r = Fresh<VideoOSDParamObj>();
         auto other = Fresh<VideoOSDParamObj>();
         c.distinct("DateTime UserName other.DateTime other.UserName",
                    {r->DateTime.get(), r->UserName.get(), other->DateTime.get(), other->UserName.get()});
         if (r->DateTime && r->UserName)
             c.zeros("DateTime.nPos DateTime.dwColor UserName.nSize", r->DateTime->nPos, r->DateTime->dwColor,
                     r->UserName->nSize);
     }},
    {"DocShareParamObj",
     [](Check& c) {
         auto r = Fresh<DocShareParamObj>();
         c.zeros("nOutType bSaveNotify bSaveInServer", r->nOutType, r->bSaveNotify, r->bSaveInServer);
     }},
    {"HotKeyDefObj",
     [](Check& c) {
         auto r = Fresh<HotKeyDefObj>();
         c.zeros("bEnableHotKey dwKeyMicMute dwKeySoundMute dwKeyFullWnd dwKeyCycleVideoLayout dwKeyIncVolume "
                 "dwKeyDecVolume dwKeySpeak dwKeyDataControl dwKeyRecord dwKeyQuit",
                 r->bEnableHotKey, r->dwKeyMicMute, r->dwKeySoundMute, r->dwKeyFullWnd, r->dwKeyCycleVideoLayout,
                 r->dwKeyIncVolume, r->dwKeyDecVolume, r->dwKeySpeak, r->dwKeyDataControl, r->dwKeyRecord,
                 r->dwKeyQuit);
     }},
    {"CaptionParamObj",
     [](Check& c) {
         auto r = Fresh<CaptionParamObj>();
         c.zeros("dwColor nSize nShowType", r->dwColor, r->nSize, r->nShowType);
         c.empties("strContent", r->strContent);
     }},
    {"DataBlockObj",
     [](Check& c) {
         auto r = Fresh<DataBlockObj>();
         c.zeros("pos dataType dataID userData", r->pos, r->dataType, r->dataID, r->userData);
     }},
    {"AreaDataObj",
     [](Check& c) {
         auto r = Fresh<AreaDataObj>();
         c.zeros("AreaDataid screenID style userData", r->AreaDataid, r->screenID, r->style, r->userData);
         c.empties("dataBlockList", r->dataBlockList);
     }},
    {"FullAreaObj",
     [](Check& c) {
         auto r = Fresh<FullAreaObj>();
         c.zeros("style userData", r->style, r->userData);
         c.empties("idSet", r->idSet);
     }},
    {"RoomWndStateObj",
     [](Check& c) {
         auto r = Fresh<RoomWndStateObj>();
         auto other = Fresh<RoomWndStateObj>();
         c.is("screenID", r->screenID, 0);
         c.is("layoutMode", r->layoutMode, 1);
         c.distinct("fullArea tabArea splitArea fullDataBlock other.fullArea other.tabArea other.splitArea "
                    "other.fullDataBlock",
                    {r->fullArea.get(), r->tabArea.get(), r->splitArea.get(), r->fullDataBlock.get(),
                     other->fullArea.get(), other->tabArea.get(), other->splitArea.get(), other->fullDataBlock.get()});
         if (!r->fullArea || !r->tabArea || !r->splitArea || !r->fullDataBlock)
             return;
         c.zeros("fullArea.style fullArea.userData", r->fullArea->style, r->fullArea->userData);
         c.empties("fullArea.idSet tabArea.dataBlockList splitArea.dataBlockList", r->fullArea->idSet,
                   r->tabArea->dataBlockList, r->splitArea->dataBlockList);
         c.is("tabArea.AreaDataid", r->tabArea->AreaDataid, 1);
         c.is("tabArea.style", r->tabArea->style, 1);
         c.is("splitArea.AreaDataid", r->splitArea->AreaDataid, 2);
         c.is("splitArea.style", r->splitArea->style, 2);
         c.zeros("tabArea.screenID tabArea.userData splitArea.screenID splitArea.userData", r->tabArea->screenID,
                 r->tabArea->userData, r->splitArea->screenID, r->splitArea->userData);
         c.is("fullDataBlock.dataType", r->fullDataBlock->dataType, 6);
         c.zeros("fullDataBlock.pos fullDataBlock.dataID fullDataBlock.userData", r->fullDataBlock->pos,
                 r->fullDataBlock->dataID, r->fullDataBlock->userData);
     }},
    {"ChatProxyUserObj",
     [](Check& c) {
         auto r = Fresh<ChatProxyUserObj>();
         c.zeros("user_type user_id", r->user_type, r->user_id);
         c.empties("display_name", r->display_name);
     }},
    {"ChatMsgInfoObj",
     [](Check& c) {
         auto r = Fresh<ChatMsgInfoObj>();
         auto other = Fresh<ChatMsgInfoObj>();
         c.zeros("msg_number color need_check src_user_id dst_user_id", r->msg_number, r->color, r->need_check,
                 r->src_user_id, r->dst_user_id);
         c.empties("msg", r->msg);
         c.distinct("src_real_user dst_real_user other.src_real_user other.dst_real_user",
                    {r->src_real_user.get(), r->dst_real_user.get(), other->src_real_user.get(),
                     other->dst_real_user.get()});
     }},
    {"FileListItemObj",
     [](Check& c) {
         auto r = Fresh<FileListItemObj>();
         c.empties("guidFile guidParent strFileDisplayName strFileName strFileExName strFileUrl "
                   "strFileServerAddrLink",
                   r->guidFile, r->guidParent, r->strFileDisplayName, r->strFileName, r->strFileExName,
                   r->strFileUrl, r->strFileServerAddrLink);
         c.zeros("dwFileSize dwCheckCode dwCreatorID wFileType wFileWidth wFileHeight wSubFileCount "
                 "wFileServerAppID",
                 r->dwFileSize, r->dwCheckCode, r->dwCreatorID, r->wFileType, r->wFileWidth, r->wFileHeight,
                 r->wSubFileCount, r->wFileServerAppID);
     }},
    {"OperateRightsDataObj",
     [](Check& c) {
         auto r = Fresh<OperateRightsDataObj>();
         c.zeros("operate rights user rights_index", r->operate, r->rights, r->user, r->rights_index);
         c.is("callback", static_cast<bool>(r->callback), false);
     }},
    {"VideoPollingStateObj",
     [](Check& c) {
         auto r = Fresh<VideoPollingStateObj>();
         c.zeros("stateID operate screen position interval current_user next_user mediaID", r->stateID,
                 r->operate, r->screen, r->position, r->interval, r->current_user, r->next_user, r->mediaID);
     }},
    {"VideoParamObj",
     [](Check& c) {
         auto r = Fresh<VideoParamObj>();
         c.zeros("nEncoderID nEncoderMode nFrameRate nVBRQuality nBitrate nKeyFrameInterval nCapDevIndex nWidth "
                 "nHeigth nVideoInput nVideoStandand bAutoAdjust bDenoise bShowSysTime bShowUserName bVSlip "
                 "nBeautyLevel bHFlip nVideoCsp rotationAngle videoModel",
                 r->nEncoderID, r->nEncoderMode, r->nFrameRate, r->nVBRQuality, r->nBitrate, r->nKeyFrameInterval,
                 r->nCapDevIndex, r->nWidth, r->nHeigth, r->nVideoInput, r->nVideoStandand, r->bAutoAdjust,
                 r->bDenoise, r->bShowSysTime, r->bShowUserName, r->bVSlip, r->nBeautyLevel, r->bHFlip,
                 r->nVideoCsp, r->rotationAngle, r->videoModel);
     }},
    {"AudioParamObj",
     [](Check& c) {
         auto r = Fresh<AudioParamObj>();
         c.zeros("nCapDevIndex nPlayDevIndex nCapInput nCapVolume nPlayVolume bCapVolumeAutoAdjust nEncoderID "
                 "nAEC nANS nFEC nAGC nVAD bAutoAdjust bAudioEngine",
                 r->nCapDevIndex, r->nPlayDevIndex, r->nCapInput, r->nCapVolume, r->nPlayVolume,
                 r->bCapVolumeAutoAdjust, r->nEncoderID, r->nAEC, r->nANS, r->nFEC, r->nAGC, r->nVAD,
                 r->bAutoAdjust, r->bAudioEngine);
         c.empties("strLastCapDevName strLastPlayDevName", r->strLastCapDevName, r->strLastPlayDevName);
     }},
    {"CameraParamObj",
     [](Check& c) {
         auto r = Fresh<CameraParamObj>();
         c.zeros("nDevIndex nCameraType nControlPort nBaudRate nAddrCode", r->nDevIndex, r->nCameraType,
                 r->nControlPort, r->nBaudRate, r->nAddrCode);
     }},
    {"VideoMaxParamObj",
     [](Check& c) {
         auto r = Fresh<VideoMaxParamObj>();
         c.zeros("nMaxWidth nMaxHeight nMaxFrameRate nMaxBitrate", r->nMaxWidth, r->nMaxHeight, r->nMaxFrameRate,
                 r->nMaxBitrate);
     }},
    {"RemoteAudioParamObj",
     [](Check& c) {
         auto r = Fresh<RemoteAudioParamObj>();
         auto other = Fresh<RemoteAudioParamObj>();
         c.distinct("param other.param", {r->param.get(), other->param.get()});
         c.empties("lsPlayDevice lsCapDevice", r->lsPlayDevice, r->lsCapDevice);
     }},
    {"RemoteVideoParamItemObj",
     [](Check& c) {
         auto r = Fresh<RemoteVideoParamItemObj>();
         auto other = Fresh<RemoteVideoParamItemObj>();
         c.distinct("param other.param", {r->param.get(), other->param.get()});
         c.empties("szCapDevice lsInput", r->szCapDevice, r->lsInput);
     }},
    {"RemoteVideoParamObj",
     [](Check& c) {
         auto r = Fresh<RemoteVideoParamObj>();
         c.zeros("nMaxVideoWidth nMaxVideoHeight nMaxQuality nMaxBitrate nMaxFrameRate nIndexCur bEnableQos",
                 r->nMaxVideoWidth, r->nMaxVideoHeight, r->nMaxQuality, r->nMaxBitrate, r->nMaxFrameRate,
                 r->nIndexCur, r->bEnableQos);
         c.empties("lsVideoParam", r->lsVideoParam);
     }},
    {"RemoteCameraParamObj",
     [](Check& c) {
         auto r = Fresh<RemoteCameraParamObj>();
         auto other = Fresh<RemoteCameraParamObj>();
         c.zeros("nMediaID", r->nMediaID);
         c.empties("strName", r->strName);
         c.distinct("param other.param", {r->param.get(), other->param.get()});
     }},
    {"AudioMixParamObj",
     [](Check& c) {
         auto r = Fresh<AudioMixParamObj>();
         c.zeros("nEncoderID nFecType", r->nEncoderID, r->nFecType);
     }},
    {"VideoMixParamObj",
     [](Check& c) {
         auto r = Fresh<VideoMixParamObj>();
         c.zeros("nWidth nHeight nFrameRate nEncoderID nEncoderMode nBitrate nVBRQuality nKeyFrameInterval",
                 r->nWidth, r->nHeight, r->nFrameRate, r->nEncoderID, r->nEncoderMode, r->nBitrate, r->nVBRQuality,
                 r->nKeyFrameInterval);
     }},
    {"RecordMediaItemObj",
     [](Check& c) {
         auto r = Fresh<RecordMediaItemObj>();
         c.zeros("dwUserID bMediaID", r->dwUserID, r->bMediaID);
     }},
    {"RecordVideoItemPosObj",
     [](Check& c) {
         auto r = Fresh<RecordVideoItemPosObj>();
         c.zeros("dwUserID bMediaID bPos", r->dwUserID, r->bMediaID, r->bPos);
     }},
    {"ZMAppGlobalVariables",
     [](Check& c) {
         // Nothing in this suite leaves the shared instance changed.
         const ZMAppGlobalVariables& g = ZMAppGlobalVariables::shareInstance();
         c.is("isShowSettingUserInfoView", g.isShowSettingUserInfoView(), true);
         c.is("firstMainViewLayout", g.firstMainViewLayout(), UINT64_MAX);
         c.is("loginUserId", g.loginUserId(), UINT64_MAX);
         c.is("joinMeetingWay", g.joinMeetingWay(), -1);
         c.zeros("isStartMeetingNow isHowlCloseAudio isUseCodeJoinMeeting meetingType", g.isStartMeetingNow(),
                 g.isHowlCloseAudio(), g.isUseCodeJoinMeeting(), g.meetingType());
         c.empties("joinMeetingHistoryArr", g.joinMeetingHistoryArr());
         c.is("same instance", &g, &ZMAppGlobalVariables::shareInstance());
     }},
    {"RoomInfoObj",
     [](Check& c) {
         auto r = Fresh<RoomInfoObj>();
         c.empties("strRoomName strRoomNodeID strRoomSrvNodeID strToken lsService", r->strRoomName, r->strRoomNodeID,
                   r->strRoomSrvNodeID, r->strToken, r->lsService);
         c.zeros("dwRoomID dwRealRoomID wRoomAppID dwRoomUserID dwMaxUserCount dwCompanyID dwCurUserCount nVerifyMode "
                 "bIsTopNode bRoomMode bRoomLock bEnableRecord bEnableChat bEnableP2PChat bEnablePubChat "
                 "bEnableChatCheck bEnableSendFile bEnableSaveWB bReservePresenterVideo bWaterMarkState "
                 "bUserSrvAVSetting bUserRight tStartTime bEnableVoiceMotivation bEnableMultiDataSharer "
                 "bEnableMultiLanguage",
                 r->dwRoomID, r->dwRealRoomID, r->wRoomAppID, r->dwRoomUserID, r->dwMaxUserCount, r->dwCompanyID,
                 r->dwCurUserCount, r->nVerifyMode, r->bIsTopNode, r->bRoomMode, r->bRoomLock, r->bEnableRecord,
                 r->bEnableChat, r->bEnableP2PChat, r->bEnablePubChat, r->bEnableChatCheck, r->bEnableSendFile,
                 r->bEnableSaveWB, r->bReservePresenterVideo, r->bWaterMarkState, r->bUserSrvAVSetting,
                 r->bUserRight, r->tStartTime, r->bEnableVoiceMotivation, r->bEnableMultiDataSharer,
                 r->bEnableMultiLanguage);
     }},
    {"RoomUserInfoObj",
     [](Check& c) {
         auto r = Fresh<RoomUserInfoObj>();
         auto other = Fresh<RoomUserInfoObj>();
         c.is("nDefVideoDevID", r->nDefVideoDevID, -1);
         c.empties("strUserIP strDeptID strNodeID strUserName strNickName strTel strMobile strEMail strRole "
                   "strLanguage",
                   r->strUserIP, r->strDeptID, r->strNodeID, r->strUserName, r->strNickName, r->strTel, r->strMobile,
                   r->strEMail, r->strRole, r->strLanguage);
         c.zeros("dwUserID nSeatList dwPrivateTalkDstUserID TerminalType bUserState bUserType bUserRight bUserLevel "
                 "bSex bCallRight dwBuyServer bDataState bVNCState bVNCAudioID bPrivateTalkState bAudioShareID "
                 "bVideoShareID bMediaShareState bAudioOutMute bGroupState bEnableChat bWBMarkState "
                 "bEnableOnlineInvitation bEnableWaterMark bDataSharer bSuperManager bManager",
                 r->dwUserID, r->nSeatList, r->dwPrivateTalkDstUserID, r->TerminalType, r->bUserState, r->bUserType,
                 r->bUserRight, r->bUserLevel, r->bSex, r->bCallRight, r->dwBuyServer, r->bDataState, r->bVNCState,
                 r->bVNCAudioID, r->bPrivateTalkState, r->bAudioShareID, r->bVideoShareID, r->bMediaShareState,
                 r->bAudioOutMute, r->bGroupState, r->bEnableChat, r->bWBMarkState, r->bEnableOnlineInvitation,
                 r->bEnableWaterMark, r->bDataSharer, r->bSuperManager, r->bManager);
         c.distinct("vclMgr audioChannel other.vclMgr other.audioChannel",
                    {r->vclMgr.get(), r->audioChannel.get(), other->vclMgr.get(), other->audioChannel.get()});
         if (r->vclMgr)
             c.is("vclMgr holds no manager", r->vclMgr->videoChannelManager(), nullptr);
         if (r->audioChannel) {
             c.zeros("audioChannel.nCapDevIndex audioChannel.bID audioChannel.dwSourceID", r->audioChannel->nCapDevIndex,
                     r->audioChannel->bID, r->audioChannel->dwSourceID);
             c.empties("audioChannel.strName", r->audioChannel->strName);
         }
     }},
    {"VideoChannelObj VideoChannelMgrAdaptor",
     [](Check& c) {
         auto r = Fresh<VideoChannelObj>();
         c.zeros("nCapDevIndex nOperation bID bState bHasVideo bRecvVideo", r->nCapDevIndex, r->nOperation, r->bID,
                 r->bState, r->bHasVideo, r->bRecvVideo);
         c.empties("strName", r->strName);
         auto a = Fresh<VideoChannelMgrAdaptor>();
         c.is("videoChannelManager", a->videoChannelManager(), nullptr);
     }},
    {"GroupRoomInfoObj GroupRoomUserObj PrivatetalkInfoObj DeptNodeInfoObj",
     [](Check& c) {
         auto r = Fresh<GroupRoomInfoObj>();
         c.is("mapUser", r->mapUser == nullptr, true);
         c.empties("strTheme strRoomSrvNodeID strSrvAddr strToken", r->strTheme, r->strRoomSrvNodeID, r->strSrvAddr,
                   r->strToken);
         c.zeros("dwRoomID dwCreator dwLocalTime dwDuration dwMaxUserCount bEnableJoin bEnableLeave", r->dwRoomID,
                 r->dwCreator, r->dwLocalTime, r->dwDuration, r->dwMaxUserCount, r->bEnableJoin, r->bEnableLeave);
         auto u = Fresh<GroupRoomUserObj>();
         c.zeros("dwUserID bUserRight", u->dwUserID, u->bUserRight);
         auto p = Fresh<PrivatetalkInfoObj>();
         c.zeros("dwOptUserID dwStateUserID dwDstUserID bPrivateTalkState", p->dwOptUserID, p->dwStateUserID,
                 p->dwDstUserID, p->bPrivateTalkState);
         auto d = Fresh<DeptNodeInfoObj>();
         c.zeros("nNodeType nLevel", d->nNodeType, d->nLevel);
         c.empties("strNodeID strNodeName strParentID", d->strNodeID, d->strNodeName, d->strParentID);
     }},
    {"UserOnlineInfoObj UserTerminalInfoObj InviteDataObj",
     [](Check& c) {
         auto r = Fresh<UserOnlineInfoObj>();
         c.zeros("userId status terminalHash", r->userId, r->status, r->terminalHash);
         c.empties("terminalInfos", r->terminalInfos);
         auto t = Fresh<UserTerminalInfoObj>();
         c.zeros("terminalType status", t->terminalType, t->status);
         c.empties("mutexTerminal customInfo", t->mutexTerminal, t->customInfo);
         auto i = Fresh<InviteDataObj>();
         c.zeros("inviteCode roomCreateTime roomCompanyId calloutType isForce proxyUserId", i->inviteCode,
                 i->roomCreateTime, i->roomCompanyId, i->calloutType, i->isForce, i->proxyUserId);
         c.distinct("inviter", {i->inviter.get()});
         if (i->inviter) {
             c.zeros("inviter.userId", i->inviter->userId);
             c.empties("inviter.userName inviter.terminal", i->inviter->userName, i->inviter->terminal);
         }
     }},
    {"CallUserInfoObj FeatureConfigCondition",
     [](Check& c) {
         auto r = Fresh<CallUserInfoObj>();
         c.zeros("dwID bSex callStatus dwAccountID dwUserID dwVirtualUserID bOnline bVirtualUser bOp", r->dwID, r->bSex,
                 r->callStatus, r->dwAccountID, r->dwUserID, r->dwVirtualUserID, r->bOnline, r->bVirtualUser, r->bOp);
         c.empties("strNickName strPhoneNumber strCallTime", r->strNickName, r->strPhoneNumber, r->strCallTime);
         auto f = Fresh<FeatureConfigCondition>();
         c.is("property absent", f->property.has_value(), false);
         c.is("value absent", f->value.has_value(), false);
     }},
    {"AppDelegateFlags",
     [](Check& c) {
         // The launch values, of the object in use and of a new one.
         for (const std::shared_ptr<AppDelegateFlags>& flags :
              {AppDelegateFlags::shared(), std::shared_ptr<AppDelegateFlags>(Fresh<AppDelegateFlags>())}) {
             c.is("isLogOut", flags->isLogOut, true);
             c.is("isAppActived", flags->isAppActived, true);
             c.zeros("isOnMeetingRoom openWithUrl openByLink openByApps openByLinkMD5", flags->isOnMeetingRoom,
                     flags->openWithUrl, flags->openByLink, flags->openByApps, flags->openByLinkMD5);
             c.is("contactCallViewModel", flags->contactCallViewModel == nullptr, true);
         }
     }},
};

}  // namespace

TEST(RecordDefaults, EveryRecordStartsWithItsDefaults) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.record);
        Check check;
        row.check(check);
        EXPECT_TRUE(check.wrong.empty()) << "wrong after creation: " << check.Wrong();
    }
}
