// A file manager (IFileManager) whose answers the test sets and whose calls it reads; the
// notify record given with each transfer is kept, so the test can deliver that transfer's
// events the way the file manager does. Calls may come from any thread.
#pragma once

#include <cstring>
#include <cwchar>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "filemanager/FileMgrMsg.h"
#include "filemanager/IFileManager.h"
#include "filetransfer/IFileMP2.h"
#include "framecore/base/WGuid.h"
#include "framecore/base/WTextConv.h"

namespace wbtest {

inline std::string Utf8(const wchar_t* text) {
    if (text == nullptr) return "(null)";
    std::string out(std::wcslen(text) * 4 + 1, '\0');
    WBASELIB::ConvertUnicodeToUtf8(text, out.data(), static_cast<int>(out.size()));
    out.resize(std::strlen(out.c_str()));
    return out;
}

inline std::string GuidText(const _GUID& g) {
    char text[64] = {};
    WBASELIB::StringFromGUID2(g, text, sizeof(text));
    return text;
}

class FakeFileManager : public IFileManager {
public:
    struct Transfer {
        uint32_t id = 0;
        WBASE_NOTIFY notify{};
    };

    // --- what the test sets
    uint32_t nextTransfer = 0x10001;  // 0: every start fails
    bool saveEnabled = true;
    uint32_t total = 0, done = 0;
    uint32_t checkCode = 0;
    uint16_t appId = 0;
    std::string addr;
    HRESULT srvInfoResult = S_OK;
    // Runs inside a start call once its transfer is known, before the call returns (events of
    // a transfer may come that early).
    std::function<void(uint32_t transfer)> onStarted;
    FileConvertInfo convertInfo;
    HRESULT subFileResult = S_OK;
    std::wstring subFilePath = L"/tmp/page.png";

