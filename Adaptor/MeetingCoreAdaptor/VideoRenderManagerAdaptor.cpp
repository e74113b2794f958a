#include "Adaptor/MeetingCoreAdaptor/VideoRenderManagerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/RectEdges.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "ZODudu/WVideo/VideoParam.h"
#include "framecore/base/WRect.h"
#include "framecore/base/WTextConv.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "platform/MainLoop.h"

namespace {

constexpr int kRenderWideChars = 256;

// The text as the core takes it: wide, at most 255 characters, in a cleared buffer.
struct RenderWideText {
    explicit RenderWideText(const std::string& text) {
        std::memset(chars, 0, sizeof(chars));
        WBASELIB::ConvertUtf8ToUnicode(text.c_str(), chars, kRenderWideChars);
        chars[kRenderWideChars - 1] = 0;
    }
    wchar_t chars[kRenderWideChars];
};

// One live adaptor's receiver of render messages.
struct RenderReceiver {
    std::weak_ptr<void> target;
    VideoRenderManagerAdaptor::RenderAction action;
};

// The live adaptors by serial number (see the header); g_renderLock is a leaf.
std::mutex g_renderLock;
std::unordered_map<uint64_t, RenderReceiver>& LiveRenderAdaptors() {
    static auto* live = new std::unordered_map<uint64_t, RenderReceiver>();
    return *live;
}
std::atomic<uint64_t> g_renderSerial{0};

bool RenderAdaptorAlive(uint64_t serial) {
    std::lock_guard<std::mutex> hold(g_renderLock);
    return LiveRenderAdaptors().count(serial) != 0;
}

CConfDataContainer& RenderContainer() { return CConfDataContainer::getInstance(); }

}  // namespace

VideoRenderManagerAdaptor::VideoRenderManagerAdaptor() : m_serial(++g_renderSerial) {
    std::lock_guard<std::mutex> hold(g_renderLock);
    LiveRenderAdaptors().emplace(m_serial, RenderReceiver{});
}

VideoRenderManagerAdaptor::~VideoRenderManagerAdaptor() {
    RenderReceiver gone;  // released after the lock is let go
    {
        std::lock_guard<std::mutex> hold(g_renderLock);
        auto it = LiveRenderAdaptors().find(m_serial);
        if (it != LiveRenderAdaptors().end()) {
            gone = std::move(it->second);
            LiveRenderAdaptors().erase(it);
        }
    }
    m_manager = nullptr;
}

// ---- binding ----

IVideoRenderManager* VideoRenderManagerAdaptor::videoRenderManager() {
    checkCurrentVideoRender();
    return m_manager;
}

bool VideoRenderManagerAdaptor::setLocalRenderManagerWithIndex(int64_t index) {
    m_index = index;
    m_chosen = true;
    m_manager = RenderContainer().GetLocalRenderManager(static_cast<int32_t>(index));
    return m_manager != nullptr;
}

bool VideoRenderManagerAdaptor::setForRemoteRenderManager() {
    m_chosen = true;
    m_manager = RenderContainer().GetRemoteVideoRenderManager();
    return m_manager != nullptr;
}

void VideoRenderManagerAdaptor::checkCurrentVideoRender() {
    if (!m_chosen) return;
    if (m_index == 0) {
        IVideoRenderManager* remote = RenderContainer().GetRemoteVideoRenderManager();
        if (m_manager != remote) m_manager = remote;
        return;
    }
    if (m_index >= 1) {
        IVideoRenderManager* local = RenderContainer().GetLocalRenderManager(static_cast<int32_t>(m_index));
        if (m_manager != local) m_manager = local;
    }
}

// ---- renders ----

void VideoRenderManagerAdaptor::SetTarget(std::weak_ptr<void> target, RenderAction action) {
    RenderReceiver old;  // released after the lock is let go
    std::lock_guard<std::mutex> hold(g_renderLock);
    RenderReceiver& receiver = LiveRenderAdaptors()[m_serial];
    old = std::exchange(receiver, RenderReceiver{std::move(target), std::move(action)});
}

