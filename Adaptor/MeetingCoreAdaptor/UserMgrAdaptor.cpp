#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"

#include "Adaptor/MeetingCoreAdaptor/AdaptorTexts.h"
#include "Classes/records/RecordConverters.h"

std::shared_ptr<UserMgrAdaptor> UserMgrAdaptor::initWithUserMgr(IUserManager* userMgr) {
    return zmplatform::make<UserMgrAdaptor>(userMgr);
}

bool UserMgrAdaptor::getLocalUser(RoomUserInfoObj* user) {
    IUserManager* m = userMgr();
    if (m == nullptr) return false;
    RoomUserInfo core;
    const bool found = m->GetLocalUser(core);
    if (user != nullptr) ConvertRoomUserInfoToObj(core, user);
    return found;
}

uint64_t UserMgrAdaptor::getLocalUserID() {
    IUserManager* m = userMgr();
    return m == nullptr ? 0 : m->GetLocalUserID();
}

bool UserMgrAdaptor::getUser(uint64_t userID, RoomUserInfoObj* user) {
    IUserManager* m = userMgr();
    if (m == nullptr) return false;
    RoomUserInfo core;
    const bool found = m->GetUser(static_cast<uint32_t>(userID), core);
    if (found && user != nullptr) ConvertRoomUserInfoToObj(core, user);
    return found;
}

bool UserMgrAdaptor::getDataUser(RoomUserInfoObj* user) {
    IUserManager* m = userMgr();
    if (m == nullptr) return false;
    RoomUserInfo core;
    const bool found = m->GetDataUser(core);
    if (found && user != nullptr) ConvertRoomUserInfoToObj(core, user);
    return found;
}

bool UserMgrAdaptor::hasDataUser() {
    IUserManager* m = userMgr();
    return m != nullptr && m->HasDataUser();
}

bool UserMgrAdaptor::modifyUser(uint64_t userID, const RoomUserInfoObj* user) {
    IUserManager* m = userMgr();
    RoomUserInfo core;
    if (m == nullptr || !ConvertObjToRoomUserInfo(user, core)) return false;
    return m->ModifyUser(static_cast<uint32_t>(userID), core);
}

void UserMgrAdaptor::getUserList(Users* users) {
    IUserManager* m = userMgr();
    if (users == nullptr) return;
    users->clear();
    if (m == nullptr) return;
    std::vector<RoomUserInfo> core;
    m->GetUserList(core, IUserManager::LIST_LOCAL_USER);
    ConvertRoomUserListToArray(core, users);
}

bool UserMgrAdaptor::removeUser(uint64_t userID) {
    if (IUserManager* m = userMgr()) m->RemoveUser(static_cast<uint32_t>(userID));
    return true;
}

bool UserMgrAdaptor::modifyUserOffline(uint64_t userID) {
    if (IUserManager* m = userMgr()) m->UserOffline(static_cast<uint32_t>(userID));
    return true;
}

uint64_t UserMgrAdaptor::getOnlineCount() {
    IUserManager* m = userMgr();
    return m == nullptr ? 0 : m->GetOnlineUserCount();
}

int32_t UserMgrAdaptor::compareUser(const RoomUserInfoObj* a, const RoomUserInfoObj* b) {
    IUserManager* m = userMgr();
    RoomUserInfo first;
    RoomUserInfo second;
    if (m == nullptr || !ConvertObjToRoomUserInfo(a, first) || !ConvertObjToRoomUserInfo(b, second)) return 0;
    return m->CompareUser(first, second);
}

void UserMgrAdaptor::setShowUserTree(bool show) {
    if (IUserManager* m = userMgr()) m->SetShowUserTree(show);
}

bool UserMgrAdaptor::getShowUserTree() {
    IUserManager* m = userMgr();
    return m != nullptr && m->GetShowUserTree();
}

bool UserMgrAdaptor::getUserTreeNodeList(Nodes* nodes) {
    IUserManager* m = userMgr();
    if (m == nullptr || nodes == nullptr) return false;
    std::list<DeptNodeInfo> core;
    const bool ok = m->GetUserTreeNodeList(core) != 0;
    for (const DeptNodeInfo& node : core) {
        auto record = std::make_shared<DeptNodeInfoObj>();
        record->nNodeType = node.nNodeType;
        record->strNodeID = meetingcoreadaptor::NewText(node.strNodeID);
        record->strNodeName = meetingcoreadaptor::NewText(node.strNodeName);
        record->strParentID = meetingcoreadaptor::NewText(node.strParentID);
        record->nLevel = node.nLevel;
        nodes->push_back(std::move(record));
    }
    return ok;
}
