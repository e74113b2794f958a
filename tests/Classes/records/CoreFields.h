// Every field of the cores' structures the record converters carry, walked by name, so that a
// test can fill a structure with a pattern and list its fields as "name=value" lines. A field a
// converter forgets, swaps or cuts then shows by name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Classes/records/RecordConverters.h"

namespace corefields {

// Field lists. v(name, field) for a value, v.flag(name, field) for a byte the record holds as a
// flag (only 0 and 1 survive), v.nest(name, field) for a nested structure, v.items(name, list)
// for a list of structures.
template <class V> void Visit(RoomServiceInfo& t, V& v) { v("strSrvAddr", t.strSrvAddr); v("strSrvName", t.strSrvName); }

template <class V> void Visit(RoomInfo& t, V& v) {
    v("dwRoomID", t.dwRoomID); v("dwRealRoomID", t.dwRealRoomID); v("wRoomAppID", t.wRoomAppID);
    v("dwRoomUserID", t.dwRoomUserID); v("dwReserved", t.dwReserved); v("dwCompanyID", t.dwCompanyID);
    v("dwMaxUserCount", t.dwMaxUserCount); v("dwCurUserCount", t.dwCurUserCount); v("strRoomName", t.strRoomName);
    v("nVerifyMode", t.nVerifyMode); v.flag("bIsTopNode", t.bIsTopNode); v.items("lsService", t.lsService);
    v("strRoomNodeID", t.strRoomNodeID); v("strRoomSrvNodeID", t.strRoomSrvNodeID); v("strToken", t.strToken);
    v("bRoomMode", t.bRoomMode); v("bRoomLock", t.bRoomLock); v("bH323VideoMode", t.bH323VideoMode);
    v("bH323VideoNum", t.bH323VideoNum); v.flag("bEnableRecord", t.bEnableRecord); v.flag("bEnableChat", t.bEnableChat);
    v.flag("bEnableP2PChat", t.bEnableP2PChat); v.flag("bEnablePubChat", t.bEnablePubChat);
    v("bEnableChatCheck", t.bEnableChatCheck); v.flag("bEnableSendFile", t.bEnableSendFile);
    v.flag("bEnableSaveWB", t.bEnableSaveWB); v.flag("bReservePresenterVideo", t.bReservePresenterVideo);
    v("bEnableVoiceMotivation", t.bEnableVoiceMotivation); v.flag("bWaterMarkState", t.bWaterMarkState);
    v("bUserSrvAVSetting", t.bUserSrvAVSetting); v("bUserRight", t.bUserRight);
    v("bEnableMultiDataSharer", t.bEnableMultiDataSharer); v("bEnableMultiLanguage", t.bEnableMultiLanguage);
    v("tStartTime", t.tStartTime);
}

template <class V> void Visit(AudioChannel& t, V& v) {
    v("nCapDevIndex", t.nCapDevIndex); v("nOperation", t.nOperation); v("bID", t.bID); v("bState", t.bState);
    v("bHasAudio", t.bHasAudio); v("dwSourceID", t.dwSourceID); v("strName", t.strName);
}

template <class V> void Visit(VideoChannel& t, V& v) {
    v("nCapDevIndex", t.nCapDevIndex); v("nOperation", t.nOperation); v("bID", t.bID); v("bState", t.bState);
    v("bHasVideo", t.bHasVideo); v("bRecvVideo", t.bRecvVideo); v("strName", t.strName); v("strExtName", t.strExtName);
}

template <class V> void Visit(CVideoChannelManager& t, V& v) { v.manager(t); }

template <class V> void Visit(RoomUserInfo& t, V& v) {
    v("dwUserID", t.dwUserID); v("dwShortNumber", t.dwShortNumber); v("nSeatList", t.nSeatList);
    v("dwPrivateTalkDstUserID", t.dwPrivateTalkDstUserID); v("TerminalType", t.TerminalType);
    v("bUserState", t.bUserState); v("bUserType", t.bUserType); v("bUserRight", t.bUserRight);
    v("bUserLevel", t.bUserLevel); v("bSex", t.bSex); v("bCallRight", t.bCallRight); v("dwBuyServer", t.dwBuyServer);
    v("bDataState", t.bDataState); v("bVNCState", t.bVNCState); v("bVNCAudioID", t.bVNCAudioID);
    v("bPrivateTalkState", t.bPrivateTalkState); v("bAudioShareID", t.bAudioShareID);
    v("bVideoShareID", t.bVideoShareID); v("bMediaShareState", t.bMediaShareState); v("bAudioOutMute", t.bAudioOutMute);
    v("bGroupState", t.bGroupState); v.flag("bEnableChat", t.bEnableChat);
    v.flag("bEnableOnlineInvitation", t.bEnableOnlineInvitation); v("bWBMarkState", t.bWBMarkState);
    v.flag("bEnableWaterMark", t.bEnableWaterMark); v.nest("vclMgr", t.vclMgr); v.nest("audioChannel", t.audioChannel);
    v("nDefVideoDevID", t.nDefVideoDevID); v("strUserIP", t.strUserIP); v("strDeptID", t.strDeptID);
    v("strNodeID", t.strNodeID); v("bDataSharer", t.bDataSharer); v("bSuperManager", t.bSuperManager);
    v("bManager", t.bManager); v("strRole", t.strRole); v("strLanguage", t.strLanguage);
    v("strUserName", t.strUserName); v("strNickName", t.strNickName); v("strTel", t.strTel);
    v("strMobile", t.strMobile); v("strEMail", t.strEMail);
}

template <class V> void Visit(MeetingWndState::DataBlock& t, V& v) {
    v("pos", t.pos); v("dataType", t.dataType); v("dataID", t.dataID); v("userData", t.userData);
}

template <class V> void Visit(MeetingWndState::AreaData& t, V& v) {
    v("AreaDataid", t.AreaDataid); v("screenID", t.screenID); v("style", t.style); v("userData", t.userData);
    v.items("dataBlockList", t.dataBlockList);
}

template <class V> void Visit(MeetingWndState::FullArea& t, V& v) {
    v("style", t.style); v("userData", t.userData); v("idSet", t.idSet);
}

template <class V> void Visit(MeetingWndState& t, V& v) {
    v("screenID", t.screenID); v("layoutMode", t.layoutMode); v.nest("fullArea", t.fullArea);
    v.nest("tabArea", t.tabArea); v.nest("splitArea", t.splitArea); v.nest("fullDataBlock", t.fullDataBlock);
}

template <class V> void Visit(VideoParam& t, V& v) {
    v("nEncoderID", t.nEncoderID); v("nEncoderMode", t.nEncoderMode); v("nFrameRate", t.nFrameRate);
    v("nVBRQuality", t.nVBRQuality); v("nBitrate", t.nBitrate); v("nKeyFrameInterval", t.nKeyFrameInterval);
    v("nCapDevIndex", t.nCapDevIndex); v("nWidth", t.nWidth); v("nHeigth", t.nHeigth); v("nVideoInput", t.nVideoInput);
    v("nVideoStandand", t.nVideoStandand); v.flag("bAutoAdjust", t.bAutoAdjust); v.flag("bDenoise", t.bDenoise);
    v.flag("bShowSysTime", t.bShowSysTime); v.flag("bShowUserName", t.bShowUserName); v.flag("bVSlip", t.bVSlip);
    v.flag("bHFlip", t.bHFlip); v("bDefCamera", t.bDefCamera); v("nVideoCsp", t.nVideoCsp);
    v("rotationAngle", t.rotationAngle); v("videoModel", t.videoModel); v("nBeautyLevel", t.nBeautyLevel);
}

template <class V> void Visit(AudioParam& t, V& v) {
    v("nCapDevIndex", t.nCapDevIndex); v("nPlayDevIndex", t.nPlayDevIndex); v("nCapInput", t.nCapInput);
    v("nCapVolume", t.nCapVolume); v("nPlayVolume", t.nPlayVolume); v.flag("bCapVolumeAutoAdjust", t.bCapVolumeAutoAdjust);
    v("nEncoderID", t.nEncoderID); v("nAEC", t.nAEC); v("nANS", t.nANS); v("nFEC", t.nFEC); v("nAGC", t.nAGC);
    v("nVAD", t.nVAD); v.flag("bAutoAdjust", t.bAutoAdjust); v("bAudioEngine", t.bAudioEngine);
    v("strLastCapDevName", t.strLastCapDevName); v("strLastPlayDevName", t.strLastPlayDevName);
}

template <class V> void Visit(OperateRightsData& t, V& v) {
    v("operate", t.operate); v("rights", t.rights); v("user", t.user); v("rights_index", t.rights_index);
}

template <class V> void Visit(WFILELISTITEM& t, V& v) {
    v("guidFile", t.guidFile); v("guidParent", t.guidParent); v("strFileDisplayName", t.strFileDisplayName);
    v("strFileName", t.strFileName); v("strFileExName", t.strFileExName); v("dwFileSize", t.dwFileSize);
    v("dwCheckCode", t.dwCheckCode); v("dwCreatorID", t.dwCreatorID); v("wFileType", t.wFileType);
    v("wFileWidth", t.wFileWidth); v("wFileHeight", t.wFileHeight); v("wSubFileCount", t.wSubFileCount);
    v("strFileUrl", t.strFileUrl); v("wFileServerAppID", t.wFileServerAppID);
    v("strFileServerAddrLink", t.strFileServerAddrLink);
}

template <class V> void Visit(CaptionParam& t, V& v) {
    v("strContent", t.strContent); v("dwColor", t.dwColor); v("nSize", t.nSize); v("nShowType", t.nShowType);
}

template <class V> void Visit(RoomConfig& t, V& v) {
    v("bEnableWB", t.bEnableWB); v("bEnableWEB", t.bEnableWEB); v("bEnableApp", t.bEnableApp);
    v("bEnableMedia", t.bEnableMedia); v("bEnableChat", t.bEnableChat); v("bEnableFile", t.bEnableFile);
    v.flag("bEnableVote", t.bEnableVote); v("bEnableAudio", t.bEnableAudio); v("bEnableVideo", t.bEnableVideo);
    v("bEnableMultiVideo", t.bEnableMultiVideo); v("bEnableDualDisp", t.bEnableDualDisp);
    v("bEnableAVMix", t.bEnableAVMix); v("bWndMode", t.bWndMode); v("dwAudioBrdCount", t.dwAudioBrdCount);
    v("dwVideoBrdCount", t.dwVideoBrdCount); v("dwVideoRcvCountChair", t.dwVideoRcvCountChair);
    v("dwVideoRcvCountAttender", t.dwVideoRcvCountAttender); v("dwVideoWidth", t.dwVideoWidth);
    v("dwVideoHeight", t.dwVideoHeight); v("dwVideoBitrate", t.dwVideoBitrate);
    v("dwVideoFrameRate", t.dwVideoFrameRate); v("dwMediaBitrate", t.dwMediaBitrate);
}

template <class V> void Visit(ClientCapability& t, V& v) {
    v("nDownloadBitrate", t.nDownloadBitrate); v("nClientMode", t.nClientMode);
}

template <class V> void Visit(ClientConfig& t, V& v) {
    v("strClientVersion", t.strClientVersion); v("strGroupName", t.strGroupName); v("strProductName", t.strProductName);
    v("strProductID", t.strProductID); v("wFrontSrvAppID", t.wFrontSrvAppID); v("wEntranceSrvAppID", t.wEntranceSrvAppID);
    v("wRoomAppID", t.wRoomAppID); v("Series", t.Series); v("ClientType", t.ClientType); v("TerminalType", t.TerminalType);
    v.nest("ClientCapa", t.ClientCapa); v("bCameraVerticalMode", t.bCameraVerticalMode);
    v("bUseVirtualChannel", t.bUseVirtualChannel); v("bSupportScreenDevice", t.bSupportScreenDevice);
    v("bShowUserListTree", t.bShowUserListTree); v("bOverlayNameOnLocal", t.bOverlayNameOnLocal);
    v("bOverlayNameOnRemote", t.bOverlayNameOnRemote); v("nInitWndMode", t.nInitWndMode);
    v("nInitWndVideoRelayID", t.nInitWndVideoRelayID); v("nInitWndDataActive", t.nInitWndDataActive);
    v("nMaxVideoSplitCount", t.nMaxVideoSplitCount); v("bDataFullMode", t.bDataFullMode); v("edition", t.edition);
    v("strAdConfigLink", t.strAdConfigLink); v("lsDefServer", t.lsDefServer); v("mapAppCustomParam", t.mapAppCustomParam);
    v.nest("config", t.config); v("strDeviceID", t.strDeviceID);
}

template <class V> void Visit(WNET_PROXY& t, V& v) {
    v("nType", t.nType); v("szHost", t.szHost); v("nPort", t.nPort); v("szUser", t.szUser); v("szPassword", t.szPassword);
}

template <class V> void Visit(NetworkParam& t, V& v) {
    v.flag("bSetServerPort", t.bSetServerPort); v("dwServerPort", t.dwServerPort); v.flag("bUserProxy", t.bUserProxy);
    v.nest("Proxy", t.Proxy); v("strProxyAddr", t.strProxyAddr); v.flag("bEnableQos", t.bEnableQos);
    v.flag("bPreferLoginIP", t.bPreferLoginIP); v.flag("bReuseUdpPort", t.bReuseUdpPort); v("dwMTU", t.dwMTU);
}

template <class V> void Visit(LoginParam& t, V& v) {
    v.flag("bSetServerAddr", t.bSetServerAddr); v("lsServerAddr", t.lsServerAddr);
    v("strLastServerAddr", t.strLastServerAddr); v("lsUserName", t.lsUserName); v("strLastUserName", t.strLastUserName);
    v("lsNickName", t.lsNickName); v("strLastNickName", t.strLastNickName); v("dwMeetingModel", t.dwMeetingModel);
    v.flag("bExitNormalOnMeetingRoom", t.bExitNormalOnMeetingRoom);
    v.flag("bMainSpeakerWhenException", t.bMainSpeakerWhenException);
    v("strLastLoginRoomName", t.strLastLoginRoomName); v("strUserPassword", t.strUserPassword);
    v("strRoomPassword", t.strRoomPassword); v.flag("bLoginWithUnRegister", t.bLoginWithUnRegister);
    v.flag("bSaveUserPassword", t.bSaveUserPassword); v("nUserLoginType", t.nUserLoginType);
    v("nJoinType", t.nJoinType); v("strLoginAddrLink", t.strLoginAddrLink); v("dwLoginRoomID", t.dwLoginRoomID);
    v.flag("bAutoLogin", t.bAutoLogin); v.flag("bRunFromCmdLine", t.bRunFromCmdLine); v("strRunSeq", t.strRunSeq);
    v("token", t.token);
}

template <class V> void Visit(onlinemanager::InviteData::Inviter& t, V& v) {
    v("userId", t.userId); v("userName", t.userName); v("terminal", t.terminal);
}

template <class V> void Visit(onlinemanager::InviteData& t, V& v) {
    v("inviteCode", t.inviteCode); v("roomCreateTime", t.roomCreateTime); v("roomCompanyId", t.roomCompanyId);
    v("isForce", t.isForce); v("proxyUserId", t.proxyUserId); v("calloutType", t.calloutType);
    v("meetingId", t.meetingId); v.nest("inviter", t.inviter);
}

// Fills every field from a seed: unsigned numbers of 16 bits and more with their top bit set,
// signed ones negative, texts with a non-ASCII letter, flags alternating, two entries in each
// list when lists are wanted (none otherwise).
class Filler {
public:
    Filler(int seed, bool lists) : m_seed(seed), m_lists(lists) {}

