// CGlobalDeviceManager ("GlobalDeviceManager"): the process's registry of capture devices
// (IAVDevManager) and the allocator of stream identifiers. It keeps a table of video capture
// devices, each backed by a capture source it owns; at construction it registers the default
// camera adapter (WVideo::VideoDevSourceOutWriteAdapter) as "iOS Video Capture" in slot 0. Audio
// questions go to the audio engine handed to Initialize; without one they answer 0x80004005 (0
// for counts). It also holds the process-wide forbid-render switch.
//
// Device updates keep every device whose identifier is listed again at its slot (its index), free
// the slots of the others and put each new device into the lowest free slot; the incoming
// records go through a table embedded in the manager, so an update allocates nothing.
//
// Threads and locks, in this order: m_queryLock serialises the description read,
// GetVideoDevSourceInstance and NeedRecreateVideoCapture; m_tableLock guards the device table
// (every change and every read of it, also inside those three), the maximum and nothing else.
// Capture sources are called under m_queryLock (StartCapture, StopCapture) and m_tableLock
// (Release at destruction; the default adapter is also made and registered under it); a source
// must not call the manager from those calls. The engine is called without either lock. The
// forbid-render flag and the stream identifier counter are atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "ZODudu/WAVDevice/IAVDevManager.h"
#include "ZODudu/WAVDevice/IAudioEngine.h"
#include "framecore/base/WLock.h"
#include "framecore/framework/FrameUnknown.h"

namespace av_device {

class CGlobalDeviceManager : public IAVDevManager, public FRAMEWORKSDK::CFrameUnknown {
public:
    static constexpr int32_t kTableSlots = 6;
    static constexpr int32_t kIncomingSlots = 64;
    static constexpr uint32_t kNameChars = 64;   // buffer a device name needs

    explicit CGlobalDeviceManager(IUnknown* outer = nullptr, IComponentFactory* factory = nullptr);
    ~CGlobalDeviceManager() override;

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    HRESULT AddAudioPlugin(IAVPlugin* plugin, wchar_t* name) override;
    HRESULT AddVideoPlugin(IAVPlugin* plugin, wchar_t* name) override;
    HRESULT RemoveAudioPlugin(IAVPlugin* plugin) override;
    HRESULT RemoveVideoPlugin(IAVPlugin* plugin) override;
    int32_t GetAudioCapDevCount() override;
    HRESULT GetAudioCapDevInfo(int32_t index, wchar_t* name, uint32_t length) override;
    int32_t GetVideoCapDevCount() override;
    HRESULT GetVideoCapDevInfo(int32_t index, wchar_t* name, uint32_t length) override;
    int32_t GetVideoCapDevInfo(VideoCapDeviceInfo* records, uint32_t count) override;
    HRESULT NotifyCapDeviceChange() override;
    bool SetMaxNumVideoCapDevices(int32_t count) override;
    int32_t AddVideoDevSourceExternal(IVideoDevSource* source, const wchar_t* name, const wchar_t* id) override;
    void RemoveVideoDevSource(IVideoDevSource* source) override;
    IVideoDevSource* GetVideoDevSource(uint64_t index) override;
    bool IsForbidRender() override { return m_forbidRender.load(); }

    // Stores the engine, holding one reference unless the caller keeps the engine alive for as
    // long as the manager (an object embedding both); false for null. Asks it for its device lists.
    bool Initialize(IAudioEngine* engine, bool holdReference = true);
    void UpdateAudioDevice();
    void UnInitialize();
    void SetForbidRender(bool forbid);

    // 1, 2, 3, ...: unique in the process, never reused; any thread.
    static uint32_t MallocStmID();

    // The source of the device named by param's capture device index, started with (param,
    // stmid) into *out. 0x80004003 for a null argument, 0x80004005 for an index above 63 or a
    // source whose start failed (it is stopped again). 0 with *out null when there is no source.
    HRESULT GetVideoDevSourceInstance(uint32_t stmid, Video_Param* param, IVideoDevSource** out);
    // Whether moving from the old to the new index needs a new capture: the indexes differ and a
    // present device with a source has the new one (a free slot's index is no device).
    bool NeedRecreateVideoCapture(int32_t oldIndex, int32_t newIndex);

    // Replaces the table by the n records (1 to 64), keeping the slot of every device listed
    // again. False (nothing changes) for null records or n out of range. Takes the table lock.
    bool UpdateVideoDevSourceInternal(const VidDevInf* records, int32_t n);
    // The common path of AddVideoDevSourceExternal: the present devices plus the record.
    int32_t AddVideoDevSourceExternalPluginAndDev(IVideoDevSource* source, IAVPlugin* plugin, VidDevInf* record);

    // A copy of a slot, for tests.
    VidDevInf Slot(int32_t slot);

private:
    // Both with m_tableLock held.
    int32_t PresentCount() const;
    int32_t SnapshotPresent(VidDevInf* out) const;
    void RegisterDefaultAdapter();

    WBASELIB::WLock m_queryLock;
    WBASELIB::WLock m_tableLock;
    IAudioEngine* m_engine = nullptr;
    bool m_engineHeld = false;
    int32_t m_maxDevices = kTableSlots;
    VidDevInf m_devices[kTableSlots];
    VidDevInf m_incoming[kIncomingSlots];
    std::atomic<bool> m_forbidRender{false};

    static std::atomic<uint32_t> s_nextStmId;
};

}  // namespace av_device
