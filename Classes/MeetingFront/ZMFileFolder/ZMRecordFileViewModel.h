// The recorded meeting files the server keeps for the signed-in user, loaded page by page:
// kind 0 the user's own recordings, kind 1 those other users shared with the user.
//
// loadFileListCommand (input: the kind) asks for page pageCount (the screens set it: 1 for a
// refresh, one more for the next page); the server decides the page size. The answer is merged
// by requestCallDeal:
// - page 1 starts over: isReloadAll false, dataSource emptied;
// - when dataSource already holds totalRowsAmount records (or more: a total that shrank or is
//   negative), isReloadAll becomes true and the answer's records are not added; so the end of
//   the list is known one load late;
// - otherwise the answer's records are appended.
// An absent answer (no connection) counts as a total of 0 with no records. The result code is
// not read. A load completes when its answer is merged or when the web bridge's time-out runs
// (nothing changed); it never fails. The command runs one load at a time: one asked meanwhile
// starts nothing (its signal fails at once with the command's not-enabled error) and the running
// load's completion is the one to wait for. An answer that comes after the view model went
// changes nothing.
//
// ZMRecordFileModel is a plain record of the cell's three texts.
//
// Main thread only: the web bridge answers there and runs its time-out on the main queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/ZMViewModel.h"
#include "platform/reactive/Command.h"
#include "platform/reactive/Signal.h"

class tagRecordFileInfoObj;
class tagPageRecordFileListObj;

class ZMRecordFileModel {
public:
    std::string fileImageName;
    std::string fileName;
    std::string fileTime;
};

class ZMRecordFileViewModel : public ZMViewModel {
public:
    using Unit = zmplatform::rx::Unit;
    using LoadCommand = zmplatform::rx::Command<int64_t, Unit>;
    using Records = std::vector<std::shared_ptr<tagRecordFileInfoObj>>;

    static constexpr int64_t kOwnFiles = 0;
    static constexpr int64_t kSharedFiles = 1;

    ~ZMRecordFileViewModel() override;

    void initialize() override;
    void bindViewModel();

    const Records& dataSource() const { return m_dataSource; }
    int64_t pageCount = 1;
    bool isReloadAll = false;
    const std::shared_ptr<LoadCommand>& loadFileListCommand() const { return m_load; }

    // One page load of the kind (the command's work): completes when merged or timed out.
    zmplatform::rx::Signal<Unit> loadFileList(int64_t kind);
    // Merges one answer (null: no connection).
    void requestCallDeal(const std::shared_ptr<tagPageRecordFileListObj>& answer);

private:
    Records m_dataSource;
    std::shared_ptr<LoadCommand> m_load;
    // Ends the load still waiting when the view model goes.
    std::vector<std::function<void()>> m_pendingEnds;
};
