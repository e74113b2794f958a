// One entry of the room's file list (a file or a folder), as the file service announces it.
// The conference core reads the identifier, the parent's identifier and the display name; the
// file service's own fields join when that service is built.
#pragma once

#include <string>

#include "framecore/base/WTypes.h"

struct WFILELISTITEM {
    _GUID guidFile = GUID_NULL;
    _GUID guidParent = GUID_NULL;
    std::wstring strName;
};
