#include "ZODudu/WAVDevice/GlobalDeviceManager.h"

#include <cstring>
#include <cwchar>

#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "ZODudu/WVideo/CamCaptureSource/VideoDevSourceOutWriteAdapter.h"

namespace av_device {

namespace {

constexpr char kManagerLog[] = "ZODudu/WAVDevice/GlobalDeviceManager";
constexpr wchar_t kDefaultDevice[] = L"iOS Video Capture";
constexpr wchar_t kReportedName[] = L"IOS Video Capture";

void CopyWide(wchar_t (&field)[VidDevInf::kTextChars], const wchar_t* text) {
    std::memset(field, 0, sizeof(field));
    if (text == nullptr) return;
    std::wcsncpy(field, text, VidDevInf::kTextChars - 1);
}

bool SameId(const VidDevInf& a, const VidDevInf& b) { return std::wcscmp(a.szDeviceID, b.szDeviceID) == 0; }

void ClearSlot(VidDevInf& slot, int32_t index) {
    std::memset(&slot, 0, sizeof(slot));
    slot.index = index;
}

}  // namespace

std::atomic<uint32_t> CGlobalDeviceManager::s_nextStmId{0};

CGlobalDeviceManager::CGlobalDeviceManager(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("GlobalDeviceManager", outer, factory) {
    AVDEV_LOG(kManagerLog, "Construction Component");
    for (int32_t s = 0; s < kTableSlots; ++s) ClearSlot(m_devices[s], s);
    std::memset(m_incoming, 0, sizeof(m_incoming));
    RegisterDefaultAdapter();
    m_forbidRender.store(false);
}

CGlobalDeviceManager::~CGlobalDeviceManager() {
    AVDEV_LOG(kManagerLog, "INF:Destruction CGlobalDeviceManager Component");
    {
        WBASELIB::WAutoLock lock(&m_tableLock);
        for (int32_t s = 0; s < kTableSlots; ++s) {
            IVideoDevSource* source = m_devices[s].source;
            // A removed device's source went back to its caller; a source listed in two slots
            // is released once.
            bool release = source != nullptr && m_devices[s].state == 1;
            for (int32_t e = 0; release && e < s; ++e)
                if (m_devices[e].source == source && m_devices[e].state == 1) release = false;
            if (release) source->Release();
        }
        for (int32_t s = 0; s < kTableSlots; ++s) ClearSlot(m_devices[s], s);
    }
    if (m_engine != nullptr && m_engineHeld) m_engine->Release();
    m_engine = nullptr;
}

HRESULT CGlobalDeviceManager::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    AVDEV_LOG(kManagerLog, "INF:Call NonDelegatingQueryInterface");
    if (ppv == nullptr) return E_POINTER;
    if (iid == IID_IAVDevManager) return GetComponentInterface(static_cast<IAVDevManager*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

// ---- audio, answered by the engine ----

HRESULT CGlobalDeviceManager::AddAudioPlugin(IAVPlugin* plugin, wchar_t* name) {
    AVDEV_LOG(kManagerLog, "Call AddAudioPlugin[%p, %ls]", static_cast<void*>(plugin), name ? name : L"");
    if (m_engine == nullptr) return E_FAIL;
    return m_engine->AddAudioPlugin(plugin, name);
}

HRESULT CGlobalDeviceManager::AddVideoPlugin(IAVPlugin* plugin, wchar_t* name) {
    if (plugin == nullptr || name == nullptr) return E_POINTER;
    AVDEV_LOG(kManagerLog, "Call AddVideoPlugin[%p, %ls]: video plug-ins are not supported", static_cast<void*>(plugin),
              name);
    return E_FAIL;
}

HRESULT CGlobalDeviceManager::RemoveAudioPlugin(IAVPlugin* plugin) {
    AVDEV_LOG(kManagerLog, "Call Interface RemoveAudioPlugin[%p]\n", static_cast<void*>(plugin));
    if (m_engine == nullptr) return E_FAIL;
    return m_engine->RemoveAudioPlugin(plugin);
}

HRESULT CGlobalDeviceManager::RemoveVideoPlugin(IAVPlugin*) { return 0; }

int32_t CGlobalDeviceManager::GetAudioCapDevCount() {
    AVDEV_LOG(kManagerLog, "Call GetAudioCapDevCount");
    if (m_engine == nullptr) return 0;
    return m_engine->GetCapDevCount();
}

HRESULT CGlobalDeviceManager::GetAudioCapDevInfo(int32_t index, wchar_t* name, uint32_t length) {
    AVDEV_LOG(kManagerLog, "Call GetAudioCapDevInfo nDevIndex[%d]", index);
    if (m_engine == nullptr) return E_FAIL;
    return m_engine->GetCapDevInfo(index, name, int32_t(length > INT32_MAX ? INT32_MAX : length));
}

bool CGlobalDeviceManager::Initialize(IAudioEngine* engine, bool holdReference) {
    AVDEV_LOG(kManagerLog, "Call Initialize");
    if (engine == nullptr) return false;
    if (m_engine != nullptr && m_engineHeld) m_engine->Release();
    m_engine = engine;
    m_engineHeld = holdReference;
    if (holdReference) engine->AddRef();
    UpdateAudioDevice();
    return true;
}

void CGlobalDeviceManager::UpdateAudioDevice() {
    AVDEV_LOG(kManagerLog, "Call Interface UpdateAudioCaptureDevice\n");
    if (m_engine != nullptr) m_engine->UpdateAudioDevice();
}

void CGlobalDeviceManager::UnInitialize() { AVDEV_LOG(kManagerLog, "CGlobalDeviceManager UnInitialized.\n"); }

void CGlobalDeviceManager::SetForbidRender(bool forbid) {
    m_forbidRender.store(forbid);
    AVDEV_LOG(kManagerLog, "SetForbidRender, set %d", int(forbid));
}

uint32_t CGlobalDeviceManager::MallocStmID() { return s_nextStmId.fetch_add(1) + 1; }

// ---- the video device table ----

int32_t CGlobalDeviceManager::PresentCount() const {
    int32_t n = 0;
    for (int32_t s = 0; s < m_maxDevices; ++s)
        if (m_devices[s].state == 1) ++n;
    return n;
}

int32_t CGlobalDeviceManager::SnapshotPresent(VidDevInf* out) const {
    int32_t n = 0;
    for (int32_t s = 0; s < m_maxDevices; ++s)
        if (m_devices[s].state == 1) out[n++] = m_devices[s];
    return n;
}

int32_t CGlobalDeviceManager::GetVideoCapDevCount() {
    int32_t n = 0;
    {
        WBASELIB::WAutoLock lock(&m_tableLock);
        n = PresentCount();
    }
    AVDEV_LOG(kManagerLog, "Call GetVideoCapDevCount[%d]", n);
    return n;
}

HRESULT CGlobalDeviceManager::GetVideoCapDevInfo(int32_t index, wchar_t* name, uint32_t length) {
    AVDEV_LOG(kManagerLog, "Call Interface GetVideoCapDevInfo nDevIndex[%d, %p, %u].\n", index,
              static_cast<void*>(name), length);
    if (name == nullptr || length == 0) return E_INVALIDARG;
    WBASELIB::WAutoLock lock(&m_tableLock);
    if (length < kNameChars) return 0;
    std::wcscpy(name, kReportedName);
    return 0;
}

int32_t CGlobalDeviceManager::GetVideoCapDevInfo(VideoCapDeviceInfo* records, uint32_t count) {
    AVDEV_LOG(kManagerLog, "Call GetVideoCapDevInfo[%p %d]", static_cast<void*>(records), int(count));
    if (records == nullptr) return 0;
    WBASELIB::WAutoLock query(&m_queryLock);
    WBASELIB::WAutoLock lock(&m_tableLock);
    uint32_t written = 0;
    for (int32_t s = 0; s < m_maxDevices && written < count; ++s) {
        const VidDevInf& d = m_devices[s];
        if (d.state != 1) continue;
        VideoCapDeviceInfo& r = records[written++];
        r.nDeviceIndex = d.index;
        r.pPlugin = d.plugin;
        std::memcpy(r.szDeviceID, d.szDeviceID, sizeof(r.szDeviceID));
        std::memcpy(r.szDeviceName, d.szDeviceName, sizeof(r.szDeviceName));
        std::memcpy(r.szDeviceExtra, d.szDeviceExtra, sizeof(r.szDeviceExtra));
    }
    return int32_t(written);
}

bool CGlobalDeviceManager::SetMaxNumVideoCapDevices(int32_t count) {
    // The table has kTableSlots slots: a larger maximum would read past it.
    if (count < 1 || count > kTableSlots) return false;
    WBASELIB::WAutoLock lock(&m_tableLock);
    m_maxDevices = count;
    return true;
}

bool CGlobalDeviceManager::UpdateVideoDevSourceInternal(const VidDevInf* records, int32_t n) {
    WBASELIB::WAutoLock lock(&m_tableLock);
    if (records == nullptr || n < 1 || n > kIncomingSlots) {
        AVDEV_LOG(kManagerLog, "INF:UpdateDevicesInfo Clear Local Devices %p : %d.\n",
                  static_cast<const void*>(records), n);
        return false;
    }
    std::memset(m_incoming, 0, sizeof(m_incoming));
    std::memcpy(m_incoming, records, sizeof(VidDevInf) * size_t(n));

    bool wasPresent[kTableSlots] = {};
    bool listed[kTableSlots] = {};   // the slots an identifier can keep: present or plug-in devices
    for (int32_t s = 0; s < m_maxDevices; ++s) {
        VidDevInf& slot = m_devices[s];
        wasPresent[s] = slot.state == 1;
        listed[s] = slot.state == 1 || slot.kind == 2;
        if (slot.kind != 2) {
            slot.state = 0;
            slot.index = s;
        }
    }
    for (int32_t r = 0; r < n; ++r) m_incoming[r].state = 2;

    for (int32_t s = 0; s < m_maxDevices; ++s) {
        if (!listed[s]) continue;
        // A record keeps one slot only: two devices under one identifier each keep their own.
        for (int32_t r = 0; r < n; ++r) {
            if (m_incoming[r].state == 2 && SameId(m_devices[s], m_incoming[r])) {
                m_devices[s].state = 1;
                m_incoming[r].state = 1;
                break;
            }
        }
    }
    // A device present before and not listed again goes with its slot: its source is released
    // below unless a device of the new table still uses it. (A removed device's source went back
    // to its caller and is not touched.)
    IVideoDevSource* dropped[kTableSlots] = {};
    int32_t droppedCount = 0;
    for (int32_t s = 0; s < m_maxDevices; ++s) {
        if (m_devices[s].state != 0) continue;
        if (wasPresent[s] && m_devices[s].source != nullptr) dropped[droppedCount++] = m_devices[s].source;
        ClearSlot(m_devices[s], s);
    }

    for (int32_t s = 0; s < m_maxDevices; ++s) {
        VidDevInf& slot = m_devices[s];
        for (int32_t r = 0; r < n; ++r) {
            VidDevInf& rec = m_incoming[r];
            // Only new records go into free slots; a free slot's identifier is empty, so a device
            // registered without an identifier is placed like any other.
            if (rec.state != 2 || slot.state != 0) continue;
            std::memcpy(slot.szDeviceID, rec.szDeviceID, sizeof(slot.szDeviceID));
            std::memcpy(slot.szDeviceName, rec.szDeviceName, sizeof(slot.szDeviceName));
            std::memcpy(slot.szDeviceExtra, rec.szDeviceExtra, sizeof(slot.szDeviceExtra));
            if (rec.plugin != nullptr) {
                slot.plugin = rec.plugin;
                slot.kind = 2;
            }
            // Each device keeps the source it was registered with.
            slot.source = rec.source;
            slot.state = 1;
            rec.state = 1;
            break;
        }
    }
    for (int32_t s = 0; s < m_maxDevices; ++s)
        if (m_devices[s].state == 1 && m_devices[s].source == nullptr) m_devices[s].source = m_incoming[0].source;
    for (int32_t d = 0; d < droppedCount; ++d) {
        bool used = false;
        for (int32_t s = 0; s < kTableSlots && !used; ++s) used = m_devices[s].source == dropped[d];
        for (int32_t e = 0; e < d && !used; ++e) used = dropped[e] == dropped[d];
        if (!used) dropped[d]->Release();
    }
    return true;
}

int32_t CGlobalDeviceManager::AddVideoDevSourceExternal(IVideoDevSource* source, const wchar_t* name,
                                                        const wchar_t* id) {
    VidDevInf record;
    std::memset(&record, 0, sizeof(record));
    record.kind = 1;
    CopyWide(record.szDeviceName, name);
    CopyWide(record.szDeviceID, id);
    return AddVideoDevSourceExternalPluginAndDev(source, nullptr, &record);
}

int32_t CGlobalDeviceManager::AddVideoDevSourceExternalPluginAndDev(IVideoDevSource* source, IAVPlugin* plugin,
                                                                    VidDevInf* record) {
    if (source == nullptr || record == nullptr) return 0;
    WBASELIB::WAutoLock lock(&m_tableLock);
    VidDevInf local[kTableSlots + 1];
    int32_t n = SnapshotPresent(local);
    record->plugin = plugin;
    record->source = source;
    if (plugin != nullptr) record->state = 1;
    local[n++] = *record;
    if (n > m_maxDevices) {
        AVDEV_LOG(kManagerLog, "AddVideoDevSourceExternalPluginAndDev :%d", n);
        return 0;
    }
    UpdateVideoDevSourceInternal(local, n);
    return n;
}

void CGlobalDeviceManager::RegisterDefaultAdapter() {
    auto* adapter = new WVideo::VideoDevSourceOutWriteAdapter();
    if (AddVideoDevSourceExternal(adapter, kDefaultDevice, kDefaultDevice) == 0) adapter->Release();
}

void CGlobalDeviceManager::RemoveVideoDevSource(IVideoDevSource* source) {
    AVDEV_LOG(kManagerLog, "RemoveVideoDevSource");
    if (source == nullptr) return;
    {
        WBASELIB::WAutoLock lock(&m_tableLock);
        for (int32_t s = 0; s < m_maxDevices; ++s) {
            if (m_devices[s].source == source && m_devices[s].state == 1) {
                m_devices[s].state = 0;
                break;
            }
        }
    }
    AVDEV_LOG(kManagerLog, "RemoveVideoDevSource success");
}

IVideoDevSource* CGlobalDeviceManager::GetVideoDevSource(uint64_t index) {
    if (index > 63) return nullptr;
    WBASELIB::WAutoLock lock(&m_tableLock);
    for (int32_t s = 0; s < m_maxDevices; ++s)
        if (uint64_t(m_devices[s].index) == index) return m_devices[s].source;
    return nullptr;
}

HRESULT CGlobalDeviceManager::NotifyCapDeviceChange() {
    AVDEV_LOG(kManagerLog, "Call Interface NotifyCapDeviceChange.\n");
    // One lock from the count to the update: two changes at once bring back one default device.
    WBASELIB::WAutoLock lock(&m_tableLock);
    if (GetVideoCapDevCount() == 0) RegisterDefaultAdapter();
    VidDevInf local[kTableSlots];
    const int32_t n = SnapshotPresent(local);
    UpdateVideoDevSourceInternal(local, n);
    return 0;
}

HRESULT CGlobalDeviceManager::GetVideoDevSourceInstance(uint32_t stmid, Video_Param* param, IVideoDevSource** out) {
    if (param == nullptr || out == nullptr) return E_POINTER;
    *out = nullptr;
    WBASELIB::WAutoLock query(&m_queryLock);
    const int32_t index = param->CapParam.nCapDevIndex;
    if (index < 0 || index > 63) return E_FAIL;
    IVideoDevSource* source = GetVideoDevSource(uint64_t(index));
    if (source != nullptr) {
        if (FAILED(source->StartCapture(param, stmid))) {
            AVDEV_LOG(kManagerLog, "ERR:GetVideoDevSource stmid[%d] StartCapture fail", int(stmid));
            source->StopCapture();
            return E_FAIL;
        }
        *out = source;
    }
    AVDEV_LOG(kManagerLog, "GetVideoDevSource stmid[%d]", int(stmid));
    return 0;
}

bool CGlobalDeviceManager::NeedRecreateVideoCapture(int32_t oldIndex, int32_t newIndex) {
    AVDEV_LOG(kManagerLog, "Call Interface NeedRecreateVideoCapture nOldDevIndex[%d] nNewDevIndex[%d]", oldIndex,
              newIndex);
    if (oldIndex == newIndex) return false;
    WBASELIB::WAutoLock query(&m_queryLock);
    WBASELIB::WAutoLock lock(&m_tableLock);
    // Only a device that is there counts: a free slot also carries its slot number as index, but
    // a capture restarted on it would find no source and leave the stream idle.
    for (int32_t s = 0; s < m_maxDevices; ++s)
        if (m_devices[s].index == newIndex && m_devices[s].state == 1 && m_devices[s].source != nullptr) return true;
    return false;
}

VidDevInf CGlobalDeviceManager::Slot(int32_t slot) {
    WBASELIB::WAutoLock lock(&m_tableLock);
    VidDevInf copy;
    std::memset(&copy, 0, sizeof(copy));
    if (slot >= 0 && slot < kTableSlots) copy = m_devices[slot];
    return copy;
}

}  // namespace av_device
