// One participant of a shared whiteboard: the component "MultiWhiteBoard" made through its
// module entry, as the conference core makes it, with a session manager of its own on
// 127.0.0.1, a file manager (a fake one unless the test gives the real one) and a recording
// listener that also notes the thread of every call and can take a picture of the boards it was
// told of on the whiteboard's own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <tinyxml.h>

#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/framework/MemoryAllocator.h"
#include "multiwhiteboard/IMultiWBGraphicsHelper.h"
#include "multiwhiteboard/IWMultiWhiteBoard.h"
#include "multiwhiteboard/MultiWBGraphicsHelper.h"
#include "multiwhiteboard/WBContainer.h"
#include "multiwhiteboard/WBDocData.h"
#include "tests/multiwhiteboard/BoardTestCore.h"
#include "tests/multiwhiteboard/FakeFileManager.h"
#include "tests/peers/sessionserver/SessionServer.h"
#include "tests/support/TestSupport.h"

namespace wbtest {

inline const _GUID kSharedDoc = {0xCAFE0098, 0x0102, 0x0304, {5, 6, 7, 8, 9, 10, 11, 12}};
inline constexpr uint32_t kCheckCode = 0xC0DE;
// What the conference core gives a participant who may work on boards.
inline constexpr uint32_t kFullAccess = multiwhiteboard::WB_ACCESS_MARK | multiwhiteboard::WB_ACCESS_DOC |
                                        multiwhiteboard::WB_ACCESS_PAGE;

// The framework services the component asks its factory for: only the memory allocator.
class AllocFactory : public IComponentFactory {
public:
    explicit AllocFactory(IMemoryAllocator* alloc) : m_alloc(alloc) {}
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (iid == IID_IMemoryAllocator && m_alloc != nullptr) {
            m_alloc->AddRef();
            *ppv = m_alloc;
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(REFCLSID, REFIID, IUnknown*, void**) override { return E_FAIL; }
    HRESULT EnumCategory(REFGUID, PFN_EnumCallback, uint64_t) override { return E_FAIL; }

private:
    IMemoryAllocator* m_alloc;
};

// The memory allocator a component gets from the framework, sized as the framework sizes it
// (buffers up to about 35 MB): a whole shared document is assembled in one of its buffers. The
// session stack's pool stops at 128 KB and is no stand-in for it.
class FrameworkAllocator {
public:
    FrameworkAllocator() : m_pool(new CMemoryAllocator) {
        m_pool->NonDelegatingAddRef();
        m_ok = m_pool->Init2(128, 0x21C0000, 2);
        m_pool->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&m_alloc));
    }
    ~FrameworkAllocator() {
        if (m_alloc != nullptr) m_alloc->Release();
        m_pool->NonDelegatingRelease();
    }
    FrameworkAllocator(const FrameworkAllocator&) = delete;
    FrameworkAllocator& operator=(const FrameworkAllocator&) = delete;
    bool Ok() const { return m_ok && m_alloc != nullptr; }
    IMemoryAllocator* Get() const { return m_alloc; }

private:
    CMemoryAllocator* m_pool;
    IMemoryAllocator* m_alloc = nullptr;
    bool m_ok = false;
};

// The text of a board as a participant holds it: name, owner, page count and the whole
// document with every page and object.
inline std::string BoardPicture(uint32_t id, multiwhiteboard::WBData* data) {
    TiXmlElement doc("Doc");
    data->m_document.Save(&doc);
    return "board " + std::to_string(id) + " " + data->m_status.m_name + " user " +
           std::to_string(data->m_status.m_userId) + " pages " +
           std::to_string(data->m_document.m_page_vector.size()) + " " + multiwhiteboard::WBElementText(doc);
}

