// The record of a transfer's queue: everything that reaches the transfer thread (session events,
// channel ends, sub-file requests, results of the packing threads) travels as one of these,
// taken from the transfer's pool and pushed into its queue.
#pragma once

#include <cstdint>

#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WMsgQueue.h"

namespace filetransfer {

class CFileTransfer;

// Messages of the transfer queue.
constexpr uint32_t FILEMP_MSG_SESSION_EVENT = 200;  // session event code, session id
constexpr uint32_t FILEMP_MSG_CHANNEL = 201;        // channel event, channel id
constexpr uint32_t FILEMP_MSG_TRANSFER_SUB = 202;   // sub-file index, 0
constexpr uint32_t FILEMP_MSG_FILE_TASK = 203;      // 0 task done / 1 task failed, sub-file index

struct FILEMP_MSG {
    uint32_t nMsg = 0;
    uint64_t wParam = 0;
    uint64_t lParam = 0;
    CFileTransfer* pTransfer = nullptr;
};

using FileMPMsgPool = WBASELIB::WElementAllocator<FILEMP_MSG>;
using FileMPMsgQueue = WBASELIB::WMsgQueue<FILEMP_MSG>;

}  // namespace filetransfer
