#include "multiwhiteboard/RemoteFileConvert.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "filemanager/FileMgrMsg.h"
#include "filemanager/IFileManager.h"
#include "filetransfer/IFileMP2.h"
#include "framecore/base/WGuid.h"
#include "framecore/base/WTextConv.h"
#include "framecore/framework/ComponentCreate.h"
#include "multiwhiteboard/MultiWBGlobalConfig.h"
#include "multiwhiteboard/WBLog.h"

namespace multiwhiteboard {

namespace {

std::wstring WideText(const std::string& text) {
    std::vector<wchar_t> out(text.size() + 1, 0);
    if (WBASELIB::ConvertUtf8ToUnicode(text.c_str(), out.data(), static_cast<int>(out.size())) <= 0) return {};
    return std::wstring(out.data());
}

}  // namespace

IRemoteFileConvertImp::IRemoteFileConvertImp(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("MultiWhiteBoard", outer, factory) {}

IRemoteFileConvertImp::~IRemoteFileConvertImp() {
    Destroy();
    WB_ReleaseLog();
}

FRAMEWORKSDK::INonDelegatingUnknown* IRemoteFileConvertImp::CreateInstance(IUnknown* outer,
                                                                         IComponentFactory* factory,
                                                                         int32_t* result) {
    return FRAMEWORKSDK::CreateComponentOnFactory<IRemoteFileConvertImp>(outer, factory, result, WB_InitLog);
}

HRESULT IRemoteFileConvertImp::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv && iid == IID_IRemoteFileConvert)
        return GetComponentInterface(static_cast<IRemoteFileConvert*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

HRESULT IRemoteFileConvertImp::Initialize(IUnknown* source) {
    if (source == nullptr) return S_OK;
    IFileManager* files = nullptr;
    const HRESULT hr = source->QueryInterface(IID_IFileManager, reinterpret_cast<void**>(&files));
    if (FAILED(hr) || files == nullptr) return FAILED(hr) ? hr : E_FAIL;
    if (m_files != nullptr) m_files->Release();
    m_files = files;
    return S_OK;
}

HRESULT IRemoteFileConvertImp::Create(IRemoteFileConvertNotify* notify) {
    if (notify == nullptr) {
        WB_LOG("IRemoteFileConvertImp::Create m_pMultiWBCore == NULL || szWBTempFolder == NULL .\n");
        return 1;
    }
    if (m_dispatcher != nullptr) {
        // The thread runs already: the listener is not swapped under it.
        WB_LOG("IRemoteFileConvertImp::Create Fail,created already.\n");
        return 1;
    }
    m_notify = notify;
    m_dispatcher = std::make_unique<MsgDispatcher>();
    m_dispatcher->SetFileManagerMsgHandler(this);
    return S_OK;
}

HRESULT IRemoteFileConvertImp::Destroy() {
    if (m_dispatcher != nullptr) {
        m_dispatcher->StopDispatcher();
        m_dispatcher.reset();
    }
    std::list<std::unique_ptr<RemoteConvertItem>> pending;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        pending.swap(m_pending);
    }
    if (m_files != nullptr) {
        for (const auto& item : pending)
            if (item->refused == 0) m_files->StopConvertFile(item->file);
        m_files->Release();
        m_files = nullptr;
    }
    m_notify = nullptr;
    return S_OK;
}

uint32_t IRemoteFileConvertImp::Convert(const _GUID* parent, const char* path, bool saveOnServer,
                                        const char* format, uint32_t quality) {
    if (path == nullptr || format == nullptr || m_files == nullptr || m_dispatcher == nullptr) {
        WB_LOG("IRemoteFileConvertImp::Convert Fail .\n");
        return 0;
    }
    std::string dir;
    std::string title;
    std::string ext;
    if (!MultiWBGlobalConfig::GetFilePathInfo(path, &dir, &title, &ext)) {
        WB_LOG("IRemoteFileConvertImp::Convert GetFilePathInfo Fail .\n");
        return 0;
    }
    auto item = std::make_unique<RemoteConvertItem>();
    if (std::strlen(format) >= sizeof(item->format)) {
        WB_LOG("IRemoteFileConvertImp::Convert Fail,format too long:%s.\n", format);
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        item->requestId = m_nextRequest++;
        if (m_nextRequest == 0) m_nextRequest = 1;
    }
    const uint32_t requestId = item->requestId;
    WBASE_NOTIFY notify;
    m_dispatcher->GetFileManagerNotify(notify);
    if (parent != nullptr) item->parent = *parent;
    item->saveOnServer = saveOnServer ? 1 : 0;
    std::snprintf(item->format, sizeof(item->format), "%s", format);
    item->quality = quality;

    const size_t pathLen = std::strlen(path);
    if (pathLen >= kPathBytes) {
        item->refused = 1;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_pending.push_back(std::move(item));
        }
        m_dispatcher->PostMessage(WB_MSG_FILEMANAGER, 0, static_cast<int64_t>(requestId) << 16, 0);
        WB_LOG("IRemoteFileConvertImp::PostMessage %d .\n", requestId);
        return requestId;
    }
    if (FAILED(WBASELIB::CoCreateGuid(&item->file))) {
        WB_LOG("IRemoteFileConvertImp::Convert CoCreateGuid Fail.\n");
        return 0;
    }
    std::memcpy(item->path, path, pathLen + 1);
    const std::string fullPath = path;
    const size_t slash = fullPath.rfind('/');
    const std::wstring widePath = WideText(fullPath);
    const std::wstring wideName = WideText(slash == std::string::npos ? fullPath : fullPath.substr(slash + 1));
    _GUID file = item->file;
    // The upload's first events may be posted before its transfer id is known here: the lock
    // keeps them waiting on the component's thread until the request is listed.
    std::lock_guard<std::mutex> guard(m_lock);
    const uint32_t transfer = m_files->StartSendFile3(&file, &item->parent, widePath.c_str(), wideName.c_str(),
                                                      item->saveOnServer, item->format, quality, &notify);
    if (transfer == 0) return 0;
    item->transferId = transfer;
    m_pending.push_back(std::move(item));
    return requestId;
}

