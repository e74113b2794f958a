// Copies between the app's records and the native cores' structures: the conference core
// (meetingcore/records), the platform presence client (onlinemanager), the file service's file
// item and the calling core's call user. Every adaptor of the core bridge goes through these, so
// each record crosses the boundary in one way only. Free functions without state; they run on
// their caller's thread, and a record must not change on another thread meanwhile.
//
// Shape: a converter to a record takes the core structure and an existing record and
// overwrites, in place, only the fields it carries; one to the core takes the record and an
// existing structure. Neither creates its target (list and map conversions create the elements
// they add). Each answers false only when the record (target or source) is null, and then
// writes nothing; the few that always answer true say so.
//
// Value rules:
// - A record number wider than its core field is zero-extended on the way in and cut to the
//   core field's low bits on the way out. A core byte read into a bool is true when non-zero; a
//   record value written to a core field that is a flag becomes 1 or 0, to a byte it is copied.
// - Core texts are UTF-8 (wide texts: UTF-32). An empty core text, or one that is not valid
//   UTF-8, leaves the record's text as it was (ConvertStdStringToNSString).
// - Record texts written into fixed core fields keep a terminator and are cut at a character
//   boundary.
// - Some conversions append rather than replace, and callers rely on it: RoomInfoObj::lsService
//   and UserOnlineInfoObj::terminalInfos are appended to, as are the core's text and id lists
//   (ConvertArrayToStringList, ConvertArrayToIntVector) and a GUID's text
//   (ConvertGuidToNSString); record text lists are emptied first.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/records/CallUserRecords.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/FeatureConfigCondition.h"
#include "Classes/records/InMeetingRecords.h"
#include "Classes/records/OnlineUserRecords.h"
#include "Classes/records/PreferenceRecords.h"
#include "Classes/records/RoomRecords.h"
#include "Classes/records/VideoChannelMgrAdaptor.h"
#include "Classes/records/WndStateRecords.h"
#include "framecore/base/WTypes.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "meetingcore/records/AVParamRecords.h"
#include "meetingcore/records/ClientConfig.h"
#include "meetingcore/records/ConfRecords.h"
#include "meetingcore/records/FileListItem.h"
#include "meetingcore/records/MeetingWndState.h"
#include "meetingcore/records/VideoChannel.h"
#include "onlinemanager/IUserOnline.h"
#include "onlinemanager/JsonSerialization.h"
#include "onlinemanager/PresenceRecords.h"
#include "platform/quartz/Color.h"

// ---- Texts -------------------------------------------------------------------------------

// Whole-text forms of WBASELIB::ConvertUtf8ToUnicode and ConvertUnicodeToUtf8 (up to an
// embedded zero, if any). False, with *out unchanged, for a null out, bytes that are not valid
// UTF-8, or a wide character without a UTF-8 form (a surrogate, above U+10FFFF). An empty input
// gives an empty output and true.
bool ConvertUtf8ToWString(const std::string& in, std::wstring* out);
bool ConvertWStringToUtf8(const std::wstring& in, std::string* out);

// A non-empty, valid UTF-8 core text replaces the record text; an empty or invalid one leaves it.
// True when the record text exists (non-null; for an optional, one that holds a text). A null C
// text reads as empty.
bool ConvertStdStringToNSString(const std::string& in, std::string* out);
bool ConvertStdStringToNSString(const char* in, std::string* out);
bool ConvertStdStringToNSString(const std::string& in, std::optional<std::string>* out);
// The record text replaces the core text. A missing record text (null, or an optional without
// a text) leaves the core text and gives false.
bool ConvertNSStringToStdString(const std::string* in, std::string& out);
bool ConvertNSStringToStdString(const std::optional<std::string>* in, std::string& out);
// A wide core text (up to its first zero, if any) read as UTF-32:
// a non-empty result replaces the record text and gives true; an empty one, or a text with a
// character that has no UTF-8 form, leaves it and gives false. Null in reads as empty.
bool ConvertWStringToNSString(const std::wstring& in, std::string* out);
bool ConvertWStringToNSString(const wchar_t* in, std::string* out);

// Empties the record list, then appends one text per core text, in order, each filled by
// ConvertStdStringToNSString (an empty or invalid core text gives an empty record text, still
// appended).
bool ConvertStringListToArray(const std::list<std::string>& in, std::vector<std::string>* out);
bool ConvertStringListToArray(const std::vector<std::string>& in, std::vector<std::string>* out);
// Appends the record texts, in order, to the core list; the core list is not emptied.
bool ConvertArrayToStringList(const std::vector<std::string>* in, std::list<std::string>& out);
bool ConvertArrayToStringList(const std::vector<std::string>* in, std::vector<std::string>& out);
// Empties the record list, then appends one number per id, in order.
bool ConvertUIntVectorToArray(const std::vector<uint32_t>& in, std::vector<uint64_t>* out);
// Appends each number's low 32 bits, in order, to the core vector; it is not emptied.
bool ConvertArrayToIntVector(const std::vector<int64_t>* in, std::vector<int32_t>& out);