    template <class T>
    void operator()(const char* name, T& field) {
        ++m_count;
        Set(name, field);
    }
    template <class T>
    void flag(const char*, T& field) {
        field = static_cast<T>((m_seed + ++m_count) & 1);
    }
    template <class T>
    void nest(const char*, T& field) {
        Visit(field, *this);
    }
    template <class L>
    void items(const char*, L& list) {
        list.clear();
        if (!m_lists)
            return;
        for (int i = 0; i < 2; ++i) {
            typename L::value_type item{};
            Visit(item, *this);
            list.push_back(item);
        }
    }
    void manager(CVideoChannelManager& manager) {
        manager.SetCurVirtualDev(m_seed * 3 + ++m_count);
        manager.GetChannelMap().clear();
        if (!m_lists)
            return;
        for (uint8_t id : {uint8_t(m_seed), uint8_t(m_seed + 200)}) {
            VideoChannel channel;
            Visit(channel, *this);
            channel.bID = id;
            manager.GetChannelMap()[id] = channel;
        }
    }

private:
    uint64_t Number() const { return uint64_t(m_seed) * 1000 + uint64_t(m_count) * 7 + 1; }
    std::string Text(const char* name) const {
        return std::string(name).substr(0, 6) + "\xC3\xA9" + std::to_string(m_seed * 100 + m_count);
    }

