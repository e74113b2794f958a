#include "Classes/records/RecordConverters.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <cwchar>
#include <iterator>

#include "framecore/base/WTextConv.h"

namespace {

// The base library's conversions count in int: longer texts are refused rather than cut.
constexpr size_t kMaxTextUnits = (1u << 28);

// A record flag or byte written to a core field that is a flag.
uint8_t AsFlag(uint64_t value) { return value != 0 ? 1 : 0; }

// The text's UTF-8 bytes, at most maxBytes of them cut at a character boundary, then a
// terminator, into a field of at least maxBytes + 1 bytes; the rest of that much is zeroed.
void CopyToFixedField(const std::string& text, char* field, size_t maxBytes) {
    std::string cut = WBASELIB::Utf8Prefix(text, maxBytes);
    std::memset(field, 0, maxBytes + 1);
    std::memcpy(field, cut.data(), cut.size());
}

// The text as wide characters, at most maxChars of them and a terminator, into a field of at
// least maxChars + 1 characters (the first maxChars + 1 are cleared first). Text that is not
// UTF-8 ends where it stops being so.
void CopyToWideField(const std::string& text, wchar_t* field, size_t maxChars) {
    std::wmemset(field, 0, maxChars + 1);
    if (text.empty())
        return;
    WBASELIB::ConvertUtf8ToUnicode(text.c_str(), field, static_cast<int>(maxChars + 1));
}

// The wide field's text up to its terminator, or the whole field when it has none.
std::wstring WideFieldText(const wchar_t* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n] != 0)
        ++n;
    return std::wstring(field, n);
}

std::string NarrowFieldText(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n] != 0)
        ++n;
    return std::string(field, n);
}

// A GUID field: leading white space, an optional 0x, then hexadecimal digits up to the first
// other character; anything else reads as 0. Wider values keep their low bits.
uint64_t ReadHexField(const std::string& field) {
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t' || field[i] == '\n' || field[i] == '\r' ||
                                field[i] == '\v' || field[i] == '\f'))
        ++i;
    if (i + 1 < field.size() && field[i] == '0' && (field[i + 1] == 'x' || field[i + 1] == 'X'))
        i += 2;
    uint64_t value = 0;
    for (; i < field.size(); ++i) {
        char c = field[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = (value << 4) | static_cast<uint64_t>(digit);  // high bits fall off: only the low ones are kept
    }
    return value;
}

uint32_t ColourComponent(double value) {
    if (!(value > 0.0))  // NaN and negatives
        return 0;
    if (value >= 1.0)
        return 255;
    return static_cast<uint32_t>(value * 255.0);
}

template <class List>
bool StringListToArray(const List& in, std::vector<std::string>* out) {
    if (out == nullptr)
        return false;
    if (static_cast<const void*>(&in) == static_cast<const void*>(out)) {  // a list into itself
        const List copy = in;
        return StringListToArray(copy, out);
    }
    out->clear();
    for (const std::string& text : in) {
        std::string item;
        ConvertStdStringToNSString(text, &item);
        out->push_back(std::move(item));
    }
    return true;
}

template <class List>
bool ArrayToStringList(const std::vector<std::string>* in, List& out) {
    if (in == nullptr)
        return false;
    if (static_cast<const void*>(in) == static_cast<const void*>(&out)) {  // appending a list to itself
        const std::vector<std::string> copy = *in;
        out.insert(out.end(), copy.begin(), copy.end());
        return true;
    }
    for (const std::string& text : *in)
        out.push_back(text);
    return true;
}

}  // namespace

// ---- Texts -------------------------------------------------------------------------------

bool ConvertUtf8ToWString(const std::string& in, std::wstring* out) {
    if (out == nullptr)
        return false;
    const char* text = in.c_str();
    size_t length = std::strlen(text);
    if (length > kMaxTextUnits || !WBASELIB::IsValidUtf8(text, length))
        return false;
    if (length == 0) {
        out->clear();
        return true;
    }
    std::wstring buffer(length + 1, L'\0');
    if (WBASELIB::ConvertUtf8ToUnicode(text, buffer.data(), static_cast<int>(buffer.size())) < 1)
        return false;
    buffer.resize(std::wcslen(buffer.c_str()));
    *out = std::move(buffer);
    return true;
}

bool ConvertWStringToUtf8(const std::wstring& in, std::string* out) {
    if (out == nullptr)
        return false;
    const wchar_t* text = in.c_str();
    size_t length = std::wcslen(text);
    if (length == 0) {
        out->clear();
        return true;
    }
    if (length > kMaxTextUnits)
        return false;
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
    }
    std::string buffer(length * 4 + 1, '\0');
    if (WBASELIB::ConvertUnicodeToUtf8(text, buffer.data(), static_cast<int>(buffer.size())) < 1)
        return false;
    buffer.resize(std::strlen(buffer.c_str()));
    *out = std::move(buffer);
    return true;
}

bool ConvertStdStringToNSString(const std::string& in, std::string* out) {
    if (out == nullptr)
        return false;
    if (!in.empty() && WBASELIB::IsValidUtf8(in.data(), in.size()))
        *out = in;
    return true;
}

bool ConvertStdStringToNSString(const char* in, std::string* out) {
    return ConvertStdStringToNSString(std::string(in != nullptr ? in : ""), out);
}

bool ConvertStdStringToNSString(const std::string& in, std::optional<std::string>* out) {
    if (out == nullptr || !out->has_value())
        return false;
    return ConvertStdStringToNSString(in, &**out);
}

bool ConvertNSStringToStdString(const std::string* in, std::string& out) {
    if (in == nullptr)
        return false;
    out = *in;
    return true;
}

bool ConvertNSStringToStdString(const std::optional<std::string>* in, std::string& out) {
    if (in == nullptr || !in->has_value())
        return false;
    out = **in;
    return true;
}

bool ConvertWStringToNSString(const std::wstring& in, std::string* out) {
    if (out == nullptr)
        return false;
    std::string text;
    if (!ConvertWStringToUtf8(in, &text) || text.empty())
        return false;
    *out = std::move(text);
    return true;
}

bool ConvertWStringToNSString(const wchar_t* in, std::string* out) {
    return ConvertWStringToNSString(std::wstring(in != nullptr ? in : L""), out);
}

bool ConvertStringListToArray(const std::list<std::string>& in, std::vector<std::string>* out) {
    return StringListToArray(in, out);
}

bool ConvertStringListToArray(const std::vector<std::string>& in, std::vector<std::string>* out) {
    return StringListToArray(in, out);
}

bool ConvertArrayToStringList(const std::vector<std::string>* in, std::list<std::string>& out) {
    return ArrayToStringList(in, out);
}

bool ConvertArrayToStringList(const std::vector<std::string>* in, std::vector<std::string>& out) {
    return ArrayToStringList(in, out);
}

bool ConvertUIntVectorToArray(const std::vector<uint32_t>& in, std::vector<uint64_t>* out) {
    if (out == nullptr)
        return false;
    out->assign(in.begin(), in.end());
    return true;
}

bool ConvertArrayToIntVector(const std::vector<int64_t>* in, std::vector<int32_t>& out) {
    if (in == nullptr)
        return false;
    for (int64_t value : *in)
        out.push_back(static_cast<int32_t>(static_cast<uint32_t>(value)));
    return true;
}

