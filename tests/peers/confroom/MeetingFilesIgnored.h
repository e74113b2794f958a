// A listener of the meeting's notifications that has no use for the room's file list: the six
// file-list notifications of IConfMainNotify, which a listener must give, do nothing.
#pragma once

#include <cstdint>

#include "meetingcore/protocol/IConfMainNotify.h"

namespace zmpeer {

template <class Notify>
class MeetingFilesIgnored : public Notify {
public:
    void OnAddFile(const WFILELISTITEM*) override {}
    void OnDelFile(const _GUID*) override {}
    void OnAddDir(const WFILELISTITEM*) override {}
    void OnDelDir(const _GUID*) override {}
    void OnRenameRep(const _GUID&, const wchar_t*, uint16_t) override {}
    void OnMoveFileRep(const _GUID&, const _GUID&, uint16_t) override {}
};

}  // namespace zmpeer