uint64_t VideoRenderManagerAdaptor::AddRenderTo(IVideoRenderManager* manager, void* view) {
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pCallback = &VideoRenderManagerAdaptor::RenderCallback;
    notify.nMsgID = kRenderMsgID;
    notify.dwUserData = m_serial;
    uint32_t renderID = 0;
    if (FAILED(manager->AddRender(view, &notify, &renderID))) return 0;
    return renderID;
}

uint64_t VideoRenderManagerAdaptor::addRender(void* view, std::weak_ptr<void> target, RenderAction action) {
    SetTarget(std::move(target), std::move(action));
    IVideoRenderManager* manager = videoRenderManager();
    return manager == nullptr ? 0 : AddRenderTo(manager, view);
}

uint64_t VideoRenderManagerAdaptor::addLocalRender(void* view, std::weak_ptr<void> target, RenderAction action) {
    SetTarget(std::move(target), std::move(action));
    IVideoRenderManager* local = RenderContainer().GetLocalRenderManager(0);
    return local == nullptr ? 0 : AddRenderTo(local, view);
}

int64_t VideoRenderManagerAdaptor::removeRender(uint64_t renderID) {
    IVideoRenderManager* manager = videoRenderManager();
    if (manager == nullptr || RenderContainer().GetRemoteVideoRenderManager() == nullptr) return 0;
    return manager->RemoveRender(static_cast<uint32_t>(renderID));
}

int64_t VideoRenderManagerAdaptor::pauseRender(uint64_t renderID, bool pause) {
    IVideoRenderManager* manager = videoRenderManager();
    if (manager == nullptr || RenderContainer().GetRemoteVideoRenderManager() == nullptr) return 0;
    return manager->PauseRender(static_cast<uint32_t>(renderID), pause);
}

int64_t VideoRenderManagerAdaptor::setDisplayMode(uint64_t renderID, int32_t mode) {
    IVideoRenderManager* manager = videoRenderManager();
    if (manager == nullptr || RenderContainer().GetRemoteVideoRenderManager() == nullptr) return 0;
    return manager->SetDisplayMode(static_cast<uint32_t>(renderID), mode);
}

int64_t VideoRenderManagerAdaptor::setSyncTime(uint64_t renderID, PlaySyncTimeHolder* syncTime) {
    IVideoRenderManager* manager = videoRenderManager();
    if (manager == nullptr) return 0;
    return manager->SetSyncTime(static_cast<uint32_t>(renderID),
                                syncTime != nullptr ? syncTime->getPlaySyncTimePtr() : nullptr);
}

int64_t VideoRenderManagerAdaptor::write(uint64_t renderID, unsigned char* data, uint32_t dataLen) {
    IVideoRenderManager* manager = videoRenderManager();
    if (manager == nullptr) return 0;
    return manager->Write(static_cast<uint32_t>(renderID), data, dataLen, nullptr);
}

int64_t VideoRenderManagerAdaptor::setRenderPos(uint64_t renderID, const zmplatform::CGRect& rect) {
    IVideoRenderManager* manager = videoRenderManager();
    if (manager == nullptr) return 0;
    tagRECT r;
    r.left = meetingcoreadaptor::CutEdge(rect.origin.x);
    r.top = meetingcoreadaptor::CutEdge(rect.origin.y);
    r.right = meetingcoreadaptor::CutEdge(rect.origin.x + rect.size.width);
    r.bottom = meetingcoreadaptor::CutEdge(rect.origin.y + rect.size.height);
    return manager->SetRenderPos(static_cast<uint32_t>(renderID), &r);
}

int64_t VideoRenderManagerAdaptor::show(uint64_t renderID, bool showOrNot) {
    IVideoRenderManager* manager = videoRenderManager();
    if (manager == nullptr) return 0;
    return manager->Show(static_cast<uint32_t>(renderID), showOrNot);
}

int64_t VideoRenderManagerAdaptor::showText(uint64_t renderID, const std::string& text) {
    IVideoRenderManager* manager = videoRenderManager();
    if (manager == nullptr) return 0;
    RenderWideText wide(text);
    return manager->ShowText(static_cast<uint32_t>(renderID), wide.chars);
}

int64_t VideoRenderManagerAdaptor::onDraw(uint64_t renderID) {
    IVideoRenderManager* manager = videoRenderManager();
    if (manager == nullptr) return 0;
    return manager->OnDraw(static_cast<uint32_t>(renderID));
}