    template <class T>
    void Set(const char* name, T& field) {
        if constexpr (std::is_same_v<T, bool>) {
            field = ((m_seed + m_count) & 1) != 0;
        } else if constexpr (std::is_enum_v<T>) {
            using U = std::underlying_type_t<T>;
            U value{};
            Set(name, value);
            field = static_cast<T>(value);
        } else if constexpr (std::is_integral_v<T>) {
            if constexpr (sizeof(T) == 1)
                field = static_cast<T>(Number());
            else if constexpr (std::is_signed_v<T>)
                field = static_cast<T>(-static_cast<int64_t>(Number()) * (sizeof(T) == 8 ? 0x100000001LL : 1));
            else
                field = static_cast<T>(Number() | (uint64_t(1) << (sizeof(T) * 8 - 1)));
        } else if constexpr (std::is_same_v<T, std::string>) {
            field = Text(name);
        } else if constexpr (std::is_same_v<T, _GUID>) {
            field = _GUID{uint32_t(0x80000000u + Number()), uint16_t(Number()), uint16_t(Number() + 1), {}};
            for (int i = 0; i < 8; ++i)
                field.Data4[i] = uint8_t(Number() + i);
        } else if constexpr (std::is_array_v<T>) {
            using E = std::remove_extent_t<T>;
            std::string text = Text(name);
            std::fill(std::begin(field), std::end(field), E{});
            if constexpr (std::is_same_v<E, wchar_t>) {
                std::wstring wide;
                ConvertUtf8ToWString(text, &wide);
                std::copy(wide.begin(), wide.end(), field);
            } else {
                std::copy(text.begin(), text.end(), field);
            }
        } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
            field.clear();
            if (m_lists)
                field = {{Text("key"), Text("value")}, {"k" + std::to_string(m_seed), ""}};
        } else {  // lists of texts or numbers
            field.clear();
            if (m_lists) {
                typename T::value_type a{}, b{};
                Set(name, a);
                ++m_count;
                Set(name, b);
                field.push_back(a);
                field.push_back(b);
            }
        }
    }