// Red, green and blue, each clamped to 0..1 (NaN as 0) and times 255 truncated, as 0x00BBGGRR.
uint32_t ConvertUIColorToColorRef(const zmplatform::UIColor& color);

// Appends the GUID as eleven comma-separated lower-case hexadecimal fields
// ("0a1b2c3d,0004,0005,06,07,08,09,0a,0b,0c,0d"). Always true; a null text receives nothing.
bool ConvertGuidToNSString(const _GUID& guid, std::string* out);
// The inverse: fields 0 to 10 are read as hexadecimal (leading white space and 0x allowed,
// reading stops at the first other character, an empty field is 0) and cut to their part's
// width. A text of fewer than eleven fields, or none, gives the all-zero GUID. Always true.
bool ConvertNSStringToGuid(const std::string* in, _GUID& out);

// ---- Rooms and users ---------------------------------------------------------------------

// Empties the record list, then appends a new record per core room, in order.
bool ConvertRoomInfoListToArray(const std::list<RoomInfo>& in, std::vector<std::shared_ptr<RoomInfoObj>>* out);
// Empties the record list, then appends a new record per core user, in order.
bool ConvertRoomUserListToArray(const std::vector<RoomUserInfo>& in,
                                std::vector<std::shared_ptr<RoomUserInfoObj>>* out);

// The chat-check flag is true only for the core's byte 2. The core's room servers are appended
// to lsService (not emptied first).
bool ConvertRoomInfoToObj(const RoomInfo& in, RoomInfoObj* out);
// dwRealRoomID, bEnableChatCheck and bEnableMultiLanguage are not written; lsService is appended
// to the core's list (not emptied first).
bool ConvertObjToRoomInfo(const RoomInfoObj* in, RoomInfo& out);

// dwSourceID is never carried.
bool ConvertAudioChannelToObj(const AudioChannel& in, AudioChannelObj* out);
bool ConvertObjToAudioChannel(const AudioChannelObj* in, AudioChannel& out);

// Every field, the audio channel, and a new copy of the user's channel manager into vclMgr
// (which deletes the one it held).
bool ConvertRoomUserInfoToObj(const RoomUserInfo& in, RoomUserInfoObj* out);
// nDefVideoDevID is not written; bEnableChat, bEnableOnlineInvitation and bEnableWaterMark are
// written as 1 or 0; the channels come from vclMgr's manager (left as they are without one).
bool ConvertObjToRoomUserInfo(const RoomUserInfoObj* in, RoomUserInfo& out);

// Hands a new copy of manager (virtual device and every channel, both texts) to the adaptor.
bool ConvertVideoChannelManagerToObj(const CVideoChannelManager& in, VideoChannelMgrAdaptor* out);
// Sets the user's virtual device from the adaptor's manager and, unless it is the user's own,
// replaces the user's channels by a copy of its map. An adaptor without a manager leaves the
// user's channels as they are (and answers true).
bool ConvertObjToVideoChannelManager(const VideoChannelMgrAdaptor* in, CVideoChannelManager& out);

// The channel's second text is not carried.
bool ConvertVideoChannelToObj(const VideoChannel& in, VideoChannelObj* out);
bool ConvertObjToVideoChannel(const VideoChannelObj* in, VideoChannel& out);
// For each core channel in id order, a new record under its id, replacing one of that id; other
// entries stay.
bool ConvertVideoChannelMapToDictionary(const CVideoChannelManager::ChannelMap& in, VideoChannelObjMap* out);
// Empties the core map, then a new channel per record that is present, under its key cut to 32
// bits.
bool ConvertDictionaryToVideoChannelMap(const VideoChannelObjMap* in, CVideoChannelManager::ChannelMap& out);

// Members are inserted under their key cut to 32 bits unless the core room already has that id
// (the core's member stays); without mapUser no member is added.
bool ConvertObjToGroupRoomInfo(const GroupRoomInfoObj* in, GroupRoomInfo& out);
bool ConvertObjToGroupRoomUser(const GroupRoomUserObj* in, GroupRoomUser& out);

bool ConvertPrivateTalkToObj(uint32_t optUserID, uint32_t stateUserID, uint32_t dstUserID, uint8_t state,
                             PrivatetalkInfoObj* out);

// ---- Window layout -----------------------------------------------------------------------

// Into the record's existing parts (a part the record lacks is made).
bool ConvertWndStateToObj(const MeetingWndState& in, RoomWndStateObj* out);
bool ConvertObjToWndState(const RoomWndStateObj* in, MeetingWndState& out);
bool ConvertFullAreaToObj(const MeetingWndState::FullArea& in, FullAreaObj* out);
bool ConvertObjToFullArea(const FullAreaObj* in, MeetingWndState::FullArea& out);
bool ConvertAreaDataToObj(const MeetingWndState::AreaData& in, AreaDataObj* out);
bool ConvertObjToAreaData(const AreaDataObj* in, MeetingWndState::AreaData& out);
bool ConvertDataBlockToObj(const MeetingWndState::DataBlock& in, DataBlockObj* out);
bool ConvertObjToDataBlock(const DataBlockObj* in, MeetingWndState::DataBlock& out);