class WhiteboardListener : public RecordingNotify {
public:
    // The boards this listener was told of (whiteboard thread only).
    void OnInitWB(uint32_t b, WBData* data) override {
        m_boards[b] = data;
        RecordingNotify::OnInitWB(b, data);
    }
    void OnCloseWB(uint32_t b) override {
        m_boards.erase(b);
        RecordingNotify::OnCloseWB(b);
    }
    void OnCloseAllWB() override {
        m_boards.clear();
        RecordingNotify::OnCloseAllWB();
    }
    // The picture of every board when the document arrived.
    void OnGetDocRep() override {
        Keep(Picture(), false);
        RecordingNotify::OnGetDocRep();
    }
    // A pointer move from another participant takes a picture when one was asked for.
    void OnSetIndicator(uint32_t b, tagPOINT p) override {
        bool wanted = false;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            wanted = m_wanted;
        }
        if (wanted) Keep(Picture(), true);
        RecordingNotify::OnSetIndicator(b, p);
    }
    // Forgets a board this participant closed itself, which its listener is not told of
    // (whiteboard thread only).
    void ForgetBoard(uint32_t b) { m_boards.erase(b); }
    // Runs action once, on the whiteboard thread, right after the next object change of
    // another is heard (as a user acting on it would).
    void RunAfterNextChange(std::function<void()> action) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_afterChange = std::move(action);
    }
    void OnModifyWBObject(uint32_t b, int32_t page, multiwhiteboard::WBGraphicsObj* obj) override {
        RecordingNotify::OnModifyWBObject(b, page, obj);
        std::function<void()> action;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            action.swap(m_afterChange);
        }
        if (action) action();
    }
    void WantPicture() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_wanted = true;
    }
    std::string TakenPicture() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_picture;
    }

private:
    std::string Picture() {
        std::string out;
        for (auto& [id, data] : m_boards) out += BoardPicture(id, data) + "\n";
        return out;
    }
    void Keep(const std::string& picture, bool asked) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_picture = picture;
        if (asked) m_wanted = false;
    }

    std::map<uint32_t, WBData*> m_boards;
    std::mutex m_mutex;
    bool m_wanted = false;
    std::function<void()> m_afterChange;
    std::string m_picture;
};

class Participant {
public:
    // Starts the session manager and makes the component; Join creates the shared document.
    Participant(zmpeer::SessionStack& stack, IUnknown* files = nullptr)
        : client(stack, nullptr), factory(memory.Get()) {
        started = client.Start();
        // The endpoint owns its manager: this reference keeps the component's release from
        // freeing it.
        client.Manager().NonDelegatingAddRef();
        void* p = nullptr;
        made = WDllCreateComponent_MultiWhiteBoard(multiwhiteboard::CLSID_WMultiWhiteBoard,
                                                   multiwhiteboard::IID_IWMultiWhiteBoard, nullptr, &factory,
                                                   &p) == S_OK;
        wb = static_cast<multiwhiteboard::IWMultiWhiteBoard*>(p);
        if (wb != nullptr)
            initialized = wb->Initialize(static_cast<ISessionManager2*>(&client.Manager()),
                                         files != nullptr ? files : static_cast<IUnknown*>(&fakeFiles)) == 0;
    }
    ~Participant() {
        if (wb != nullptr) wb->Release();
        client.Stop();
    }
    Participant(const Participant&) = delete;
    Participant& operator=(const Participant&) = delete;

    bool Ok() const { return memory.Ok() && started && made && initialized; }
    // Create in the shared mode against the server.
    HRESULT Join(uint32_t userId, const std::string& addr, uint16_t appId) {
        return Create(multiwhiteboard::WB_OPENMODE_NETSHARE, userId, addr, appId, &notify);
    }
    HRESULT Create(uint32_t mode, uint32_t userId, const std::string& addr, uint16_t appId,
                   multiwhiteboard::IMultiWhiteBoardNotify* listener) {
        return wb->Create(mode, &kSharedDoc, userId, kCheckCode, appId, addr.c_str(), folder.str().c_str(), listener);
    }

    zmpeer::SessionEndpoint client;
    FrameworkAllocator memory;
    AllocFactory factory;
    FakeFileManager fakeFiles;
    zmtest::TempDir folder;
    WhiteboardListener notify;
    multiwhiteboard::IWMultiWhiteBoard* wb = nullptr;
    bool started = false;
    bool made = false;
    bool initialized = false;
};

}  // namespace wbtest
