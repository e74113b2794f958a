#include "meetingcore/protocol/FileNotifyDispatcher.h"

#include <algorithm>

#include "meetingcore/protocol/ConfProtocolLog.h"
#include "meetingcore/protocol/IConfCoreHost.h"
#include "meetingcore/protocol/IConfMainNotify.h"
#include "meetingcore/protocol/MsgMgr.h"

template <typename Call>
void FileNotifyDispatcher::ForEach(Call call) {
    // A listener may remove itself or another while being called: walk a copy, and skip one
    // an earlier listener took out (its owner may have freed it since).
    const std::vector<IConfMainNotify*> listeners = m_listeners;
    for (IConfMainNotify* listener : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            call(listener);
}

void FileNotifyDispatcher::AddNotify(IConfMainNotify* notify) {
    ConfProtocolLog("FileNotifyDispatcher::AddNotify %p.", static_cast<void*>(notify));
    if (notify == nullptr || std::find(m_listeners.begin(), m_listeners.end(), notify) != m_listeners.end())
        return;
    m_listeners.push_back(notify);
}

void FileNotifyDispatcher::RmvNotify(IConfMainNotify* notify) {
    ConfProtocolLog("FileNotifyDispatcher::RmvNotify %p.", static_cast<void*>(notify));
    auto it = std::find(m_listeners.begin(), m_listeners.end(), notify);
    if (notify != nullptr && it != m_listeners.end())
        m_listeners.erase(it);
}

int FileNotifyDispatcher::OnAddFile(const WFILELISTITEM* item) {
    if (item == nullptr)
        return 0;
    if (IConfCoreHost* host = GetConfCoreHost())
        host->AddRoomFile(*item);
    ForEach([&](IConfMainNotify* l) { l->OnAddFile(item); });
    return 0;
}

int FileNotifyDispatcher::OnDelFile(const _GUID* guid) {
    if (guid == nullptr)
        return 0;
    if (IConfCoreHost* host = GetConfCoreHost())
        host->DelRoomFile(*guid);
    ForEach([&](IConfMainNotify* l) { l->OnDelFile(guid); });
    return 0;
}

int FileNotifyDispatcher::OnAddDir(const WFILELISTITEM* item) {
    if (item == nullptr)
        return 0;
    // A folder is kept in the same list as the files.
    if (IConfCoreHost* host = GetConfCoreHost())
        host->AddRoomFile(*item);
    ForEach([&](IConfMainNotify* l) { l->OnAddDir(item); });
    return 0;
}

int FileNotifyDispatcher::OnDelDir(const _GUID* guid) {
    if (guid == nullptr)
        return 0;
    if (IConfCoreHost* host = GetConfCoreHost())
        host->DelRoomFile(*guid);
    ForEach([&](IConfMainNotify* l) { l->OnDelDir(guid); });
    return 0;
}

int FileNotifyDispatcher::OnRenameRep(const _GUID* guid, const wchar_t* name, uint16_t result) {
    if (guid == nullptr || name == nullptr)
        return 0;
    if (result == 0)
        if (IConfCoreHost* host = GetConfCoreHost())
            host->RenameRoomFile(*guid, name);
    ForEach([&](IConfMainNotify* l) { l->OnRenameRep(*guid, name, result); });
    return 0;
}

int FileNotifyDispatcher::OnMoveFileRep(const _GUID* guid, const _GUID* parent, uint16_t result) {
    if (guid == nullptr || parent == nullptr)
        return 0;
    if (result == 0)
        if (IConfCoreHost* host = GetConfCoreHost())
            host->MoveFile(*guid, *parent);
    ForEach([&](IConfMainNotify* l) { l->OnMoveFileRep(*guid, *parent, result); });
    return 0;
}

int FileNotifyDispatcher::OnLoginResult(uint32_t, uint8_t, bool, uint32_t error) {
    ConfProtocolLog("FileNotifyDispatcher::OnLoginResult.");
    MsgMgr::getInstance()->sendMsg(MSGMGR_FILESERVER_LOGIN, error, 0, 0);
    return 0;
}