uint32_t ConvertUIColorToColorRef(const zmplatform::UIColor& color) {
    return ColourComponent(color.red()) | (ColourComponent(color.green()) << 8) | (ColourComponent(color.blue()) << 16);
}

bool ConvertGuidToNSString(const _GUID& guid, std::string* out) {
    if (out == nullptr)
        return true;
    char text[64];
    std::snprintf(text, sizeof text, "%08x,%04x,%04x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x", guid.Data1,
                  guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                  guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    out->append(text);
    return true;
}

bool ConvertNSStringToGuid(const std::string* in, _GUID& out) {
    out = _GUID{};
    if (in == nullptr)
        return true;
    std::vector<std::string> fields;
    size_t start = 0;
    while (fields.size() < 11) {
        size_t comma = in->find(',', start);
        fields.push_back(in->substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (fields.size() < 11)
        return true;
    out.Data1 = static_cast<uint32_t>(ReadHexField(fields[0]));
    out.Data2 = static_cast<uint16_t>(ReadHexField(fields[1]));
    out.Data3 = static_cast<uint16_t>(ReadHexField(fields[2]));
    for (int i = 0; i < 8; ++i)
        out.Data4[i] = static_cast<uint8_t>(ReadHexField(fields[3 + i]));
    return true;
}

// ---- Rooms and users ---------------------------------------------------------------------

bool ConvertRoomInfoListToArray(const std::list<RoomInfo>& in, std::vector<std::shared_ptr<RoomInfoObj>>* out) {
    if (out == nullptr)
        return false;
    out->clear();
    for (const RoomInfo& room : in) {
        auto record = std::make_shared<RoomInfoObj>();
        ConvertRoomInfoToObj(room, record.get());
        out->push_back(std::move(record));
    }
    return true;
}

bool ConvertRoomUserListToArray(const std::vector<RoomUserInfo>& in,
                                std::vector<std::shared_ptr<RoomUserInfoObj>>* out) {
    if (out == nullptr)
        return false;
    out->clear();
    for (const RoomUserInfo& user : in) {
        auto record = std::make_shared<RoomUserInfoObj>();
        ConvertRoomUserInfoToObj(user, record.get());
        out->push_back(std::move(record));
    }
    return true;
}

bool ConvertRoomInfoToObj(const RoomInfo& in, RoomInfoObj* out) {
    if (out == nullptr)
        return false;
    out->dwRoomID = in.dwRoomID;
    out->dwRealRoomID = in.dwRealRoomID;
    out->wRoomAppID = in.wRoomAppID;
    out->dwRoomUserID = in.dwRoomUserID;
    out->dwMaxUserCount = in.dwMaxUserCount;
    out->dwCompanyID = in.dwCompanyID;
    out->dwCurUserCount = in.dwCurUserCount;
    out->nVerifyMode = in.nVerifyMode;
    out->bIsTopNode = in.bIsTopNode != 0;
    out->bRoomMode = in.bRoomMode;
    out->bRoomLock = in.bRoomLock;
    out->bEnableRecord = in.bEnableRecord != 0;
    out->bEnableChat = in.bEnableChat != 0;
    out->bEnableP2PChat = in.bEnableP2PChat != 0;
    out->bEnablePubChat = in.bEnablePubChat != 0;
    out->bEnableChatCheck = in.bEnableChatCheck == 2;
    out->bEnableSendFile = in.bEnableSendFile != 0;
    out->bEnableSaveWB = in.bEnableSaveWB != 0;
    out->bReservePresenterVideo = in.bReservePresenterVideo != 0;
    out->bWaterMarkState = in.bWaterMarkState != 0;
    out->bUserSrvAVSetting = in.bUserSrvAVSetting;
    out->bUserRight = in.bUserRight;
    out->tStartTime = in.tStartTime;
    out->bEnableVoiceMotivation = in.bEnableVoiceMotivation;
    out->bEnableMultiDataSharer = in.bEnableMultiDataSharer;
    out->bEnableMultiLanguage = in.bEnableMultiLanguage;
    ConvertStdStringToNSString(in.strRoomName, &out->strRoomName);
    ConvertStdStringToNSString(in.strRoomNodeID, &out->strRoomNodeID);
    ConvertStdStringToNSString(in.strRoomSrvNodeID, &out->strRoomSrvNodeID);
    ConvertStdStringToNSString(in.strToken, &out->strToken);
    for (const RoomServiceInfo& service : in.lsService) {
        auto record = std::make_shared<RoomServiceInfoObj>();
        ConvertStdStringToNSString(service.strSrvAddr, &record->strSrvAddr);
        ConvertStdStringToNSString(service.strSrvName, &record->strSrvName);
        out->lsService.push_back(std::move(record));
    }
    return true;
}

bool ConvertObjToRoomInfo(const RoomInfoObj* in, RoomInfo& out) {
    if (in == nullptr)
        return false;
    out.dwRoomID = static_cast<uint32_t>(in->dwRoomID);
    out.wRoomAppID = in->wRoomAppID;
    out.dwRoomUserID = static_cast<uint32_t>(in->dwRoomUserID);
    out.dwMaxUserCount = static_cast<uint32_t>(in->dwMaxUserCount);
    out.dwCompanyID = static_cast<uint32_t>(in->dwCompanyID);
    out.dwCurUserCount = static_cast<uint32_t>(in->dwCurUserCount);
    out.nVerifyMode = in->nVerifyMode;
    out.bIsTopNode = AsFlag(in->bIsTopNode);
    out.bRoomMode = in->bRoomMode;
    out.bRoomLock = in->bRoomLock;
    out.bEnableRecord = AsFlag(in->bEnableRecord);
    out.bEnableChat = AsFlag(in->bEnableChat);
    out.bEnableP2PChat = AsFlag(in->bEnableP2PChat);
    out.bEnablePubChat = AsFlag(in->bEnablePubChat);
    out.bEnableSendFile = AsFlag(in->bEnableSendFile);
    out.bEnableSaveWB = AsFlag(in->bEnableSaveWB);
    out.bReservePresenterVideo = AsFlag(in->bReservePresenterVideo);
    out.bWaterMarkState = AsFlag(in->bWaterMarkState);
    out.bUserSrvAVSetting = in->bUserSrvAVSetting;
    out.bUserRight = in->bUserRight;
    out.tStartTime = in->tStartTime;
    out.bEnableVoiceMotivation = in->bEnableVoiceMotivation;
    out.bEnableMultiDataSharer = in->bEnableMultiDataSharer;
    ConvertNSStringToStdString(&in->strRoomName, out.strRoomName);
    ConvertNSStringToStdString(&in->strRoomNodeID, out.strRoomNodeID);
    ConvertNSStringToStdString(&in->strRoomSrvNodeID, out.strRoomSrvNodeID);
    ConvertNSStringToStdString(&in->strToken, out.strToken);
    for (const auto& service : in->lsService) {
        if (service == nullptr)
            continue;
        RoomServiceInfo entry;
        entry.strSrvAddr = service->strSrvAddr;
        entry.strSrvName = service->strSrvName;
        out.lsService.push_back(std::move(entry));
    }
    return true;
}

bool ConvertAudioChannelToObj(const AudioChannel& in, AudioChannelObj* out) {
    if (out == nullptr)
        return false;
    out->nCapDevIndex = in.nCapDevIndex;
    out->nOperation = in.nOperation;
    out->bID = in.bID;
    out->bState = in.bState;
    out->bHasAudio = in.bHasAudio;
    ConvertStdStringToNSString(in.strName, &out->strName);
    return true;
}

bool ConvertObjToAudioChannel(const AudioChannelObj* in, AudioChannel& out) {
    if (in == nullptr)
        return false;
    out.nCapDevIndex = in->nCapDevIndex;
    out.nOperation = in->nOperation;
    out.bID = in->bID;
    out.bState = in->bState;
    out.bHasAudio = in->bHasAudio;
    out.strName = in->strName;
    return true;
}

bool ConvertRoomUserInfoToObj(const RoomUserInfo& in, RoomUserInfoObj* out) {
    if (out == nullptr)
        return false;
    out->dwUserID = in.dwUserID;
    out->nSeatList = in.nSeatList;
    out->dwPrivateTalkDstUserID = in.dwPrivateTalkDstUserID;
    out->TerminalType = static_cast<int32_t>(in.TerminalType);
    out->bUserState = in.bUserState;
    out->bUserType = in.bUserType;
    out->bUserRight = in.bUserRight;
    out->bUserLevel = in.bUserLevel;
    out->bSex = in.bSex;
    out->bCallRight = in.bCallRight;
    out->dwBuyServer = in.dwBuyServer;
    out->bDataState = in.bDataState;
    out->bVNCState = in.bVNCState;
    out->bVNCAudioID = in.bVNCAudioID;
    out->bPrivateTalkState = in.bPrivateTalkState;
    out->bAudioShareID = in.bAudioShareID;
    out->bVideoShareID = in.bVideoShareID;
    out->bMediaShareState = in.bMediaShareState;
    out->bAudioOutMute = in.bAudioOutMute;
    out->bGroupState = in.bGroupState;
    out->bEnableChat = in.bEnableChat;
    out->bWBMarkState = in.bWBMarkState;
    out->bEnableOnlineInvitation = in.bEnableOnlineInvitation;
    out->bEnableWaterMark = in.bEnableWaterMark;
    out->nDefVideoDevID = in.nDefVideoDevID;
    out->bDataSharer = in.bDataSharer;
    out->bSuperManager = in.bSuperManager;
    out->bManager = in.bManager;
    ConvertStdStringToNSString(in.strUserIP, &out->strUserIP);
    ConvertStdStringToNSString(in.strDeptID, &out->strDeptID);
    ConvertStdStringToNSString(in.strNodeID, &out->strNodeID);
    ConvertStdStringToNSString(in.strUserName, &out->strUserName);
    ConvertStdStringToNSString(in.strNickName, &out->strNickName);
    ConvertStdStringToNSString(in.strTel, &out->strTel);
    ConvertStdStringToNSString(in.strMobile, &out->strMobile);
    ConvertStdStringToNSString(in.strEMail, &out->strEMail);
    ConvertStdStringToNSString(in.strRole, &out->strRole);
    ConvertStdStringToNSString(in.strLanguage, &out->strLanguage);
    if (out->audioChannel == nullptr)
        out->audioChannel = std::make_shared<AudioChannelObj>();
    ConvertAudioChannelToObj(in.audioChannel, out->audioChannel.get());
    if (out->vclMgr == nullptr)
        out->vclMgr = std::make_shared<VideoChannelMgrAdaptor>();
    ConvertVideoChannelManagerToObj(in.vclMgr, out->vclMgr.get());
    return true;
}

bool ConvertObjToRoomUserInfo(const RoomUserInfoObj* in, RoomUserInfo& out) {
    if (in == nullptr)
        return false;
    out.dwUserID = static_cast<uint32_t>(in->dwUserID);
    out.nSeatList = in->nSeatList;
    out.dwPrivateTalkDstUserID = static_cast<uint32_t>(in->dwPrivateTalkDstUserID);
    out.TerminalType = static_cast<zbmeeting::TerminalType>(in->TerminalType);
    out.bUserState = in->bUserState;
    out.bUserType = in->bUserType;
    out.bUserRight = in->bUserRight;
    out.bUserLevel = in->bUserLevel;
    out.bSex = in->bSex;
    out.bCallRight = in->bCallRight;
    out.dwBuyServer = static_cast<uint32_t>(in->dwBuyServer);
    out.bDataState = in->bDataState;
    out.bVNCState = in->bVNCState;
    out.bVNCAudioID = in->bVNCAudioID;
    out.bPrivateTalkState = in->bPrivateTalkState;
    out.bAudioShareID = in->bAudioShareID;
    out.bVideoShareID = in->bVideoShareID;
    out.bMediaShareState = in->bMediaShareState;
    out.bAudioOutMute = in->bAudioOutMute;
    out.bGroupState = in->bGroupState;
    out.bEnableChat = AsFlag(in->bEnableChat);
    out.bWBMarkState = in->bWBMarkState;
    out.bEnableOnlineInvitation = AsFlag(in->bEnableOnlineInvitation);
    out.bEnableWaterMark = AsFlag(in->bEnableWaterMark);
    out.bDataSharer = in->bDataSharer;
    out.bSuperManager = in->bSuperManager;
    out.bManager = in->bManager;
    out.strUserIP = in->strUserIP;
    out.strDeptID = in->strDeptID;
    out.strNodeID = in->strNodeID;
    out.strUserName = in->strUserName;
    out.strNickName = in->strNickName;
    out.strTel = in->strTel;
    out.strMobile = in->strMobile;
    out.strEMail = in->strEMail;
    out.strRole = in->strRole;
    out.strLanguage = in->strLanguage;
    ConvertObjToAudioChannel(in->audioChannel.get(), out.audioChannel);
    ConvertObjToVideoChannelManager(in->vclMgr.get(), out.vclMgr);
    return true;
}

bool ConvertVideoChannelManagerToObj(const CVideoChannelManager& in, VideoChannelMgrAdaptor* out) {
    if (out == nullptr)
        return false;
    auto* manager = new CVideoChannelManager();
    manager->SetCurVirtualDev(in.GetCurVirtualDev());
    for (const auto& [id, channel] : in.GetChannelMap())
        manager->GetChannelMap().emplace(id, channel);
    out->setVideoChannelManager(manager);
    return true;
}

bool ConvertObjToVideoChannelManager(const VideoChannelMgrAdaptor* in, CVideoChannelManager& out) {
    if (in == nullptr)
        return false;
    const CVideoChannelManager* manager = in->videoChannelManager();
    if (manager == nullptr || manager == &out)
        return true;
    out.SetCurVirtualDev(manager->GetCurVirtualDev());
    out.GetChannelMap() = manager->GetChannelMap();
    return true;
}

bool ConvertVideoChannelToObj(const VideoChannel& in, VideoChannelObj* out) {
    if (out == nullptr)
        return false;
    out->nCapDevIndex = in.nCapDevIndex;
    out->nOperation = in.nOperation;
    out->bID = in.bID;
    out->bState = in.bState;
    out->bHasVideo = in.bHasVideo;
    out->bRecvVideo = in.bRecvVideo;
    ConvertStdStringToNSString(in.strName, &out->strName);
    return true;
}

bool ConvertObjToVideoChannel(const VideoChannelObj* in, VideoChannel& out) {
    if (in == nullptr)
        return false;
    out.nCapDevIndex = in->nCapDevIndex;
    out.nOperation = in->nOperation;
    out.bID = in->bID;
    out.bState = in->bState;
    out.bHasVideo = in->bHasVideo;
    out.bRecvVideo = in->bRecvVideo;
    out.strName = in->strName;
    return true;
}

bool ConvertVideoChannelMapToDictionary(const CVideoChannelManager::ChannelMap& in, VideoChannelObjMap* out) {
    if (out == nullptr)
        return false;
    for (const auto& [id, channel] : in) {
        auto record = std::make_shared<VideoChannelObj>();
        ConvertVideoChannelToObj(channel, record.get());
        (*out)[static_cast<int64_t>(static_cast<int32_t>(id))] = std::move(record);
    }
    return true;
}

bool ConvertDictionaryToVideoChannelMap(const VideoChannelObjMap* in, CVideoChannelManager::ChannelMap& out) {
    if (in == nullptr)
        return false;
    out.clear();
    for (const auto& [key, record] : *in) {
        if (record == nullptr)
            continue;
        VideoChannel channel;
        ConvertObjToVideoChannel(record.get(), channel);
        out.emplace(static_cast<uint32_t>(key), std::move(channel));
    }
    return true;
}

bool ConvertObjToGroupRoomInfo(const GroupRoomInfoObj* in, GroupRoomInfo& out) {
    if (in == nullptr)
        return false;
    out.dwRoomID = static_cast<uint32_t>(in->dwRoomID);
    out.dwCreator = static_cast<uint32_t>(in->dwCreator);
    out.dwLocalTime = static_cast<uint32_t>(in->dwLocalTime);
    out.dwDuration = static_cast<uint32_t>(in->dwDuration);
    out.dwMaxUserCount = static_cast<uint32_t>(in->dwMaxUserCount);
    out.bEnableJoin = in->bEnableJoin;
    out.bEnableLeave = in->bEnableLeave;
    out.strTheme = in->strTheme;
    out.strRoomSrvNodeID = in->strRoomSrvNodeID;
    out.strSrvAddr = in->strSrvAddr;
    out.strToken = in->strToken;
    if (in->mapUser != nullptr) {
        for (const auto& [key, member] : *in->mapUser) {
            GroupRoomUser user;
            if (!ConvertObjToGroupRoomUser(member.get(), user))
                continue;
            out.mapUser.emplace(static_cast<uint32_t>(key), user);  // an existing member stays
        }
    }
    return true;
}

bool ConvertObjToGroupRoomUser(const GroupRoomUserObj* in, GroupRoomUser& out) {
    if (in == nullptr)
        return false;
    out.dwUserID = static_cast<uint32_t>(in->dwUserID);
    out.bUserRight = in->bUserRight;
    return true;
}

bool ConvertPrivateTalkToObj(uint32_t optUserID, uint32_t stateUserID, uint32_t dstUserID, uint8_t state,
                             PrivatetalkInfoObj* out) {
    if (out == nullptr)
        return false;
    out->dwOptUserID = optUserID;
    out->dwStateUserID = stateUserID;
    out->dwDstUserID = dstUserID;
    out->bPrivateTalkState = state;
    return true;
}

// ---- Window layout -----------------------------------------------------------------------

bool ConvertWndStateToObj(const MeetingWndState& in, RoomWndStateObj* out) {
    if (out == nullptr)
        return false;
    out->screenID = in.screenID;
    out->layoutMode = in.layoutMode;
    if (out->fullArea == nullptr)
        out->fullArea = std::make_shared<FullAreaObj>();
    if (out->tabArea == nullptr)
        out->tabArea = std::make_shared<AreaDataObj>();
    if (out->splitArea == nullptr)
        out->splitArea = std::make_shared<AreaDataObj>();
    if (out->fullDataBlock == nullptr)
        out->fullDataBlock = std::make_shared<DataBlockObj>();
    ConvertFullAreaToObj(in.fullArea, out->fullArea.get());
    ConvertAreaDataToObj(in.tabArea, out->tabArea.get());
    ConvertAreaDataToObj(in.splitArea, out->splitArea.get());
    ConvertDataBlockToObj(in.fullDataBlock, out->fullDataBlock.get());
    return true;
}

bool ConvertObjToWndState(const RoomWndStateObj* in, MeetingWndState& out) {
    if (in == nullptr)
        return false;
    out.screenID = in->screenID;
    out.layoutMode = in->layoutMode;
    ConvertObjToFullArea(in->fullArea.get(), out.fullArea);
    ConvertObjToAreaData(in->tabArea.get(), out.tabArea);
    ConvertObjToAreaData(in->splitArea.get(), out.splitArea);
    ConvertObjToDataBlock(in->fullDataBlock.get(), out.fullDataBlock);
    return true;
}

bool ConvertFullAreaToObj(const MeetingWndState::FullArea& in, FullAreaObj* out) {
    if (out == nullptr)
        return false;
    out->style = in.style;
    out->userData = in.userData;
    out->idSet.assign(in.idSet.begin(), in.idSet.end());
    return true;
}

bool ConvertObjToFullArea(const FullAreaObj* in, MeetingWndState::FullArea& out) {
    if (in == nullptr)
        return false;
    out.style = in->style;
    out.userData = in->userData;
    out.idSet.assign(in->idSet.begin(), in->idSet.end());
    return true;
}

bool ConvertAreaDataToObj(const MeetingWndState::AreaData& in, AreaDataObj* out) {
    if (out == nullptr)
        return false;
    out->AreaDataid = in.AreaDataid;
    out->screenID = in.screenID;
    out->style = in.style;
    out->userData = in.userData;
    std::vector<std::shared_ptr<DataBlockObj>> blocks;
    for (const MeetingWndState::DataBlock& block : in.dataBlockList) {
        auto record = std::make_shared<DataBlockObj>();
        ConvertDataBlockToObj(block, record.get());
        blocks.push_back(std::move(record));
    }
    out->dataBlockList = std::move(blocks);
    return true;
}

bool ConvertObjToAreaData(const AreaDataObj* in, MeetingWndState::AreaData& out) {
    if (in == nullptr)
        return false;
    out.AreaDataid = in->AreaDataid;
    out.screenID = in->screenID;
    out.style = in->style;
    out.userData = in->userData;
    std::list<MeetingWndState::DataBlock> blocks;
    for (const auto& record : in->dataBlockList) {
        MeetingWndState::DataBlock block;
        if (ConvertObjToDataBlock(record.get(), block))
            blocks.push_back(block);
    }
    out.dataBlockList = std::move(blocks);
    return true;
}

bool ConvertDataBlockToObj(const MeetingWndState::DataBlock& in, DataBlockObj* out) {
    if (out == nullptr)
        return false;
    out->pos = in.pos;
    out->dataType = in.dataType;
    out->dataID = in.dataID;
    out->userData = in.userData;
    return true;
}

bool ConvertObjToDataBlock(const DataBlockObj* in, MeetingWndState::DataBlock& out) {
    if (in == nullptr)
        return false;
    out.pos = in->pos;
    out.dataType = in->dataType;
    out.dataID = static_cast<uint32_t>(in->dataID);
    out.userData = in->userData;
    return true;
}

// ---- In-meeting data ---------------------------------------------------------------------

bool ConvertChatMsgInfoToObj(const ChatMsgInfo& in, ChatMsgInfoObj* out) {
    if (out == nullptr)
        return true;
    out->msg_number = in.msg_number;
    out->color = in.color;
    out->need_check = in.need_check != 0;
    // The core keeps user ids in signed fields; they are unsigned 32-bit ids, so they are
    // zero-extended like every other user id of the records.
    out->src_user_id = static_cast<uint32_t>(in.src_user_id);
    out->dst_user_id = static_cast<uint32_t>(in.dst_user_id);
    ConvertStdStringToNSString(in.msg, &out->msg);
    if (out->src_real_user == nullptr)
        out->src_real_user = std::make_shared<ChatProxyUserObj>();
    if (out->dst_real_user == nullptr)
        out->dst_real_user = std::make_shared<ChatProxyUserObj>();
    ConvertChatProxyUserToObj(in.src_real_user, out->src_real_user.get());
    ConvertChatProxyUserToObj(in.dst_real_user, out->dst_real_user.get());
    return true;
}

bool ConvertChatProxyUserToObj(const ChatProxyUser& in, ChatProxyUserObj* out) {
    if (out == nullptr)
        return true;
    out->user_type = static_cast<uint32_t>(in.user_type);
    out->user_id = static_cast<uint32_t>(in.user_id);  // an unsigned id, as above
    ConvertStdStringToNSString(in.display_name, &out->display_name);
    return true;
}

bool ConvertVideoParamToObj(const VideoParam& in, VideoParamObj* out) {
    if (out == nullptr)
        return false;
    out->nEncoderID = in.nEncoderID;
    out->nEncoderMode = in.nEncoderMode;
    out->nFrameRate = in.nFrameRate;
    out->nVBRQuality = in.nVBRQuality;
    out->nBitrate = in.nBitrate;
    out->nKeyFrameInterval = in.nKeyFrameInterval;
    out->nCapDevIndex = in.nCapDevIndex;
    out->nWidth = in.nWidth;
    out->nHeigth = in.nHeigth;
    out->nVideoInput = in.nVideoInput;
    out->nVideoStandand = in.nVideoStandand;
    out->bAutoAdjust = in.bAutoAdjust != 0;
    out->bDenoise = in.bDenoise != 0;
    out->bShowSysTime = in.bShowSysTime != 0;
    out->bShowUserName = in.bShowUserName != 0;
    out->bVSlip = in.bVSlip != 0;
    out->nVideoCsp = in.nVideoCsp;
    out->rotationAngle = in.rotationAngle;
    out->videoModel = in.videoModel;
    return true;
}

bool ConvertObjToVideoParam(const VideoParamObj* in, VideoParam& out) {
    if (in == nullptr)
        return false;
    out.nEncoderID = in->nEncoderID;
    out.nEncoderMode = in->nEncoderMode;
    out.nFrameRate = in->nFrameRate;
    out.nVBRQuality = in->nVBRQuality;
    out.nBitrate = in->nBitrate;
    out.nKeyFrameInterval = in->nKeyFrameInterval;
    out.nCapDevIndex = in->nCapDevIndex;
    out.nWidth = in->nWidth;
    out.nHeigth = in->nHeigth;
    out.nVideoInput = in->nVideoInput;
    out.nVideoStandand = in->nVideoStandand;
    out.bAutoAdjust = AsFlag(in->bAutoAdjust);
    out.bDenoise = AsFlag(in->bDenoise);
    out.bShowSysTime = AsFlag(in->bShowSysTime);
    out.bShowUserName = AsFlag(in->bShowUserName);
    out.bVSlip = AsFlag(in->bVSlip);
    out.bHFlip = AsFlag(in->bHFlip);
    out.nBeautyLevel = in->nBeautyLevel;
    out.nVideoCsp = in->nVideoCsp;
    out.rotationAngle = in->rotationAngle;
    out.videoModel = in->videoModel;
    return true;
}

bool ConvertAudioParamToObj(const AudioParam& in, AudioParamObj* out) {
    if (out == nullptr)
        return false;
    out->nCapDevIndex = in.nCapDevIndex;
    out->nPlayDevIndex = in.nPlayDevIndex;
    out->nCapInput = in.nCapInput;
    out->nCapVolume = in.nCapVolume;
    out->nPlayVolume = in.nPlayVolume;
    out->bCapVolumeAutoAdjust = in.bCapVolumeAutoAdjust != 0;
    out->nEncoderID = in.nEncoderID;
    out->nAEC = in.nAEC;
    out->nANS = in.nANS;
    out->nFEC = in.nFEC;
    out->nAGC = in.nAGC;
    out->nVAD = in.nVAD;
    out->bAutoAdjust = in.bAutoAdjust != 0;
    out->bAudioEngine = in.bAudioEngine;
    ConvertStdStringToNSString(in.strLastCapDevName, &out->strLastCapDevName);
    ConvertStdStringToNSString(in.strLastPlayDevName, &out->strLastPlayDevName);
    return true;
}

bool ConvertObjToAudioParam(const AudioParamObj* in, AudioParam& out) {
    if (in == nullptr)
        return false;
    out.nCapDevIndex = in->nCapDevIndex;
    out.nPlayDevIndex = in->nPlayDevIndex;
    out.nCapInput = in->nCapInput;
    out.nCapVolume = in->nCapVolume;
    out.nPlayVolume = in->nPlayVolume;
    out.bCapVolumeAutoAdjust = AsFlag(in->bCapVolumeAutoAdjust);
    out.nEncoderID = in->nEncoderID;
    out.nAEC = in->nAEC;
    out.nANS = in->nANS;
    out.nFEC = in->nFEC;
    out.nAGC = in->nAGC;
    out.nVAD = in->nVAD;
    out.bAutoAdjust = AsFlag(in->bAutoAdjust);
    out.bAudioEngine = in->bAudioEngine;
    out.strLastCapDevName = in->strLastCapDevName;
    out.strLastPlayDevName = in->strLastPlayDevName;
    return true;
}

bool ConvertObjToCameraParam(const CameraParamObj* in, CameraParam& out) {
    if (in == nullptr)
        return false;
    out.nDevIndex = in->nDevIndex;
    out.nCameraType = in->nCameraType;
    out.nControlPort = in->nControlPort;
    out.nBaudRate = in->nBaudRate;
    out.nAddrCode = in->nAddrCode;
    return true;
}

bool ConvertOperateRightsDataToObj(const OperateRightsData& in, OperateRightsDataObj* out) {
    if (out == nullptr)
        return false;
    out->operate = in.operate;
    out->rights = in.rights;
    out->user = static_cast<int32_t>(in.user);
    out->rights_index = in.rights_index;
    return true;
}

bool ConvertObjToOperateRightsData(const OperateRightsDataObj* in, OperateRightsData& out) {
    if (in == nullptr)
        return false;
    out.operate = in->operate;
    out.rights = in->rights;
    out.user = static_cast<uint32_t>(in->user);
    out.rights_index = in->rights_index;
    return true;
}

bool ConvertVideoPollingStateToObj(const VideoPollingState& in, VideoPollingStateObj* out) {
    if (out == nullptr)
        return true;
    out->stateID = static_cast<uint32_t>(in.stateID);
    if (in.operate == 1 || in.operate == 2)
        out->operate = in.operate;
    out->screen = in.screen;
    out->position = in.position;
    out->interval = in.interval;
    out->current_user = in.current_user;
    out->next_user = in.next_user;
    return true;
}

bool ConvertFileListItemToObj(const WFILELISTITEM& in, FileListItemObj* out) {
    if (out == nullptr)
        return false;
    ConvertGuidToNSString(in.guidFile, &out->guidFile);
    ConvertGuidToNSString(in.guidParent, &out->guidParent);
    ConvertWStringToNSString(WideFieldText(in.strFileDisplayName, std::size(in.strFileDisplayName)),
                             &out->strFileDisplayName);
    ConvertWStringToNSString(WideFieldText(in.strFileName, std::size(in.strFileName)), &out->strFileName);
    ConvertWStringToNSString(WideFieldText(in.strFileExName, std::size(in.strFileExName)), &out->strFileExName);
    ConvertWStringToNSString(WideFieldText(in.strFileUrl, std::size(in.strFileUrl)), &out->strFileUrl);
    ConvertStdStringToNSString(NarrowFieldText(in.strFileServerAddrLink, std::size(in.strFileServerAddrLink)),
                               &out->strFileServerAddrLink);
    out->dwFileSize = in.dwFileSize;
    out->dwCheckCode = in.dwCheckCode;
    out->dwCreatorID = in.dwCreatorID;
    out->wFileType = in.wFileType;
    out->wFileWidth = in.wFileWidth;
    out->wFileHeight = in.wFileHeight;
    out->wSubFileCount = in.wSubFileCount;
    out->wFileServerAppID = in.wFileServerAppID;
    return true;
}

bool ConvertObjToFileListItem(const FileListItemObj* in, WFILELISTITEM& out) {
    if (in == nullptr)
        return false;
    ConvertNSStringToGuid(&in->guidFile, out.guidFile);
    ConvertNSStringToGuid(&in->guidParent, out.guidParent);
    CopyToWideField(in->strFileDisplayName, out.strFileDisplayName, 260);
    CopyToWideField(in->strFileName, out.strFileName, 260);
    CopyToWideField(in->strFileExName, out.strFileExName, std::size(out.strFileExName) - 1);
    CopyToWideField(in->strFileUrl, out.strFileUrl, 256);
    CopyToFixedField(in->strFileServerAddrLink, out.strFileServerAddrLink, std::size(out.strFileServerAddrLink) - 1);
    out.dwFileSize = static_cast<uint32_t>(in->dwFileSize);
    out.dwCheckCode = static_cast<uint32_t>(in->dwCheckCode);
    out.dwCreatorID = static_cast<uint32_t>(in->dwCreatorID);
    out.wFileType = in->wFileType;
    out.wFileWidth = in->wFileWidth;
    out.wFileHeight = in->wFileHeight;
    out.wSubFileCount = in->wSubFileCount;
    out.wFileServerAppID = in->wFileServerAppID;
    return true;
}

bool ConvertCallUserInfoToObj(const CallUserInfo& in, CallUserInfoObj* out) {
    if (out == nullptr)
        return true;
    out->dwID = in.dwID;
    out->dwUserID = in.dwUserID;
    out->dwAccountID = in.dwAccountID;
    out->dwVirtualUserID = in.dwVirtualUserID;
    ConvertStdStringToNSString(in.strNickName, &out->strNickName);
    ConvertStdStringToNSString(in.strPhoneNumber, &out->strPhoneNumber);
    ConvertStdStringToNSString(in.strCallTime, &out->strCallTime);
    out->callStatus = static_cast<uint32_t>(in.callStatus);
    out->bOp = in.bOp != 0;
    out->bSex = in.bSex != 0;
    out->bVirtualUser = in.bVirtualUser != 0;
    return true;
}

bool ConvertCaptionParamToObj(const CaptionParam& in, CaptionParamObj* out) {
    if (out == nullptr)
        return false;
    ConvertStdStringToNSString(in.strContent, &out->strContent);
    out->dwColor = in.dwColor;
    out->nSize = in.nSize;
    out->nShowType = in.nShowType;
    return true;
}

bool ConvertObjToCaptionParam(const CaptionParamObj* in, CaptionParam& out) {
    if (in == nullptr)
        return false;
    out.strContent = in->strContent;
    out.dwColor = static_cast<uint32_t>(in->dwColor);
    out.nSize = in->nSize;
    out.nShowType = in->nShowType;
    return true;
}

// ---- Configuration -----------------------------------------------------------------------

bool ConvertRoomConfigToObj(const RoomConfig& in, RoomConfigObj* out) {
    if (out == nullptr)
        return false;
    out->bEnableWB = in.bEnableWB;
    out->bEnableApp = in.bEnableApp;
    out->bEnableMedia = in.bEnableMedia;
    out->bEnableChat = in.bEnableChat;
    out->bEnableFile = in.bEnableFile;
    out->bEnableVote = in.bEnableVote != 0;
    out->bEnableAudio = in.bEnableAudio;
    out->bEnableVideo = in.bEnableVideo;
    out->bEnableMultiVideo = in.bEnableMultiVideo;
    out->bEnableDualDisp = in.bEnableDualDisp;
    out->bEnableAVMix = in.bEnableAVMix;
    out->bWndMode = in.bWndMode;
    out->dwAudioBrdCount = in.dwAudioBrdCount;
    out->dwVideoBrdCount = in.dwVideoBrdCount;
    out->dwVideoRcvCountChair = in.dwVideoRcvCountChair;
    out->dwVideoRcvCountAttender = in.dwVideoRcvCountAttender;
    out->dwVideoWidth = in.dwVideoWidth;
    out->dwVideoHeight = in.dwVideoHeight;
    out->dwVideoBitrate = in.dwVideoBitrate;
    out->dwVideoFrameRate = in.dwVideoFrameRate;
    out->dwMediaBitrate = in.dwMediaBitrate;
    return true;
}

bool ConvertObjToRoomConfig(const RoomConfigObj* in, RoomConfig& out) {
    if (in == nullptr)
        return false;
    out.bEnableWB = in->bEnableWB;
    out.bEnableApp = in->bEnableApp;
    out.bEnableMedia = in->bEnableMedia;
    out.bEnableChat = in->bEnableChat;
    out.bEnableFile = in->bEnableFile;
    out.bEnableVote = AsFlag(in->bEnableVote);
    out.bEnableAudio = in->bEnableAudio;
    out.bEnableVideo = in->bEnableVideo;
    out.bEnableMultiVideo = in->bEnableMultiVideo;
    out.bEnableDualDisp = in->bEnableDualDisp;
    out.bEnableAVMix = in->bEnableAVMix;
    out.bWndMode = in->bWndMode;
    out.dwAudioBrdCount = static_cast<uint32_t>(in->dwAudioBrdCount);
    out.dwVideoBrdCount = static_cast<uint32_t>(in->dwVideoBrdCount);
    out.dwVideoRcvCountChair = static_cast<uint32_t>(in->dwVideoRcvCountChair);
    out.dwVideoRcvCountAttender = static_cast<uint32_t>(in->dwVideoRcvCountAttender);
    out.dwVideoWidth = static_cast<uint32_t>(in->dwVideoWidth);
    out.dwVideoHeight = static_cast<uint32_t>(in->dwVideoHeight);
    out.dwVideoBitrate = static_cast<uint32_t>(in->dwVideoBitrate);
    out.dwVideoFrameRate = static_cast<uint32_t>(in->dwVideoFrameRate);
    out.dwMediaBitrate = static_cast<uint32_t>(in->dwMediaBitrate);
    return true;
}

bool ConvertClientConfigToObj(const ClientConfig& in, ClientConfigObj* out) {
    if (out == nullptr)
        return false;
    ConvertStdStringToNSString(in.strClientVersion, &out->strClientVersion);
    ConvertStdStringToNSString(in.strGroupName, &out->strGroupName);
    ConvertStdStringToNSString(in.strProductName, &out->strProductName);
    ConvertStdStringToNSString(in.strProductID, &out->strProductID);
    out->wFrontSrvAppID = in.wFrontSrvAppID;
    out->wRoomAppID = in.wRoomAppID;
    out->Series = in.Series;
    out->ClientType = in.ClientType;
    out->TerminalType = in.TerminalType;
    if (out->ClientCapa == nullptr)
        out->ClientCapa = std::make_shared<ClientCapabilityObj>();
    out->ClientCapa->nDownloadBitrate = in.ClientCapa.nDownloadBitrate;
    out->ClientCapa->nClientMode = in.ClientCapa.nClientMode;
    out->bUseVirtualChannel = in.bUseVirtualChannel;
    out->bSupportScreenDevice = in.bSupportScreenDevice;
    out->bShowUserListTree = in.bShowUserListTree;
    out->bOverlayNameOnLocal = in.bOverlayNameOnLocal;
    out->bOverlayNameOnRemote = in.bOverlayNameOnRemote;
    out->nInitWndMode = in.nInitWndMode;
    out->nInitWndVideoRelayID = in.nInitWndVideoRelayID;
    out->nInitWndDataActive = in.nInitWndDataActive;
    out->nMaxVideoSplitCount = in.nMaxVideoSplitCount;
    out->bDataFullMode = in.bDataFullMode;
    out->edition = in.edition;
    ConvertStdStringToNSString(in.strAdConfigLink, &out->strAdConfigLink);
    ConvertStringListToArray(in.lsDefServer, &out->lsDefServer);
    for (const auto& [name, value] : in.mapAppCustomParam) {
        std::string text;
        ConvertStdStringToNSString(value, &text);
        out->mapAppCustomParam[name] = std::move(text);
    }
    if (out->config == nullptr)
        out->config = std::make_shared<RoomConfigObj>();
    ConvertRoomConfigToObj(in.config, out->config.get());
    return true;
}

bool ConvertObjToClientConfig(const ClientConfigObj* in, ClientConfig& out) {
    if (in == nullptr)
        return false;
    out.strClientVersion = in->strClientVersion;
    out.strGroupName = in->strGroupName;
    out.strProductName = in->strProductName;
    out.strProductID = in->strProductID;
    out.wFrontSrvAppID = in->wFrontSrvAppID;
    out.wRoomAppID = in->wRoomAppID;
    out.Series = in->Series;
    out.ClientType = in->ClientType;
    out.TerminalType = in->TerminalType;
    if (in->ClientCapa != nullptr) {
        out.ClientCapa.nDownloadBitrate = in->ClientCapa->nDownloadBitrate;
        out.ClientCapa.nClientMode = in->ClientCapa->nClientMode;
    }
    out.bUseVirtualChannel = in->bUseVirtualChannel;
    out.bSupportScreenDevice = in->bSupportScreenDevice;
    out.bShowUserListTree = in->bShowUserListTree;
    out.bOverlayNameOnLocal = in->bOverlayNameOnLocal;
    out.bOverlayNameOnRemote = in->bOverlayNameOnRemote;
    out.nInitWndMode = in->nInitWndMode;
    out.nInitWndVideoRelayID = in->nInitWndVideoRelayID;
    out.nInitWndDataActive = in->nInitWndDataActive;
    out.nMaxVideoSplitCount = in->nMaxVideoSplitCount;
    out.bDataFullMode = in->bDataFullMode;
    out.edition = in->edition;
    out.strAdConfigLink = in->strAdConfigLink;
    ConvertArrayToStringList(&in->lsDefServer, out.lsDefServer);
    for (const auto& [name, value] : in->mapAppCustomParam)
        out.mapAppCustomParam.emplace(name, value);  // the core's value of that name stays
    ConvertObjToRoomConfig(in->config.get(), out.config);
    return true;
}

bool ConvertNetworkParamToObj(const NetworkParam& in, NetworkParamObj* out) {
    if (out == nullptr)
        return false;
    out->bSetServerPort = in.bSetServerPort != 0;
    out->dwServerPort = in.dwServerPort;
    out->bUserProxy = in.bUserProxy != 0;
    out->bEnableQos = in.bEnableQos != 0;
    out->bPreferLoginIP = in.bPreferLoginIP != 0;
    out->bReuseUdpPort = in.bReuseUdpPort != 0;
    out->dwMTU = in.dwMTU;
    ConvertStdStringToNSString(in.strProxyAddr, &out->strProxyAddr);
    if (out->Proxy == nullptr)
        out->Proxy = std::make_shared<ProxyParamObj>();
    out->Proxy->nType = in.Proxy.nType;
    out->Proxy->nPort = in.Proxy.nPort;
    ConvertStdStringToNSString(NarrowFieldText(in.Proxy.szHost, sizeof in.Proxy.szHost), &out->Proxy->szHost);
    ConvertStdStringToNSString(NarrowFieldText(in.Proxy.szUser, sizeof in.Proxy.szUser), &out->Proxy->szUser);
    ConvertStdStringToNSString(NarrowFieldText(in.Proxy.szPassword, sizeof in.Proxy.szPassword),
                               &out->Proxy->szPassword);
    return true;
}

bool ConvertObjToNetworkParam(const NetworkParamObj* in, NetworkParam& out) {
    if (in == nullptr)
        return false;
    out.bSetServerPort = AsFlag(in->bSetServerPort);
    out.dwServerPort = static_cast<uint32_t>(in->dwServerPort);
    out.bUserProxy = AsFlag(in->bUserProxy);
    out.bEnableQos = AsFlag(in->bEnableQos);
    out.bPreferLoginIP = AsFlag(in->bPreferLoginIP);
    out.bReuseUdpPort = AsFlag(in->bReuseUdpPort);
    out.dwMTU = static_cast<uint32_t>(in->dwMTU);
    out.strProxyAddr = in->strProxyAddr;
    if (in->Proxy == nullptr) {
        out.Proxy.nType = 0;
        out.Proxy.nPort = 0;
        return true;
    }
    out.Proxy.nType = in->Proxy->nType;
    out.Proxy.nPort = in->Proxy->nPort;
    CopyToFixedField(in->Proxy->szHost, out.Proxy.szHost, sizeof out.Proxy.szHost - 1);
    CopyToFixedField(in->Proxy->szUser, out.Proxy.szUser, sizeof out.Proxy.szUser - 1);
    CopyToFixedField(in->Proxy->szPassword, out.Proxy.szPassword, sizeof out.Proxy.szPassword - 1);
    return true;
}

bool ConvertLoginParamToObj(const LoginParam& in, LoginParamObj* out) {
    if (out == nullptr)
        return false;
    out->bSetServerAddr = in.bSetServerAddr != 0;
    ConvertStringListToArray(in.lsServerAddr, &out->lsServerAddr);
    ConvertStdStringToNSString(in.strLastServerAddr, &out->strLastServerAddr);
    ConvertStringListToArray(in.lsUserName, &out->lsUserName);
    ConvertStdStringToNSString(in.strLastUserName, &out->strLastUserName);
    ConvertStringListToArray(in.lsNickName, &out->lsNickName);
    ConvertStdStringToNSString(in.strLastNickName, &out->strLastNickName);
    out->dwMeetingModel = in.dwMeetingModel;
    out->bExitNormalOnMeetingRoom = in.bExitNormalOnMeetingRoom != 0;
    out->bMainSpeakerWhenException = in.bMainSpeakerWhenException != 0;
    ConvertStdStringToNSString(in.strLastLoginRoomName, &out->strLastLoginRoomName);
    ConvertStdStringToNSString(in.strUserPassword, &out->strUserPassword);
    ConvertStdStringToNSString(in.strRoomPassword, &out->strRoomPassword);
    out->bLoginWithUnRegister = in.bLoginWithUnRegister != 0;
    out->bSaveUserPassword = in.bSaveUserPassword != 0;
    out->nUserLoginType = in.nUserLoginType;
    out->nJoinType = in.nJoinType;
    ConvertStdStringToNSString(in.strLoginAddrLink, &out->strLoginAddrLink);
    out->dwLoginRoomID = in.dwLoginRoomID;
    out->bAutoLogin = in.bAutoLogin != 0;
    out->bRunFromCmdLine = in.bRunFromCmdLine != 0;
    ConvertStdStringToNSString(in.strRunSeq, &out->strRunSeq);
    ConvertStdStringToNSString(in.token, &out->token);
    return true;
}

bool ConvertObjToLoginParam(const LoginParamObj* in, LoginParam& out) {
    if (in == nullptr)
        return false;
    out.bSetServerAddr = AsFlag(in->bSetServerAddr);
    ConvertArrayToStringList(&in->lsServerAddr, out.lsServerAddr);
    ConvertNSStringToStdString(&in->strLastServerAddr, out.strLastServerAddr);
    ConvertArrayToStringList(&in->lsUserName, out.lsUserName);
    ConvertNSStringToStdString(&in->strLastUserName, out.strLastUserName);
    ConvertArrayToStringList(&in->lsNickName, out.lsNickName);
    ConvertNSStringToStdString(&in->strLastNickName, out.strLastNickName);
    out.dwMeetingModel = static_cast<uint32_t>(in->dwMeetingModel);
    out.bExitNormalOnMeetingRoom = AsFlag(in->bExitNormalOnMeetingRoom);
    out.bMainSpeakerWhenException = AsFlag(in->bMainSpeakerWhenException);
    ConvertNSStringToStdString(&in->strLastLoginRoomName, out.strLastLoginRoomName);
    ConvertNSStringToStdString(&in->strUserPassword, out.strUserPassword);
    ConvertNSStringToStdString(&in->strRoomPassword, out.strRoomPassword);
    out.bLoginWithUnRegister = AsFlag(in->bLoginWithUnRegister);
    out.bSaveUserPassword = AsFlag(in->bSaveUserPassword);
    out.nUserLoginType = in->nUserLoginType;
    out.nJoinType = in->nJoinType;
    ConvertNSStringToStdString(&in->strLoginAddrLink, out.strLoginAddrLink);
    out.dwLoginRoomID = static_cast<uint32_t>(in->dwLoginRoomID);
    out.bAutoLogin = AsFlag(in->bAutoLogin);
    out.bRunFromCmdLine = AsFlag(in->bRunFromCmdLine);
    ConvertNSStringToStdString(&in->strRunSeq, out.strRunSeq);
    out.token = in->token;
    return true;
}

bool ConvertObjToCondition(const FeatureConfigCondition* in, Condition& out) {
    constexpr size_t kSize = 1024;
    auto fill = [](const std::optional<std::string>* text) {
        char* buffer = new char[kSize]();
        if (text != nullptr && text->has_value())
            CopyToFixedField(**text, buffer, kSize - 1);
        return buffer;
    };
    out.property = fill(in != nullptr ? &in->property : nullptr);
    out.value = fill(in != nullptr ? &in->value : nullptr);
    return true;
}

// ---- Presence ----------------------------------------------------------------------------

bool ConvertObjToPaasLoginParam(const PaasLoginParamObj* in, onlinemanager::LoginParam& out) {
    if (in == nullptr)
        return false;
    out.userId = in->userId;
    out.companyId = in->companyId;
    out.bRegisterUser = in->bRegisterUser;
    out.terminalType = static_cast<zbmeeting::TerminalType>(in->terminalType);
    out.mutexTerminal = in->mutexTerminal;
    out.deviceId = in->deviceId;
    out.appId = in->appId;
    out.token = in->token;
    out.serverAddrLink = in->serverAddrLink;
    return true;
}

bool ConvertUserTerminalInfoToObj(const onlinemanager::UserTerminalInfo& in, UserTerminalInfoObj* out) {
    if (out == nullptr)
        return false;
    ConvertStdStringToNSString(in.mutexTerminal, &out->mutexTerminal);
    ConvertStdStringToNSString(in.customInfo, &out->customInfo);
    out->status = in.status;
    out->terminalType = in.terminalType;
    return true;
}

bool ConvertUserOnlineInfoToObj(const onlinemanager::UserOnlineInfo& in, UserOnlineInfoObj* out) {
    if (out == nullptr)
        return false;
    out->userId = static_cast<int32_t>(in.userId);
    out->status = in.status;
    out->terminalHash = in.terminalHash;
    for (const onlinemanager::UserTerminalInfo& terminal : in.terminalInfos) {
        auto record = std::make_shared<UserTerminalInfoObj>();
        ConvertUserTerminalInfoToObj(terminal, record.get());
        out->terminalInfos.push_back(std::move(record));
    }
    return true;
}

bool ConvertInviterToObj(const onlinemanager::InviteData::Inviter& in, InviterObj* out) {
    if (out == nullptr)
        return false;
    out->userId = static_cast<int32_t>(in.userId);
    ConvertStdStringToNSString(in.userName, &out->userName);
    ConvertStdStringToNSString(in.terminal, &out->terminal);
    return true;
}

bool ConvertObjToInviter(const InviterObj* in, onlinemanager::InviteData::Inviter& out) {
    if (in == nullptr)
        return false;
    out.userId = static_cast<uint32_t>(in->userId);
    out.userName = in->userName;
    out.terminal = in->terminal;
    return true;
}

bool ConvertInviteDataToObj(const onlinemanager::InviteData& in, InviteDataObj* out) {
    if (out == nullptr)
        return false;
    if (out->inviter == nullptr)
        out->inviter = std::make_shared<InviterObj>();
    ConvertInviterToObj(in.inviter, out->inviter.get());
    out->inviteCode = static_cast<int32_t>(in.inviteCode);
    out->roomCreateTime = static_cast<int32_t>(in.roomCreateTime);
    out->roomCompanyId = static_cast<int32_t>(in.roomCompanyId);
    out->proxyUserId = static_cast<int32_t>(in.proxyUserId);
    out->isForce = in.isForce ? 1 : 0;
    out->calloutType = in.calloutType;
    return true;
}

bool ConvertObjToInviteData(const InviteDataObj* in, onlinemanager::InviteData& out) {
    if (in == nullptr)
        return false;
    ConvertObjToInviter(in->inviter.get(), out.inviter);
    out.inviteCode = static_cast<uint32_t>(in->inviteCode);
    out.roomCreateTime = static_cast<uint32_t>(in->roomCreateTime);
    out.roomCompanyId = static_cast<uint32_t>(in->roomCompanyId);
    out.proxyUserId = static_cast<uint32_t>(in->proxyUserId);
    out.isForce = static_cast<uint8_t>(in->isForce) != 0;
    out.calloutType = static_cast<uint16_t>(in->calloutType);
    return true;
}