// ---- In-meeting data ---------------------------------------------------------------------

// Always true; a null record receives nothing. The relayed users go into the record's existing
// objects (made where the record lacks one). User ids and types are zero-extended (the core holds
// them in signed fields); the serial number keeps its sign (-1: none).
bool ConvertChatMsgInfoToObj(const ChatMsgInfo& in, ChatMsgInfoObj* out);
bool ConvertChatProxyUserToObj(const ChatProxyUser& in, ChatProxyUserObj* out);

// nBeautyLevel and bHFlip go to the core only.
bool ConvertVideoParamToObj(const VideoParam& in, VideoParamObj* out);
bool ConvertObjToVideoParam(const VideoParamObj* in, VideoParam& out);
bool ConvertAudioParamToObj(const AudioParam& in, AudioParamObj* out);
bool ConvertObjToAudioParam(const AudioParamObj* in, AudioParam& out);
bool ConvertObjToCameraParam(const CameraParamObj* in, CameraParam& out);

// The callback is not touched.
bool ConvertOperateRightsDataToObj(const OperateRightsData& in, OperateRightsDataObj* out);
bool ConvertObjToOperateRightsData(const OperateRightsDataObj* in, OperateRightsData& out);

// operate is set only for the core's operation 1 or 2; mediaID is not touched. Always true.
bool ConvertVideoPollingStateToObj(const VideoPollingState& in, VideoPollingStateObj* out);

// GUID texts are appended to the record's; wide texts are read up to their terminator. To the
// core the wide texts hold at most 260, 260, 15 and 256 characters and the address link at
// most 511 bytes, each with its terminator.
bool ConvertFileListItemToObj(const WFILELISTITEM& in, FileListItemObj* out);
bool ConvertObjToFileListItem(const FileListItemObj* in, WFILELISTITEM& out);

// bOnline is not touched. Always true.
bool ConvertCallUserInfoToObj(const CallUserInfo& in, CallUserInfoObj* out);

bool ConvertCaptionParamToObj(const CaptionParam& in, CaptionParamObj* out);
bool ConvertObjToCaptionParam(const CaptionParamObj* in, CaptionParam& out);

// ---- Configuration -----------------------------------------------------------------------

// bEnableWEB and bEnablePhoneInvite are never carried.
bool ConvertRoomConfigToObj(const RoomConfig& in, RoomConfigObj* out);
bool ConvertObjToRoomConfig(const RoomConfigObj* in, RoomConfig& out);
// edition goes both ways, so that a configuration read, changed and written back keeps the
// core's edition (a record made from nothing writes the standard edition 1). Custom parameters: to the record each core entry replaces
// one of its name (the record map is not emptied); to the core an entry is added only when the
// core has none of that name.
bool ConvertClientConfigToObj(const ClientConfig& in, ClientConfigObj* out);
bool ConvertObjToClientConfig(const ClientConfigObj* in, ClientConfig& out);
// The proxy (into the record's Proxy, made where it lacks one) and strProxyAddr go both ways.
// To the core without a Proxy: type and port 0, texts untouched. Proxy texts are cut to 31
// (host) and 63 bytes (user name, password).
bool ConvertNetworkParamToObj(const NetworkParam& in, NetworkParamObj* out);
bool ConvertObjToNetworkParam(const NetworkParamObj* in, NetworkParam& out);
bool ConvertLoginParamToObj(const LoginParam& in, LoginParamObj* out);
bool ConvertObjToLoginParam(const LoginParamObj* in, LoginParam& out);

// Each text becomes a new 1024-byte buffer (new char[]) holding at most 1023 bytes of it, cut at
// a character boundary, and a terminator; an absent text or a null record gives an empty buffer.
// The caller owns both buffers (delete[]). Always true.
bool ConvertObjToCondition(const FeatureConfigCondition* in, Condition& out);

// ---- Presence ----------------------------------------------------------------------------

bool ConvertObjToPaasLoginParam(const PaasLoginParamObj* in, onlinemanager::LoginParam& out);
bool ConvertUserTerminalInfoToObj(const onlinemanager::UserTerminalInfo& in, UserTerminalInfoObj* out);
// The core's terminals are appended to terminalInfos (not emptied first).
bool ConvertUserOnlineInfoToObj(const onlinemanager::UserOnlineInfo& in, UserOnlineInfoObj* out);
bool ConvertInviterToObj(const onlinemanager::InviteData::Inviter& in, InviterObj* out);
bool ConvertObjToInviter(const InviterObj* in, onlinemanager::InviteData::Inviter& out);
// The inviter goes into the record's existing InviterObj (made where it lacks one). To the core
// isForce keeps its low byte (as a flag: non-zero) and calloutType its low 16 bits.
bool ConvertInviteDataToObj(const onlinemanager::InviteData& in, InviteDataObj* out);
bool ConvertObjToInviteData(const InviteDataObj* in, onlinemanager::InviteData& out);