int64_t VideoRenderManagerAdaptor::savePicture(uint64_t renderID, const std::string& filePath) {
    IVideoRenderManager* manager = videoRenderManager();
    if (manager == nullptr) return 0;
    RenderWideText wide(filePath);
    return manager->SavePicture(static_cast<uint32_t>(renderID), wide.chars);
}

int64_t VideoRenderManagerAdaptor::getState(uint64_t renderID, VideoRender_StateObj* state) {
    IVideoRenderManager* manager = videoRenderManager();
    if (manager == nullptr || state == nullptr) return 0;
    VideoRender_State core;
    std::memset(&core, 0, sizeof(core));
    const HRESULT hr = manager->GetState(static_cast<uint32_t>(renderID), &core);
    state->nFrameRate = core.nFrameRate;
    state->nBitrate = core.nBitrate;
    state->nEncoderID = core.nEncoderID;
    state->dwWidth = core.dwWidth;
    state->dwHeight = core.dwHeight;
    return hr;
}

int64_t VideoRenderManagerAdaptor::showText2(uint64_t renderID, const std::string& text, uint32_t color, int32_t num,
                                             int32_t den, int32_t xPos, int32_t yPos) {
    IVideoRenderManager* manager = videoRenderManager();
    if (manager == nullptr) return 0;
    RenderWideText wide(text);
    return manager->ShowText2(static_cast<uint32_t>(renderID), wide.chars, color, num, den, xPos, yPos);
}

int64_t VideoRenderManagerAdaptor::showText3(uint64_t renderID, int32_t textIndex, const std::string& text,
                                             uint32_t color, int32_t num, int32_t den, int32_t xPos, int32_t yPos) {
    IVideoRenderManager* manager = videoRenderManager();
    if (manager == nullptr) return 0;
    RenderWideText wide(text);
    return manager->ShowText3(static_cast<uint32_t>(renderID), textIndex, wide.chars, color, num, den, xPos, yPos);
}

int64_t VideoRenderManagerAdaptor::readLastFrame(uint64_t renderID, unsigned char* buffer, uint64_t* size) {
    IVideoRenderManager* manager = videoRenderManager();
    if (manager == nullptr || size == nullptr) return 0;
    uint32_t low = static_cast<uint32_t>(*size);
    const HRESULT hr = manager->ReadLastFrame(static_cast<uint32_t>(renderID), buffer, &low);
    *size = (*size & 0xFFFFFFFF00000000ull) | low;
    return hr;
}

int64_t VideoRenderManagerAdaptor::setRenderWnd(uint64_t renderID, void* wnd) {
    IVideoRenderManager* manager = videoRenderManager();
    if (manager == nullptr) return 0;
    return manager->SetRenderWnd(static_cast<uint32_t>(renderID), wnd);
}

int64_t VideoRenderManagerAdaptor::setRawDataCallback(uint64_t, std::weak_ptr<void>, RenderAction) { return 0; }

// ---- messages ----

int VideoRenderManagerAdaptor::RenderCallback(uint32_t msgID, uint64_t event, int64_t param, uint32_t reserved,
                                              uint64_t userData) {
    if (msgID != kRenderMsgID) return 0;
    RenderReceiver receiver;
    {
        std::lock_guard<std::mutex> hold(g_renderLock);
        auto it = LiveRenderAdaptors().find(userData);
        if (it == LiveRenderAdaptors().end()) return 0;
        receiver = it->second;
    }
    zmplatform::Value::Dict message;
    message.emplace("nMsgID", zmplatform::Value(msgID));
    message.emplace("wParam", zmplatform::Value(static_cast<uint32_t>(event)));
    message.emplace("lParam", zmplatform::Value(static_cast<uint32_t>(static_cast<uint64_t>(param))));
    message.emplace("dwReserved", zmplatform::Value(static_cast<uint64_t>(reserved)));
    zmplatform::MainLoop::PostToMain([serial = userData, target = std::move(receiver.target),
                                      action = std::move(receiver.action),
                                      value = zmplatform::Value(std::move(message))] {
        if (!action || !RenderAdaptorAlive(serial)) return;
        if (std::shared_ptr<void> strong = target.lock()) action(strong, value);
    });
    return 1;
}
