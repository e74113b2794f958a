// The screens' handle on one camera of the conference core: start and stop capture, read and
// set the capture and encoder settings, texts over the picture, and every camera frame the
// platform delivers pushed into the core. The adaptor keeps nothing but its device index: each
// call looks the device up in the data container (CConfDataContainer::GetVideoDevice) and
// passes through to it; the device is borrowed and never released here.
//
// Without a device every call answers its fixed result and does nothing: 1 for stopCapture,
// addDataSink and removeDataSink, 0 for everything else. A missing record or buffer answers 0
// and calls nothing. Core results are passed on unchanged, widened to 64 bits.
//
// Parameters cross as a Video_Param built from zero with one temporal, spatial and quality
// layer, into which the sixteen mirrored members of the record are copied (and back). Texts go to
// the core through a cleared buffer of 256 wide characters (at most 255 reach it, longer text is
// cut); names come back through a cleared 256-byte UTF-8 buffer (cut at a character boundary),
// a name the core leaves without terminator ends at its 255th character. Size arguments of the
// callers are not used.
//
// Threads: writeVideoSample runs on the camera's capture queue, every other call on the main
// thread. The adaptor takes no lock and keeps no mutable state; the device serialises its own
// calls. A frame takes its camera with CConfDataContainer::HoldVideoDevice (under the camera
// table's lock, see meetingcore/core/AvDataContainer.h) and lets it go once written, so the core
// may release the video components while frames still arrive: a frame under way finishes on its
// camera, a later one finds none and answers 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/records/AVAdaptorParamRecords.h"

struct IVideoDevice;
struct Video_Param;
class IVideoDataSink;

// What addDataSink and removeDataSink register: an object that hands out a core video sink.
class VideoDataSinkHolder {
public:
    virtual ~VideoDataSinkHolder() = default;
    virtual IVideoDataSink* getVideoDataSink() = 0;
};

class VideoDeviceAdaptor {
public:
    // The adaptor of that device index, or none when the data container has no video device
    // there now.
    static std::unique_ptr<VideoDeviceAdaptor> initWithIndex(uint64_t index);
    ~VideoDeviceAdaptor();
    VideoDeviceAdaptor(const VideoDeviceAdaptor&) = delete;
    VideoDeviceAdaptor& operator=(const VideoDeviceAdaptor&) = delete;

    uint64_t index() const { return m_index; }
    // The container's device at index now (null without one); never stored.
    IVideoDevice* videoDevice() const;
    // Kept and never read: the device is always looked up.
    void setVideoDevice(IVideoDevice* device) { m_storedDevice = device; }

    int64_t getCapDevicesCount();
    int64_t getCapDeviceInfo(int32_t number, std::string* name, int64_t size);
    // The record is first overwritten with the device's current settings (getParam), then the
    // capture starts with what it holds; 0 without device 0 of the container.
    int64_t startCapture(Video_CapEnc_ParamObj* param);
    int64_t stopCapture();
    int64_t addDataSink(VideoDataSinkHolder* sink, uint64_t userData);
    int64_t removeDataSink(VideoDataSinkHolder* sink);
    int64_t setParam(const Video_CapEnc_ParamObj* param);
    // Only once the container's remote render manager exists; otherwise 0, record untouched.
    int64_t getParam(Video_CapEnc_ParamObj* param);
    int64_t showPropertyPage(void* window);
    int64_t showConfigPage(void* window);
    int64_t showCrossbar(void* window);
    int64_t getVideoInputCount();
    // The input type goes in and comes back as the core's 32-bit value, sign-extended.
    int64_t getVideoInputInfo(int32_t number, std::string* inputName, int64_t size, int64_t* inputType);
    int64_t getVideoColor(int32_t attribute, int64_t* value);
    int64_t setVideoColor(int32_t attribute, int32_t value);
    int64_t setVideoInput(uint32_t input, int32_t type, bool inputByIndex);
    int64_t setText(const std::string& text);
    int64_t setText2(const std::string& text, uint32_t color, int32_t num, int32_t den, int32_t xPos, int32_t yPos);
    int64_t setText3(int32_t textIndex, const std::string& text, uint32_t color, int32_t num, int32_t den,
                     int32_t xPos, int32_t yPos);
    int64_t enable(bool on);
    // The caller's pixels as a frame of format 0 (no copy, nothing allocated), only while the
    // container has device 0; the sample time is not passed on. 0, nothing written, for a null
    // buffer, a size of 0 or beyond 32 bits, or a width or height not above 0.
    int64_t writeVideoSample(double sampleTime, uint8_t* buffer, uint64_t bufferSize, int32_t imgWidth,
                             int32_t imgHeight);

    // A render of the view on local render manager 0, with a notify that sends nothing (mode 5,
    // no callback); target and action are not used. The render id as the core left it, 0
    // without device.
    uint64_t addRender(void* view, void* target, void* action);
    int64_t setDisplayMode(uint64_t renderID, int32_t mode);

    // The record conversions (both parts must exist; false, nothing copied, otherwise).
    static bool Video_CapEnc_ParamObjToVideo_CapEnc_Param(const Video_CapEnc_ParamObj& obj, Video_Param* param);
    static bool Video_CapEnc_ParamToVideo_CapEnc_ParamObj(const Video_Param& param, Video_CapEnc_ParamObj* obj);
    // A Video_Param of zeros but one temporal, spatial and quality layer.
    static void ClearParam(Video_Param* param);

private:
    explicit VideoDeviceAdaptor(uint64_t index) : m_index(index) {}

    uint64_t m_index;
    IVideoDevice* m_storedDevice = nullptr;  // written only
};
