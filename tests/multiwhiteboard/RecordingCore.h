// The whiteboard core's side of the whiteboard's files (IMultiWBFileNotify): each call as a line,
// with the thread it came on.
#pragma once

#include <string>

#include "filetransfer/IFileMP2.h"
#include "multiwhiteboard/MultiWBFileManager.h"
#include "tests/multiwhiteboard/FakeFileManager.h"
#include "tests/multiwhiteboard/WBBoardTestSupport.h"

namespace wbtest {

class RecordingCore : public multiwhiteboard::IMultiWBFileNotify, public CallLog {
public:
    void OnGetSubFile(uint32_t board, const _GUID& file, uint32_t page, WSUBFILEITEM* item) override {
        Add("subfile " + std::to_string(board) + " " + GuidText(file) + " " + std::to_string(page) + " " +
            Utf8(item->szFilePath) + " " + std::to_string(item->dwFileSize));
    }
    void OnFileError(uint32_t board, const _GUID& file, bool upload) override {
        Add("error " + std::to_string(board) + " " + GuidText(file) + " " + std::to_string(upload));
    }
    void OnFileFinished(uint32_t board, const _GUID& file, bool upload) override {
        Add("finished " + std::to_string(board) + " " + GuidText(file) + " " + std::to_string(upload));
    }
    void OnFileProgress(uint32_t board, const _GUID& file, bool upload, uint32_t total, uint32_t done) override {
        Add("progress " + std::to_string(board) + " " + GuidText(file) + " " + std::to_string(upload) + " " +
            std::to_string(total) + "/" + std::to_string(done));
    }
    void OnSendFileRep(uint32_t board, const _GUID& file, uint32_t check, uint16_t app, const char* link) override {
        Add("sendrep " + std::to_string(board) + " " + GuidText(file) + " " + std::to_string(check) + " " +
            std::to_string(app) + " " + link);
    }
};

}  // namespace wbtest
