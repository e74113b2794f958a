// Replies of the entrance-configuration server (1100) and of the front server (30001 to 30011).
#include <tinyxml.h>

#include <cstdlib>
#include <cstring>

#include "framecore/base/WXmlParser.h"
#include "meetingcore/records/StepResultCollect.h"
#include "meetingcore/protocol/ConfMsgReaderTable.h"
#include "meetingcore/protocol/ConfProtocolLog.h"

using namespace confmsg;

namespace {

enum : uint16_t {
    CMD_ENTRANCE_CONFIG_REP = 1100,
    CMD_FRONT_USER_LOGIN_REP = 30001,
    CMD_FRONT_ROOM_LIST_REP = 30003,
    CMD_FRONT_ROOM_LOGIN_REP = 30005,
    CMD_FRONT_ROOM_LOGOUT_REP = 30009,
    CMD_FRONT_USER_LOGOUT_REP = 30011,
};

void ReportStep(meetingcore::StepType step, int result) {
    meetingcore::GetStepResultCollect().StepComplete(step, result);
}

// One "ConfigCenterResolve" value: a number, ':' and a comma-separated list of items.
void AddResolveEntry(const char* value, HostResolve& resolve) {
    const char* colon = std::strchr(value, ':');
    if (colon == nullptr)
        return;
    const int type = std::atoi(std::string(value, colon).c_str());
    const std::string items(colon + 1);
    if (type == 0 || items.empty())
        return;
    HostResolve::Entry entry;
    entry.nType = type;
    size_t start = 0;
    for (;;) {
        const size_t comma = items.find(',', start);
        if (comma == std::string::npos) {
            entry.lsAddr.push_back(items.substr(start));
            break;
        }
        entry.lsAddr.push_back(items.substr(start, comma - start));
        start = comma + 1;
    }
    resolve.lsResolve.push_back(entry);
}

ConfMsgResult ReadEntranceConfigRep(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    LogElement("ParseEntranceConfigRep:%s\n", cmd);
    const char* platformType = WXmlParser_GetFieldValue(&cmd, "PlatformType");
    const std::string version = StringOr(&cmd, "Version");
    const char* address = WXmlParser_GetFieldValue(&cmd, "ConfigCenterAddr");

    HostResolve resolve;
    if (address != nullptr) {
        const char* slashes = std::strstr(address, "//");
        resolve.strHost = slashes != nullptr ? slashes + 2 : address;
    }
    for (const TiXmlElement* e = cmd.FirstChildElement("ConfigCenterResolve"); e != nullptr;
         e = e->NextSiblingElement("ConfigCenterResolve")) {
        const char* value = e->Attribute("val");
        if (value == nullptr)
            break;
        AddResolveEntry(value, resolve);
    }
    callback.OnEntranceConfigRep(platformType, version.c_str(), address, resolve);
    return CONFMSG_OK;
}

ConfMsgResult ReadFrontUserLoginRep(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    LogElement("ParseFrontUserLoginRep:%s\n", cmd);
    const int result = IntOr(&cmd, "Result", -1);
    LocalDoMainInfo info;
    int userID = 0;
    if (result == 0) {
        // A successful login names the user; without its node or id there is nobody to go on with.
        if (!GetString(&cmd, "LocalNodeID", info.strLocalNodeID) || !GetInt(&cmd, "LocalUserID", userID))
            return CONFMSG_DROPPED;
        info.dwLocalUserID = static_cast<uint32_t>(userID);
    } else if (GetInt(&cmd, "LocalUserID", userID)) {
        info.dwLocalUserID = static_cast<uint32_t>(userID);
    }
    ReportStep(meetingcore::STEP_FRONT_USER, result);
    callback.OnFrontUserLoginRep(result, info);
    return CONFMSG_OK;
}

ConfMsgResult ReadFrontRoomListRep(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    LogElement("ParseFrontRoomListRep:%s\n", cmd);
    const int result = IntOr(&cmd, "Result", -1);
    ReportStep(meetingcore::STEP_FRONT_ROOM, result);
    std::list<RoomInfo> rooms;
    if (result != 0) {
        callback.OnFrontRoomListRep(result, rooms, false);
        return CONFMSG_OK;
    }
    std::string nodeID;
    if (!GetString(&cmd, "RoomNodeID", nodeID))
        return CONFMSG_DROPPED;
    const bool topNode = IntOr(&cmd, "IsTopNode", 0) != 0;
    for (const TiXmlElement* e = cmd.FirstChildElement("RoomInfo"); e != nullptr;
         e = e->NextSiblingElement("RoomInfo")) {
        RoomInfo room;
        room.strRoomNodeID = nodeID;
        room.bIsTopNode = topNode ? 1 : 0;
        room.strRoomName = StringOr(e, "Name");
        room.wRoomAppID = static_cast<uint16_t>(IntOr(e, "RoomAppID", 0));
        room.dwMaxUserCount = static_cast<uint32_t>(IntOr(e, "MaxUserCount", 0));
        room.dwCurUserCount = static_cast<uint32_t>(IntOr(e, "CurUserCount", 0));
        room.dwRoomID = static_cast<uint32_t>(IntOr(e, "RoomID", 0));
        rooms.push_back(room);
    }
    callback.OnFrontRoomListRep(0, rooms, topNode);
    return CONFMSG_OK;
}

ConfMsgResult ReadFrontRoomLoginRep(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    LogElement("ParseFrontRoomLoginRep:%s\n", cmd);
    const int result = IntOr(&cmd, "Result", -1);
    ReportStep(meetingcore::STEP_FRONT_ROOM_LIST, result);
    RoomInfo room;
    room.bIsTopNode = 1;
    room.nVerifyMode = 1;
    ConfMsgResult status = CONFMSG_OK;
    if (result == 0) {
        room.strRoomNodeID = StringOr(&cmd, "RoomNodeID");
        room.dwRoomID = static_cast<uint32_t>(IntOr(&cmd, "RoomID", 0));
        room.dwRealRoomID = static_cast<uint32_t>(IntOr(&cmd, "RealRoomID", static_cast<int>(room.dwRoomID)));
        room.bUserRight = Low8(IntOr(&cmd, "UserRight", 0));
        room.nVerifyMode = IntOr(&cmd, "RoomVerifyMode", 1);
        room.dwRoomUserID = static_cast<uint32_t>(IntOr(&cmd, "RoomUserID", 0));
        room.strRoomSrvNodeID = StringOr(&cmd, "RoomSrvNodeID");
        room.strToken = StringOr(&cmd, "Token");
        for (const TiXmlElement* e = cmd.FirstChildElement("Server"); e != nullptr;
             e = e->NextSiblingElement("Server")) {
            RoomServiceInfo server;
            if (!GetString(e, "SrvAddr", server.strSrvAddr) || !GetString(e, "SrvName", server.strSrvName)) {
                status = CONFMSG_INCOMPLETE;
                continue;
            }
            room.lsService.push_back(server);
        }
    }
    callback.OnFrontRoomLoginRep(result, room);
    return status;
}

ConfMsgResult ReadFrontRoomLogoutRep(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    callback.OnFrontRoomLoginOutRep();
    return CONFMSG_OK;
}

ConfMsgResult ReadFrontUserLogoutRep(ConfMsgParser&, const TiXmlElement& cmd, IConfMsgReadCallback& callback) {
    callback.OnFrontUserLogoutRep();
    return CONFMSG_OK;
}

}  // namespace

void RegisterFrontReaders(ConfMsgReaderTable& table) {
    table.Add(CMD_ENTRANCE_CONFIG_REP, ReadEntranceConfigRep);
    table.Add(CMD_FRONT_USER_LOGIN_REP, ReadFrontUserLoginRep);
    table.Add(CMD_FRONT_ROOM_LIST_REP, ReadFrontRoomListRep);
    table.Add(CMD_FRONT_ROOM_LOGIN_REP, ReadFrontRoomLoginRep);
    table.Add(CMD_FRONT_ROOM_LOGOUT_REP, ReadFrontRoomLogoutRep);
    table.Add(CMD_FRONT_USER_LOGOUT_REP, ReadFrontUserLogoutRep);
}
