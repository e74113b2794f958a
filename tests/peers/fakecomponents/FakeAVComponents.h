// Fake "AudioDevice", "VideoDevice", "VideoRenderManager" and "MultiAVMP" components, and the
// fakes of the meeting's other components (presence, files, whiteboard, screen sharing).
// Register() adds them to the started framework in place of the pending modules, so
// CreateComponent with those class ids makes a fake. What a fake answers comes from Settings()
// at the time of each call; every call a fake receives is written to its journal as one line
// ("SetParam 4097 3 4"), and the journals outlive the fakes.
//
// Threads: a fake may be called on any thread. One mutex (taken by Settings' users through
// Locked(), by the fakes and by the journal accessors) guards the settings and every journal;
// nothing is called out while it is held. The fake audio devices add two locks that are held
// while calling out, taken in this order: the list of live audio devices (held by
// RunAudioDetector and RunAudioData through their calls, and by a device's construction and
// destruction), then a device's sink lists (held while its sinks are called, and by the sink
// additions and removals). What they call must not make or free fake audio devices, nor add or
// remove sinks; it may take the first mutex. The render managers, screen-share hosts and viewers
// alive are listed the same way, each list under a lock of its own held while their event
// threads call the notify records (RunRenderEvent, RunVncHostEvent, RunVncViewEvent): what those
// records call must not make or free such fakes; it may take the first mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ZODudu/WVideo/VideoParam.h"
#include "ZODudu/waudiofilter/WaveFormat.h"
#include "framecore/base/WTypes.h"

namespace multiwhiteboard {
class IMultiWhiteBoardNotify;
class WBGraphicsObj;
}

