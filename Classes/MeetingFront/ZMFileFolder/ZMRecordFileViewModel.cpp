#include "Classes/MeetingFront/ZMFileFolder/ZMRecordFileViewModel.h"

#include <algorithm>
#include <utility>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/records/WebRecords.h"

using namespace zmplatform;
using rx::Disposable;
using rx::Signal;
using rx::Subscriber;
using rx::Unit;

namespace {

int32_t PageIndex(int64_t page) {
    return static_cast<int32_t>(std::clamp<int64_t>(page, 1, INT32_MAX));
}

}  // namespace

ZMRecordFileViewModel::~ZMRecordFileViewModel() {
    // A load still waiting for its answer ends with the view model.
    std::vector<std::function<void()>> ends;
    ends.swap(m_pendingEnds);
    for (const auto& end : ends) end();
}

void ZMRecordFileViewModel::initialize() {
    ZMViewModel::initialize();
    m_dataSource.clear();
    isReloadAll = false;
    pageCount = 1;
    bindViewModel();
}

void ZMRecordFileViewModel::bindViewModel() {
    if (m_load) return;
    std::weak_ptr<ZMRecordFileViewModel> weak = std::static_pointer_cast<ZMRecordFileViewModel>(shared_from_this());
    m_load = std::make_shared<LoadCommand>([weak](const int64_t& kind) {
        auto self = weak.lock();
        return self ? self->loadFileList(kind) : Signal<Unit>::empty();
    });
}

Signal<Unit> ZMRecordFileViewModel::loadFileList(int64_t kind) {
    std::weak_ptr<ZMRecordFileViewModel> weak = std::static_pointer_cast<ZMRecordFileViewModel>(shared_from_this());
    return Signal<Unit>::create([weak, kind](const Subscriber<Unit>& s) -> Disposable {
        auto self = weak.lock();
        if (!self) {
            s.sendCompleted();
            return Disposable();
        }
        // The command runs one load at a time: an earlier load has ended.
        self->m_pendingEnds.clear();
        auto back = [weak, s](uint32_t, std::shared_ptr<tagPageRecordFileListObj> answer) {
            if (auto vm = weak.lock()) vm->requestCallDeal(answer);
            s.sendCompleted();
        };
        MeetingFrontManager& bridge = MeetingFrontManager::instance();
        const int32_t page = PageIndex(self->pageCount);
        const int64_t task = kind == kSharedFiles ? bridge.QueryRecordShareFile(page, back) : bridge.QueryRecordFile(page, back);
        // The bridge keeps one time-out handler for all its requests: the last one set runs.
        bridge.setTimeOutBlock([s] { s.sendCompleted(); });
        // A request the bridge neither sent nor answered would leave the load running for ever.
        if (task <= 0) s.sendCompleted();
        // When the view model goes, its load ends with it (the answer then changes nothing).
        self->m_pendingEnds.push_back([s] { s.sendCompleted(); });
        return Disposable();
    });
}

void ZMRecordFileViewModel::requestCallDeal(const std::shared_ptr<tagPageRecordFileListObj>& answer) {
    if (pageCount == 1) {
        isReloadAll = false;
        m_dataSource.clear();
    }
    if (!answer) {
        // No connection: a total of 0 without records (an empty list is complete, a list
        // already shown stays as it is).
        if (m_dataSource.empty()) isReloadAll = true;
        return;
    }
    const int64_t total = answer->totalRowsAmount;
    // A total at or below what is already here (a shrunken or negative total included) means
    // the list is complete: nothing more is added.
    if (static_cast<int64_t>(m_dataSource.size()) >= total) {
        isReloadAll = true;
        return;
    }
    for (const auto& record : answer->recordFileInfoList)
        if (record) m_dataSource.push_back(record);
}