HRESULT IRemoteFileConvertImp::Cancel(uint32_t requestId) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if ((*it)->requestId != requestId) continue;
        if (m_files != nullptr && (*it)->refused == 0) m_files->StopConvertFile((*it)->file);
        m_pending.erase(it);
        break;
    }
    return S_OK;
}

std::unique_ptr<RemoteConvertItem> IRemoteFileConvertImp::Take(uint32_t transferLow) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if ((*it)->refused != 0 || ((*it)->transferId & 0xFFFF) != transferLow) continue;
        std::unique_ptr<RemoteConvertItem> item = std::move(*it);
        m_pending.erase(it);
        return item;
    }
    return nullptr;
}

void IRemoteFileConvertImp::OnFileManagerMessage(HandlerMsg* msg) {
    if (msg == nullptr) return;
    const int event = static_cast<int>(msg->param1);
    const uint64_t param = static_cast<uint64_t>(msg->param2);
    const uint32_t low = static_cast<uint32_t>(param & 0xFFFF);
    const uint32_t high = static_cast<uint32_t>((param >> 16) & 0xFFFF);
    IRemoteFileConvertNotify* notify = m_notify;

    if (low == 0) {
        // A request refused before it reached the server; its record stays listed.
        const uint32_t requestId = static_cast<uint32_t>(param >> 16);
        uint32_t count = 0;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (const auto& item : m_pending)
                if (item->refused != 0 && item->requestId == requestId) ++count;
        }
        for (uint32_t i = 0; i < count && notify != nullptr; ++i)
            notify->OnConvertProgress(requestId, 0, 0, WB_CONVERT_REFUSED);
        return;
    }

    // The record stays listed while the event is handled, except where the event ends it.
    RemoteConvertItem current;
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& item : m_pending)
            if (item->refused == 0 && (item->transferId & 0xFFFF) == low) {
                current = *item;
                found = true;
                break;
            }
    }
    if (!found) {
        WB_LOG("Invalid Event,id = %d,Event = %d.\n", low, event);
        return;
    }
    switch (event) {
        case FILEMP_EVENT_FAILED: {
            WB_LOG("IRemoteFileConvertImp FILEMP_EVENT_FAILED:%u.\n", current.requestId);
            std::unique_ptr<RemoteConvertItem> item = Take(low);
            const uint32_t code = (high == 2 || high == 3 || high == 4) ? high : WB_CONVERT_UPLOAD_FAILED;
            if (notify != nullptr) notify->OnConvertProgress(current.requestId, 0, 0, code);
            if (item != nullptr && m_files != nullptr) m_files->StopConvertFile(item->file);
            break;
        }
        case FILEMP_EVENT_FINISHED:
            WB_LOG("IRemoteFileConvertImp:: FILEMP_EVENT_FINISHED: %u.\n", current.requestId);
            break;
        case FILEMP_EVENT_PROGRESS: {
            uint32_t total = 0;
            uint32_t done = 0;
            if (m_files != nullptr) m_files->GetProgress(current.transferId, &total, &done);
            if (notify != nullptr) notify->OnConvertProgress(current.requestId, total, done, WB_CONVERT_PROGRESS);
            break;
        }
        case FILEMP_EVENT_CONVERTSTATE: {
            WB_LOG("IRemoteFileConvertImp:: FILEMP_EVENT_CONVERTSTATE:%u.\n", current.requestId);
            WB_LOG("FILEMP_EVENT_CONVERTSTATE state:%u.\n", high);
            if (high == 2 || high == 5) {
                std::unique_ptr<RemoteConvertItem> item = Take(low);
                if (notify != nullptr) notify->OnConvertFinished(current.requestId, &current, high == 5);
                if (m_files != nullptr) m_files->StopFile(current.transferId);
                break;
            }
            auto info = std::make_unique<FileConvertInfo>();
            if (m_files == nullptr || FAILED(m_files->GetFileConvertInfo(current.transferId, info.get()))) break;
            if (notify != nullptr) notify->OnConvertState(current.requestId, info.get());
            if (info->dwConvertStatus == CONVERT_STATE_SUCCESS && current.saveOnServer == 0) {
                WB_LOG("FILEMP_EVENT_CONVERTSTATE CONVERT_STATE_SUCCESS:%u.\n", current.requestId);
                m_files->StopFile(current.transferId);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace multiwhiteboard
