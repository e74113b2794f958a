// One entry of the room's file list (a file or a folder), as the file service announces it and
// the file manager hands it to its listener. Texts are fixed, zero-ended fields.
#pragma once

#include <cstdint>

#include "framecore/base/WTypes.h"

struct WFILELISTITEM {
    _GUID guidFile = GUID_NULL;
    _GUID guidParent = GUID_NULL;   // the folder it is in
    wchar_t strFileDisplayName[1040] = {};
    wchar_t strFileName[1040] = {};
    wchar_t strFileExName[16] = {};
    uint32_t dwFileSize = 0;
    uint32_t dwCheckCode = 0;
    uint32_t dwCreatorID = 0;
    uint16_t wFileType = 0;
    uint16_t wFileWidth = 0;
    uint16_t wFileHeight = 0;
    uint16_t wSubFileCount = 0;
    wchar_t strFileUrl[512] = {};
    uint16_t wFileServerAppID = 0;
    char strFileServerAddrLink[512] = {};
};