namespace fakeav {

struct AudioSettings {
    std::vector<std::wstring> capNames;     // capture devices, in device order
    std::vector<std::wstring> playNames;    // playback devices
    HRESULT startCapture = 0;
    HRESULT startPlay = 0;
    HRESULT deviceInfo = 0;                 // result of GetCapDeviceInfo / GetPlayDeviceInfo
    int32_t capEnergy = 0;                  // first value of GetCapEnergy
    std::map<uint32_t, int32_t> sourceEnergy;   // first value of GetSourceEnergy per source
    uint32_t nextSource = 1;                // id of the next AddSource (0: refused); counts up
    std::vector<std::wstring> encoderNames; // GetEncoderCount is the count; ids 100 + number
    tWAVEFORMATEX playFormat{};             // what GetPlayDataFormat gives
};

struct VideoSettings {
    std::vector<std::wstring> cameras;      // one record per camera; GetCapDevicesCount is the count
    std::vector<int32_t> ids;               // the records' device ids (missing: the position)
    std::vector<std::wstring> inputs;       // the video inputs every camera has
    HRESULT startCapture = 0;
    HRESULT setParam = 0;
    bool answersRender = true;              // answers IVideoRenderManager
    HRESULT addRender = 0;                  // AddRender's result (a failure hands out no render id)
    HRESULT setDisplayMode = E_FAIL;        // SetDisplayMode's result (refused unless set)
    int32_t renderWin[4] = {0, 0, 0, 0};    // what GetRenderWinPos gives: left, top, right, bottom
    Video_Param current = MakeDefaultVideoParam();  // what GetParam gives
    int32_t inputType = 0;                  // what GetVideoInputInfo gives as the input type
};

struct MediaSettings {
    HRESULT addSource = 0;
    HRESULT initialize = 0;
};

struct OnlineSettings {
    int32_t initialize = 0;           // Initialize's result (0: made)
    bool connection = true;           // GetZbpConnectionForAVMP hands a connection
    bool tunnel = true;               // GetMeetingTunnel hands a tunnel (either type)
    bool join = true;                 // JoinMeeting's result
    bool leave = true;                // LeaveMeeting's result
    int32_t joinState = -1;           // reported to the listeners after JoinMeeting (-1: none)
};

struct FileSettings {
    HRESULT initialize = 0;
    HRESULT login = 0;
    int64_t loginReport = -1;         // error reported to OnLoginResult after Login (-1: none)
};

struct WhiteBoardSettings {
    HRESULT initialize = 0;
    HRESULT create = 0;
    uint32_t openId = 0;              // what either Open answers
    uint32_t count = 0;               // what GetCount answers
    // A freed whiteboard's memory is kept and the next whiteboard made in it, as an allocator
    // may do, so a test sees a new component at the address of the one freed.
    bool reuseStorage = false;
    // The event sink of the last Create (written by the fake), so a test can stand for the
    // component's dispatcher thread.
    multiwhiteboard::IMultiWhiteBoardNotify* notify = nullptr;
    // When set, an object that AddObject takes is handed to it (the object becomes its) after
    // the journal line instead of being freed, outside the lock: a test can pass it on to a
    // real whiteboard.
    std::function<void(uint32_t board, int32_t page, multiwhiteboard::WBGraphicsObj* obj)> passOn;
    // When set, each DelObject is handed to it after the journal line, outside the lock.
    std::function<void(uint32_t board, int32_t page, uint32_t id)> passOnDelete;
    // When set, each SetCurPage is handed to it after the journal line, outside the lock.
    std::function<void(uint32_t board, int32_t page)> passOnSetCurPage;
};

struct ScreenSettings {
    int32_t refuseAddRender = 0;      // how many AddRender2 calls are refused first
    HRESULT viewInitialize = 0;
    bool answersInner = true;         // the VNC render manager answers IInnerVncViewRM
};

// The statistics calls of the audio device, the render managers and the video device.
struct StatsSettings {
    // The stalls GetCartonStats reports (start, duration), every call, through the reporter
    // it is given (media type 1 from the audio device, 2 from a render manager).
    std::vector<std::pair<uint32_t, uint32_t>> stalls;
    // What ReportSendVideoInfo gives: frame rate, bit rate, width, height and two SVC figures.
    uint32_t sendVideoInfo[6] = {0, 0, 0, 0, 0, 0};
};
struct Settings {
    AudioSettings audio;
    StatsSettings stats;
    VideoSettings video;
    MediaSettings media;
    OnlineSettings online;
    FileSettings files;
    WhiteBoardSettings whiteboard;
    ScreenSettings screen;
    // Creation results per component name ("AudioDevice", ...); negative: nothing is made.
    std::map<std::string, HRESULT> create;
    // How many more creations of a name succeed before the creation result applies (-1: none).
    std::map<std::string, int32_t> createBudget;
    // Device and input names fill the whole buffer they are given, with no terminator.
    bool unterminatedNames = false;
};

// What one fake received, in order, and whether it was destroyed.
struct Journal {
    std::string kind;
    std::vector<std::string> calls;
    bool destroyed = false;
};

// Runs f on the settings under the lock.
void Locked(const std::function<void(Settings&)>& f);
// Back to the defaults; the journals are emptied.
void Reset();
// Registers the fakes with the started framework (S_OK), else its error: the AV fakes, then
// the meeting fakes ("OnlineManager" with its tunnels and connection, "FileManager2",
// "MultiWhiteBoard", "VncHostMP", "VncViewMP", "VNCRenderManager"). Without the online manager,
// the framework's real "OnlineManager" stays the one CreateComponent makes.
HRESULT RegisterAV();
HRESULT RegisterMeeting(bool withOnlineManager = true);
// Makes one AV fake (by class id, per the creation settings) without a framework and gives
// its interface iid: S_OK, or the creation or query failure.
HRESULT CreateAV(REFCLSID clsid, REFIID iid, void** out);
inline HRESULT Register(bool withOnlineManager = true) {
    const HRESULT hr = RegisterAV();
    return FAILED(hr) ? hr : RegisterMeeting(withOnlineManager);
}
// Every call and destruction of every fake since Reset, in order, as "<kind> <call>" (or
// "<kind> destroyed"), optionally only the lines that start with a prefix.
std::vector<std::string> Order(const std::string& prefix = "");

// What the video device fakes received that is not journalled: the last Video_Param of
// StartCapture, SetParam or GetParam, the texts of SetText, SetText2 and SetText3 (the last
// one, wide), and the frames of WriteVideoFrame, which are counted instead of journalled so that
// a frame costs the fake no allocation.
struct VideoReceived {
    Video_Param lastParam{};
    std::wstring lastText;
    uint64_t frames = 0;
    VideoFrame lastFrame{};
};
VideoReceived Received();

// The detector of the newest fake "AudioDevice" still alive: on a thread of its own, loads the
// callback it was last given (as the device does, without a lock) and calls OnHowlChanged(howl),
// then OnDelayDetect(state, delay); returns once that thread ended. False when there is no such
// device or it was given no callback. The callback must not make or free fake audio devices.
bool RunAudioDetector(int32_t howl, int32_t state, int32_t delay);
// The same device's capture thread: hands the block to every capture, then playback, sink it
// holds (added and not removed) with its user data, on a thread of its own; the number of sinks
// called. A removal waits for a delivery under way; a sink must not add or remove sinks.
int RunAudioData(unsigned char* data, uint32_t length);

// A render's event as the render thread reports it: the newest render manager alive of that kind
// ("VideoRenderManager", "VNCRenderManager", or "VideoDevice" for the local renders) that handed
// out renderId calls the notify record kept with that render (msgID of the record, event,
// renderId as parameter, 0, the record's user data), on a thread of its own; returns once that
// thread ended. False when there is no such render or its record has no callback.
bool RunRenderEvent(const std::string& kind, uint32_t renderId, uint64_t event);

// The newest screen-share host (viewer) alive calls the notify record it was initialised with:
// (msgID of the record, event, param, kind, the record's user data), on a thread of its own;
// returns once that thread ended. False when there is none or its record has no callback.
bool RunVncHostEvent(uint32_t kind, uint64_t event, int64_t param);
bool RunVncViewEvent(uint32_t kind, uint64_t event, int64_t param);

// The frames the screen-share hosts took with WriteRawH264 (counted, not journalled, so that a
// frame costs the fake no allocation): how many, and the last one's bytes as given (not copied).
struct HostFrames {
    uint64_t frames = 0;
    const uint8_t* lastData = nullptr;
    uint32_t lastLength = 0;
};
HostFrames ReceivedH264();

// Copies of the journals of the fakes of one kind, in creation order.
std::vector<Journal> Journals(const std::string& kind);
// Calls of the fake of a kind made n-th (empty when there is none), optionally only the
// lines that start with a prefix.
std::vector<std::string> Calls(const std::string& kind, size_t n = 0, const std::string& prefix = "");

}  // namespace fakeav