    int m_seed;
    bool m_lists;
    int m_count = 0;
};

// "name=value" per field, nested fields as "outer.inner", list items as "name[i].field".
class Dumper {
public:
    template <class T>
    void operator()(const char* name, T& field) {
        m_lines[m_prefix + name] = Text(field);
    }
    template <class T>
    void flag(const char* name, T& field) {
        (*this)(name, field);
    }
    template <class T>
    void nest(const char* name, T& field) {
        std::string saved = m_prefix;
        m_prefix += std::string(name) + ".";
        Visit(field, *this);
        m_prefix = saved;
    }
    template <class L>
    void items(const char* name, L& list) {
        m_lines[m_prefix + name + ".size"] = std::to_string(list.size());
        int i = 0;
        for (auto& item : list)
            nest((std::string(name) + "[" + std::to_string(i++) + "]").c_str(), item);
    }
    void manager(CVideoChannelManager& manager) {
        m_lines[m_prefix + "curVirtualDev"] = std::to_string(manager.GetCurVirtualDev());
        m_lines[m_prefix + "channels.size"] = std::to_string(manager.GetChannelMap().size());
        for (auto& [id, channel] : manager.GetChannelMap())
            nest(("channel" + std::to_string(id)).c_str(), channel);
    }

    const std::map<std::string, std::string>& lines() const { return m_lines; }

private:
    template <class T>
    static std::string Text(const T& field) {
        if constexpr (std::is_enum_v<T>) {
            return std::to_string(static_cast<std::underlying_type_t<T>>(field));
        } else if constexpr (std::is_integral_v<T>) {
            return std::to_string(field);
        } else if constexpr (std::is_same_v<T, std::string>) {
            return "\"" + field + "\"";
        } else if constexpr (std::is_same_v<T, _GUID>) {
            std::string text;
            ConvertGuidToNSString(field, &text);
            return text;
        } else if constexpr (std::is_array_v<T>) {
            std::string text;
            for (auto c : field) {
                char unit[16];
                std::snprintf(unit, sizeof unit, "%x ", static_cast<unsigned>(c));
                text += unit;
            }
            return text;
        } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
            std::string text;
            for (const auto& [k, v] : field)
                text += "\"" + k + "\":\"" + v + "\" ";
            return text;
        } else {
            std::string text = "[";
            for (const auto& item : field)
                text += Text(item) + " ";
            return text + "]";
        }
    }

    std::string m_prefix;
    std::map<std::string, std::string> m_lines;
};

template <class T>
std::map<std::string, std::string> Dump(T& t) {
    Dumper d;
    Visit(t, d);
    return d.lines();
}

template <class T>
void Fill(T& t, int seed, bool lists) {
    Filler f(seed, lists);
    Visit(t, f);
}

}  // namespace corefields
