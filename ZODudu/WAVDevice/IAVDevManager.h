// IAVDevManager: the process's registry of capture devices as the device components ask it:
// the audio devices (answered by the audio engine), the table of video capture devices with the
// capture source behind each, and the forbid-render switch. The global device manager
// (GlobalDeviceManager.h) implements it; the AV environment answers it.
//
// Results are status codes: 0 success, 0x80004003 a missing pointer, 0x80004005 a failure,
// 0x80070057 a bad argument.
#pragma once

#include <cstdint>

#include "ZODudu/WAVDevice/IAVPlugin.h"
#include "ZODudu/WAVDevice/IVideoDevice.h"
#include "ZODudu/WVideo/CamCaptureSource/IVideoDevSource.h"
#include "framecore/framework/FrameUnknown.h"

// {B250B92C-992E-4A1E-9125-3863B452330B}
inline constexpr _GUID IID_IAVDevManager = {0xB250B92C, 0x992E, 0x4A1E, {0x91, 0x25, 0x38, 0x63, 0xB4, 0x52, 0x33, 0x0B}};

namespace av_device {

// One video capture device of the table.
struct VidDevInf {
    static constexpr int kTextChars = 256;
    int32_t state;            // 0 free, 1 present, 2 new (only inside an update)
    int32_t index;            // the device index: the slot number in the table
    int32_t kind;             // 2 a plug-in device (keeps its state across updates); 1 a record for an
                              // external source; 0 a slot holding an external device
    IAVPlugin* plugin;        // not owned
    IVideoDevSource* source;  // owned by the manager while in its table
    wchar_t szDeviceID[kTextChars];    // the key by which updates recognise the device
    wchar_t szDeviceName[kTextChars];
    wchar_t szDeviceExtra[kTextChars];
};

}  // namespace av_device

struct IAVDevManager : public IUnknown {
    virtual HRESULT AddAudioPlugin(av_device::IAVPlugin* plugin, wchar_t* name) = 0;
    // Video plug-ins are not supported: 0x80004005 (0x80004003 for a null argument).
    virtual HRESULT AddVideoPlugin(av_device::IAVPlugin* plugin, wchar_t* name) = 0;
    virtual HRESULT RemoveAudioPlugin(av_device::IAVPlugin* plugin) = 0;
    virtual HRESULT RemoveVideoPlugin(av_device::IAVPlugin* plugin) = 0;
    virtual int32_t GetAudioCapDevCount() = 0;
    virtual HRESULT GetAudioCapDevInfo(int32_t index, wchar_t* name, uint32_t length) = 0;
    virtual int32_t GetVideoCapDevCount() = 0;
    // The name of a video device: a buffer of 64 characters or more receives "IOS Video Capture";
    // a shorter one is left alone (both 0); a null buffer or zero length is 0x80070057.
    virtual HRESULT GetVideoCapDevInfo(int32_t index, wchar_t* name, uint32_t length) = 0;
    // One description per present device, in table order, at most count; returns how many.
    virtual int32_t GetVideoCapDevInfo(VideoCapDeviceInfo* records, uint32_t count) = 0;
    virtual HRESULT NotifyCapDeviceChange() = 0;
    // 1 up to the table's size; false (and nothing changes) otherwise.
    virtual bool SetMaxNumVideoCapDevices(int32_t count) = 0;
    // Registers a capture source (the manager owns it from then on) under a name and an
    // identifier (null leaves a text empty); returns the number of devices now present, 0 when
    // refused (no source, or the table is full: the caller keeps the source then).
    virtual int32_t AddVideoDevSourceExternal(IVideoDevSource* source, const wchar_t* name, const wchar_t* id) = 0;
    // Frees the slot of the source; the source goes back to the caller, not released.
    virtual void RemoveVideoDevSource(IVideoDevSource* source) = 0;
    // The source of the device with this index (whatever its state); null above 63 or when none.
    virtual IVideoDevSource* GetVideoDevSource(uint64_t index) = 0;
    virtual bool IsForbidRender() = 0;

protected:
    virtual ~IAVDevManager() = default;
};
