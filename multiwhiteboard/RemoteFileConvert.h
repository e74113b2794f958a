// The remote conversion component behind IRemoteFileConvert.
//
// Threads: Convert and Cancel run on callers' threads; file events run on the component's own
// dispatcher thread, which makes every listener call. Locks: m_lock guards the pending list and
// the next request id; it is taken before the file manager's locks (calls into IFileManager
// may be made under it: Convert holds it across the upload's start, so that an event of the
// upload waits until the request is listed) and is never held during a listener call.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "framecore/framework/FrameUnknown.h"
#include "multiwhiteboard/IRemoteFileConvert.h"
#include "multiwhiteboard/MsgDispatcher.h"

class IFileManager;

namespace multiwhiteboard {

class IRemoteFileConvertImp : public IRemoteFileConvert,
                              public IFileMangerMsgHandler,
                              public FRAMEWORKSDK::CFrameUnknown {
public:
    IRemoteFileConvertImp(IUnknown* outer, IComponentFactory* factory);
    ~IRemoteFileConvertImp() override;

    // Null for a null result; null with E_FAIL without a factory.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               int32_t* result);

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    HRESULT Initialize(IUnknown* source) override;
    HRESULT Create(IRemoteFileConvertNotify* notify) override;
    HRESULT Destroy() override;
    uint32_t Convert(const _GUID* parent, const char* path, bool saveOnServer, const char* format,
                     uint32_t quality) override;
    HRESULT Cancel(uint32_t requestId) override;

    void OnFileManagerMessage(HandlerMsg* msg) override;

private:
    static constexpr uint32_t kPathBytes = 4096;

    std::unique_ptr<RemoteConvertItem> Take(uint32_t transferLow);

    IFileManager* m_files = nullptr;
    std::unique_ptr<MsgDispatcher> m_dispatcher;
    std::mutex m_lock;
    std::list<std::unique_ptr<RemoteConvertItem>> m_pending;  // under m_lock
    uint32_t m_nextRequest = 1;                               // under m_lock
    IRemoteFileConvertNotify* m_notify = nullptr;
};

}  // namespace multiwhiteboard