    // --- what the test reads
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    std::vector<Transfer> Transfers() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_transfers;
    }
    // Delivers (event, (high << 16) | transfer id) through the record of that transfer.
    bool Deliver(uint32_t transfer, uint32_t event, uint16_t high) {
        WBASE_NOTIFY record{};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const Transfer& t : m_transfers)
                if (t.id == transfer) record = t.notify;
        }
        return WBASELIB::DeliverNotify(&record, event, (static_cast<int64_t>(high) << 16) | (transfer & 0xFFFF));
    }
    void ClearCalls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }
    int refs = 1;

    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (iid == IID_IFileManager || iid == IID_IUnknown) {
            *ppv = static_cast<IFileManager*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }

    HRESULT Initialize(IUnknown*, const char*, const char*) override { return S_OK; }
    HRESULT Login(uint16_t, const char*, const char*, uint32_t, uint32_t, uint32_t, const char*, const wchar_t*,
                  const char*, const char*, const char*, IFileListNotify*) override {
        return S_OK;
    }
    HRESULT Logout() override { return S_OK; }
    HRESULT AddDir(_GUID*, const _GUID&, const wchar_t*) override { return E_FAIL; }
    HRESULT DeleteDir(_GUID*) override { return E_FAIL; }
    HRESULT DeleteFile(_GUID*) override { return E_FAIL; }
    HRESULT Rename(_GUID*, const wchar_t*) override { return E_FAIL; }
    HRESULT MoveFile(_GUID*, _GUID*) override { return E_FAIL; }
    uint32_t StartSendFile(_GUID* guid, const wchar_t* path, const wchar_t* mainName, WBASE_NOTIFY* notify) override {
        return Start("StartSendFile " + GuidText(*guid) + " " + Utf8(path) + " " + Utf8(mainName), notify);
    }
    uint32_t StartSendFile2(WFILELISTITEM* item, const wchar_t* path, const wchar_t* mainName,
                            WBASE_NOTIFY* notify) override {
        return Start("StartSendFile2 " + GuidText(item->guidFile) + " parent " + GuidText(item->guidParent) +
                         " type " + std::to_string(item->wFileType) + " pages " +
                         std::to_string(item->wSubFileCount) + " " + std::to_string(item->wFileWidth) + "x" +
                         std::to_string(item->wFileHeight) + " name " + Utf8(item->strFileName) + " ext " +
                         Utf8(item->strFileExName) + " size " + std::to_string(item->dwFileSize) + " " + Utf8(path) +
                         " " + Utf8(mainName),
                     notify);
    }
    uint32_t StartSendFile3(_GUID* guid, const _GUID* parent, const wchar_t* path, const wchar_t* displayName,
                            uint8_t saveOnServer, const char* format, uint32_t quality,
                            WBASE_NOTIFY* notify) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            sendFile3Guids.push_back(*guid);
        }
        return Start("StartSendFile3 parent " + GuidText(*parent) + " " + Utf8(path) + " " + Utf8(displayName) +
                         " save " + std::to_string(saveOnServer) + " " + format + " " + std::to_string(quality),
                     notify);
    }
    HRESULT GetFileSrvInfo(uint32_t id, uint32_t* check, uint16_t* app, char* address, uint32_t size) override {
        Add("GetFileSrvInfo " + std::to_string(id));
        if (FAILED(srvInfoResult)) return srvInfoResult;
        *check = checkCode;
        *app = appId;
        std::snprintf(address, size, "%s", addr.c_str());
        return S_OK;
    }
    HRESULT GetFileConvertInfo(uint32_t id, FileConvertInfo* info) override {
        Add("GetFileConvertInfo " + std::to_string(id));
        *info = convertInfo;
        return S_OK;
    }
    uint32_t StartRecvFile(_GUID* guid, uint32_t check, uint16_t app, const char* link, const wchar_t* folder,
                           const wchar_t* saveAs, bool skipExisting, WBASE_NOTIFY* notify) override {
        return Start("StartRecvFile " + GuidText(*guid) + " " + std::to_string(check) + " " + std::to_string(app) +
                         " " + (link ? link : "(null)") + " " + Utf8(folder) + " " + Utf8(saveAs) + " " +
                         (skipExisting ? "skip" : "noskip"),
                     notify);
    }
    uint32_t GetSubFileCount(uint32_t) override { return 0; }
    HRESULT GetSubFileInfo(uint32_t id, uint32_t index, WSUBFILEITEM* info) override {
        Add("GetSubFileInfo " + std::to_string(id) + " " + std::to_string(index));
        if (FAILED(subFileResult)) return subFileResult;
        std::wcsncpy(info->szFilePath, subFilePath.c_str(), WSUBFILEITEM_PATH_CHARS - 1);
        info->dwFileSize = 1234;
        return S_OK;
    }
    HRESULT TransferSubFile(uint32_t id, uint32_t index, uint32_t range, bool limit) override {
        Add("TransferSubFile " + std::to_string(id) + " " + std::to_string(index) + " " + std::to_string(range) + " " +
            (limit ? "limit" : "nolimit"));
        return S_OK;
    }
    HRESULT ContinuedFile(uint32_t) override { return E_FAIL; }
    HRESULT PauseFile(uint32_t) override { return E_FAIL; }
    HRESULT StopFile(uint32_t id) override {
        Add("StopFile " + std::to_string(id));
        return S_OK;
    }
    HRESULT StopConvertFile(const _GUID& guid) override {
        Add("StopConvertFile " + GuidText(guid));
        return S_OK;
    }
    HRESULT GetProgress(uint32_t id, uint32_t* t, uint32_t* d) override {
        Add("GetProgress " + std::to_string(id));
        *t = total;
        *d = done;
        return S_OK;
    }
    HRESULT GetFileUrl(uint32_t, wchar_t*, uint32_t) override { return E_FAIL; }
    uint32_t GetErrorCode(uint32_t) override { return 0; }
    bool EnableSaveFileInServer() override { return saveEnabled; }
    HRESULT Refresh() override { return S_OK; }

    std::vector<_GUID> sendFile3Guids;

private:
    void Add(const std::string& call) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }
    uint32_t Start(const std::string& call, WBASE_NOTIFY* notify) {
        uint32_t id = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back(call + " msg " + std::to_string(notify ? notify->nMsgID : 0));
            if (nextTransfer == 0) return 0;
            id = nextTransfer++;
            m_transfers.push_back(Transfer{id, notify ? *notify : WBASE_NOTIFY{}});
        }
        if (onStarted) onStarted(id);
        return id;
    }

    std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<Transfer> m_transfers;
};

}  // namespace wbtest
