// FileNotifyDispatcher receives the file manager's notifications: it keeps the conference
// core's room file list (through the core host) up to date and hands each change on to the
// in-meeting listeners, in the order they were added; the file server's log-in result goes to
// the main thread as message 208.
//
// Threads: the file manager calls on the main thread, and listeners are added and removed
// there; no lock. A null argument from the file manager is dropped.
#pragma once

#include <vector>

#include "filemanager/IFileManager.h"

class IConfMainNotify;

class FileNotifyDispatcher : public IFileListNotify {
public:
    FileNotifyDispatcher() = default;
    FileNotifyDispatcher(const FileNotifyDispatcher&) = delete;
    FileNotifyDispatcher& operator=(const FileNotifyDispatcher&) = delete;

    // A null or already added listener is ignored; RmvNotify removes the first entry equal to it.
    // A listener removed while a change is being handed on (by itself or another) hears no more
    // of it.
    void AddNotify(IConfMainNotify* notify);
    void RmvNotify(IConfMainNotify* notify);

    int OnAddFile(const WFILELISTITEM* item) override;
    int OnDelFile(const _GUID* guid) override;
    int OnAddDir(const WFILELISTITEM* item) override;
    int OnDelDir(const _GUID* guid) override;
    // Result 0 renames / moves the listed entry; the listeners hear every result.
    int OnRenameRep(const _GUID* guid, const wchar_t* name, uint16_t result) override;
    int OnMoveFileRep(const _GUID* guid, const _GUID* parent, uint16_t result) override;
    // Posts message 208 with the error as first parameter.
    int OnLoginResult(uint32_t userId, uint8_t right, bool saveEnabled, uint32_t error) override;

private:
    template <typename Call>
    void ForEach(Call call);

    std::vector<IConfMainNotify*> m_listeners;
};
