// Room state (6610), the chair right (6611), chat checking (6629), operate rights (6630), role
// and user permissions (6631, 6632, 6635), video polling (6633), server recording (6637), the
// multiple-sharer switch (6638) and interpretation (6640, 6641).
#include <tinyxml.h>

#include <strings.h>

#include "meetingcore/protocol/ConfMsgReaderTable.h"
#include "meetingcore/protocol/ConfProtocolLog.h"

using namespace confmsg;

namespace {

enum : uint16_t {
    CMD_ROOM_STATE_CHANGED = 6610,
    CMD_CHAIR_RIGHT_REP = 6611,
    CMD_CHAT_CHECK_RESULT = 6629,
    CMD_OPERATE_RIGHTS_REP = 6630,
    CMD_ROLE_PERMISSION_INFO = 6631,
    CMD_ROLE_PERMISSION_SET = 6632,
    CMD_VIDEO_POLLING_STATE = 6633,
    CMD_USER_PERMISSION_SET = 6635,
    CMD_SERVER_RECORD_ERROR = 6637,
    CMD_MULTI_DATA_SHARER = 6638,
    CMD_RECEIVE_LANGUAGE_REP = 6640,
    CMD_TRANSLATE_INFO_REP = 6641,
};

ConfMsgResult ReadRoomStateChanged(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    LogElement("ConfMsgParser::ProcessMsg CONF_CMDID_CONFSTATECHANGED:%s.\n", cmd);
    const int srcUserID = IntOr(&cmd, "SrcUserID", 0);
    const int mode = IntOr(&cmd, "Mode", -1);
    const int lock = IntOr(&cmd, "Lock", -1);
    const int record = IntOr(&cmd, "EnableRecord", -1);
    const int chat = IntOr(&cmd, "EnableChat", -1);
    const int p2pChat = IntOr(&cmd, "EnableP2PChat", -1);
    const int pubChat = IntOr(&cmd, "EnablePubChat", -1);
    const int sendFile = IntOr(&cmd, "EnableSendFile", -1);
    const int saveWB = IntOr(&cmd, "EnableSaveWB", -1);
    const int keepVideo = IntOr(&cmd, "EnableKeepVideo", -1);
    const int voiceMotivation = IntOr(&cmd, "EnableVoiceMotivation", -1);
    const int chatCheck = IntOr(&cmd, "EnableChatMsgCheck", -1);
    const int h323Mode = IntOr(&cmd, "H323VideoMode", -1);
    const int h323Num = IntOr(&cmd, "H323VideoNum", -1);
    const int recordStatus = IntOr(&cmd, "ServerRecordStatus", -1);
    const int recordType = IntOr(&cmd, "ServerRecordType", -1);
    const int recordStart = IntOr(&cmd, "RecordStartTime", 0);

    if (mode != -1)
        callback.OnSetRoomMode(Low8(mode));
    if (lock != -1)
        callback.OnSetRoomLock(Low8(lock));
    if (record != -1)
        callback.OnSetRoomRecord(Low8(record));
    if (chat != -1)
        callback.OnRoomEnableChat(chat != 0);
    if (p2pChat != -1)
        callback.OnRoomEnableP2PChat(p2pChat != 0);
    if (pubChat != -1)
        callback.OnRoomEnablePubChat(pubChat != 0);
    if (sendFile != -1)
        callback.OnRoomEnableSendFile(sendFile != 0);
    if (saveWB != -1)
        callback.OnRoomEnableSaveWB(saveWB != 0);
    if (keepVideo != -1)
        callback.OnRoomReservePresenterVideo(keepVideo != 0);
    if (voiceMotivation != -1)
        callback.OnRoomEnableVoiceMotivation(voiceMotivation != 0);
    if (chatCheck != -1)
        callback.OnRoomEnableChatCheck(chatCheck != 0);
    if (h323Mode != -1 || h323Num != -1)
        callback.OnH323ModeNotify(h323Mode, h323Num);
    if (recordStatus != -1 && recordType != -1)
        callback.OnServerRecordNotify(U32(srcUserID), U32(recordStatus), U32(recordType), U32(recordStart));
    return CONFMSG_OK;
}

ConfMsgResult ReadChairRightRep(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    callback.OnReqChairRightRet(Low8(IntOr(&cmd, "ChairRight", -1)), IntOr(&cmd, "Result", -1));
    return CONFMSG_OK;
}

// The verdict on a checked chat message reaches its sender even when the checker is not named.
ConfMsgResult ReadChatCheckResult(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    callback.OnChatCheckeResult(U32(IntOr(&cmd, "SerialNumber", -1)), U32(IntOr(&cmd, "CheckUserID", -1)),
                                IntOr(&cmd, "CheckResult", -1) != 0);
    return CONFMSG_OK;
}

ConfMsgResult ReadOperateRightsRep(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    int result = 0;
    int user = 0;
    OperateRightsData data;
    if (!GetInt(&cmd, "Result", result) || !GetInt(&cmd, "Operation", data.operate) ||
        !GetInt(&cmd, "RightType", data.rights) || !GetInt(&cmd, "OccupiedUserID", user) ||
        !GetInt(&cmd, "RightIndex", data.rights_index))
        return CONFMSG_DROPPED;
    data.user = U32(user);
    callback.OnOperateRightsRep(result, data);
    callback.OnOperateRights(result, data);
    return CONFMSG_OK;
}

ConfMsgResult ReadRolePermissionInfo(ConfMsgParser& parser, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    const bool ends = cmd.FirstChildElement("RoleEnd") != nullptr;
    bool& discarded = parser.RoleBatchDiscarded();
    if (discarded) {
        // The rest of a batch that was too large: skipped up to its end.
        discarded = !ends;
        return CONFMSG_DROPPED;
    }
    RoleInfoListPtr& roles = parser.PendingRoles();
    RolePermissionMapPtr& tree = parser.PendingPermissions();
    size_t& grants = parser.PendingGrants();
    if (!roles)
        roles = std::make_shared<std::list<RoleInfo>>();
    if (!tree)
        tree = std::make_shared<std::map<std::string, RolePermissionInfo>>();
    for (const TiXmlElement* e = cmd.FirstChildElement("Role"); e != nullptr; e = e->NextSiblingElement("Role")) {
        RoleInfo role;
        if (ConfMsgParser::GetRolePermissions(*e, role, *tree)) {
            grants += role.permissions.size();
            roles->push_back(std::move(role));
        }
        if (roles->size() > ConfMsgParser::kMaxPendingRoles || tree->size() > ConfMsgParser::kMaxPendingPermissions ||
            grants > ConfMsgParser::kMaxPendingGrants) {
            // No room has that many roles: a batch this large is not reported in part.
            ConfProtocolLog("ParseRolePermission: more than %u roles, %u permissions or %u grants, batch discarded.\n",
                            static_cast<unsigned>(ConfMsgParser::kMaxPendingRoles),
                            static_cast<unsigned>(ConfMsgParser::kMaxPendingPermissions),
                            static_cast<unsigned>(ConfMsgParser::kMaxPendingGrants));
            roles.reset();
            tree.reset();
            grants = 0;
            discarded = !ends;
            return CONFMSG_DROPPED;
        }
    }
    if (ends) {
        // The callback gets its own reference; the next role message starts a new batch.
        RoleInfoListPtr doneRoles;
        RolePermissionMapPtr doneTree;
        doneRoles.swap(roles);
        doneTree.swap(tree);
        grants = 0;
        callback.OnRolePermissionRep(doneRoles, doneTree);
    }
    return CONFMSG_OK;
}

// The first child element not named skip: its name and, when it has one, its "val".
const TiXmlElement* FirstOtherChild(const TiXmlElement& cmd, const char* skip) {
    for (const TiXmlElement* child = cmd.FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
        if (child->ValueStr() != skip)
            return child;
    }
    return nullptr;
}

ConfMsgResult ReadRolePermissionSet(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    const std::string roleCode = StringOr(&cmd, "RoleCode");
    if (roleCode.empty())
        return CONFMSG_DROPPED;
    std::string permission;
    bool granted = false;
    if (const TiXmlElement* child = FirstOtherChild(cmd, "RoleCode")) {
        permission = child->ValueStr();
        int value = 0;
        granted = GetAttrInt(child, "val", value) && value != 0;
    }
    callback.OnUpdateRolePermission(roleCode, permission, granted);
    return CONFMSG_OK;
}

ConfMsgResult ReadVideoPollingState(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    const TiXmlElement* polling = cmd.FirstChildElement("VideoPolling");
    if (polling == nullptr)
        return CONFMSG_DROPPED;
    VideoPollingState state;
    state.stateID = IntOr(&cmd, "VideoPolling", 0) & 0x0F;
    state.operate = IntOr(polling, "Operation", 0) & 0x0F;
    state.screen = static_cast<uint8_t>(IntOr(polling, "Screen", 0) & 0x0F);
    state.position = static_cast<uint8_t>(IntOr(polling, "Window", 0) & 0x0F);
    state.current_user = U32(IntOr(polling, "CurrentUserID", 0));
    state.next_user = U32(IntOr(polling, "NextUserID", 0));
    state.interval = U32(IntOr(polling, "Interval", 0));
    callback.OnVideoPollingStateNotify(state);
    return CONFMSG_OK;
}

ConfMsgResult ReadUserPermissionSet(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    const int userID = IntOr(&cmd, "UserID", 0);
    if (userID == 0)
        return CONFMSG_DROPPED;
    std::string permission;
    int value = 0;
    if (const TiXmlElement* child = FirstOtherChild(cmd, "UserID")) {
        permission = child->ValueStr();
        if (!GetAttrInt(child, "val", value))
            value = 0;
    }
    callback.OnUpdateUserPermission(U32(userID), permission, value);
    return CONFMSG_OK;
}

ConfMsgResult ReadServerRecordError(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    LogElement("ConfMsgParser::ProcessMsg CONF_CMDID_SERVERRECORDERRORREP:%s.\n", cmd);
    const int error = IntOr(cmd.FirstChildElement("ServerRecord"), "Error", -1);
    if (error == -1)
        return CONFMSG_DROPPED;
    callback.OnServerRecordErrorNotify(U32(error));
    return CONFMSG_OK;
}

ConfMsgResult ReadMultiDataSharer(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    int value = 0;
    if (!GetInt(&cmd, "EnableMultiDataSharer", value))
        return CONFMSG_DROPPED;
    callback.OnRoomEnableMultiDataSharer(value != 0);
    return CONFMSG_OK;
}

ConfMsgResult ReadReceiveLanguageRep(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    LogElement("ConfMsgParser::ProcessMsg CONF_CMDID_RECEIVE_LANGUAGE_REP:%s.\n", cmd);
    const int srcUserID = IntOr(&cmd, "SrcUserID", -1);
    const int userID = IntOr(&cmd, "UserID", -1);
    const std::string language = StringOr(&cmd, "Language");
    if (srcUserID == -1 || userID == -1 || language.empty())
        return CONFMSG_DROPPED;
    callback.OnReceiveLanguage(U32(srcUserID), U32(userID), language);
    return CONFMSG_OK;
}

ConfMsgResult ReadTranslateInfoRep(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    LogElement("ConfMsgParser::ProcessMsg CONF_CMDID_TRANSLATE_INFO_REP:%s.\n", cmd);
    TranslateInfoMapPtr translators = std::make_shared<std::unordered_map<uint32_t, TranslateInfo>>();
    bool end = false;
    for (const TiXmlElement* child = cmd.FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
        const char* name = child->Value();
        if (strcasecmp(name, "End") == 0) {
            end = true;
        } else if (strcasecmp(name, "Language") == 0) {
            TranslateInfo info;
            info.src_lan.lan_desc = StringOr(child, "SrcDesc");
            info.src_lan.lan_code = StringOr(child, "SrcCode");
            info.dst_lan.lan_desc = StringOr(child, "DstDesc");
            info.dst_lan.lan_code = StringOr(child, "DstCode");
            info.user_id = U32(IntOr(child, "UserID", 0));
            translators->emplace(info.user_id, info);  // the first entry of a user wins
        }
    }
    callback.OnTranslateRep(translators, end);
    return CONFMSG_OK;
}

}  // namespace

void RegisterRoomStateReaders(ConfMsgReaderTable& table) {
    table.Add(CMD_ROOM_STATE_CHANGED, ReadRoomStateChanged);
    table.Add(CMD_CHAIR_RIGHT_REP, ReadChairRightRep);
    table.Add(CMD_CHAT_CHECK_RESULT, ReadChatCheckResult);
    table.Add(CMD_OPERATE_RIGHTS_REP, ReadOperateRightsRep);
    table.Add(CMD_ROLE_PERMISSION_INFO, ReadRolePermissionInfo);
    table.Add(CMD_ROLE_PERMISSION_SET, ReadRolePermissionSet);
    table.Add(CMD_VIDEO_POLLING_STATE, ReadVideoPollingState);
    table.Add(CMD_USER_PERMISSION_SET, ReadUserPermissionSet);
    table.Add(CMD_SERVER_RECORD_ERROR, ReadServerRecordError);
    table.Add(CMD_MULTI_DATA_SHARER, ReadMultiDataSharer);
    table.Add(CMD_RECEIVE_LANGUAGE_REP, ReadReceiveLanguageRep);
    table.Add(CMD_TRANSLATE_INFO_REP, ReadTranslateInfoRep);
}
