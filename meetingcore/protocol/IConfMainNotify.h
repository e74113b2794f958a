// The in-meeting listener of the core bridge: the room file list changes the file dispatcher
// hands on, with the arguments the file manager gave. Called on the main thread.
#pragma once

#include <cstdint>

#include "framecore/base/WTypes.h"

struct WFILELISTITEM;

class IConfMainNotify {
public:
    virtual void OnAddFile(const WFILELISTITEM* item) = 0;
    virtual void OnDelFile(const _GUID* guid) = 0;
    virtual void OnAddDir(const WFILELISTITEM* item) = 0;
    virtual void OnDelDir(const _GUID* guid) = 0;
    // result 0: renamed / moved.
    virtual void OnRenameRep(const _GUID& guid, const wchar_t* name, uint16_t result) = 0;
    virtual void OnMoveFileRep(const _GUID& guid, const _GUID& parent, uint16_t result) = 0;

protected:
    ~IConfMainNotify() = default;
};
