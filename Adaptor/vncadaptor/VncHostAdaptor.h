// The screen-share host of the screens: the screen-share controller shares the device screen
// through it. The broadcast extension encodes the screen as H.264 and the controller hands each
// frame to writeRawH264, which passes the caller's bytes unchanged (not copied) to the core's
// host (IVncHostMP, which takes them in share mode 4 only). The frames go to the viewers as they
// are, so they carry the picture in the wire's row order: bottom row first (as the host's own
// encoder puts it there and every viewer turns it back), unless "avcore.vnc.netimage.upright"
// makes both ends upright; a top-down picture shows upside down. The adaptor starts and stops
// the host through the data container, converts the configuration between VncHostConfigObj and
// the core's VNCHostConfig, and turns the host's rate-control notice (kind 8) into the delegate's optional
// dynamicallyControlFrameRate, which the controller passes back to the extension.
//
// The host's notify record (mode 5, message id 206) carries the adaptor's serial number, not its
// address; the host callback finds the adaptor's delegate through a table of live adaptors, so
// a notice that comes after the adaptor went reaches no one. The container runs one host: an
// adaptor reaches it (frames, configuration, stop) only while its own start gave it, so a host
// another adaptor's start replaced is never touched; destroying the adaptor stops the host it
// started when that is still the running one.
//
// Threads and locks. startVncHost, stopVncHost, setConfig, getConfig and destruction run on the
// main thread, writeRawH264 on the thread that reads the loopback socket, the host callback (and
// the delegate, called there without a hop) on the host's thread. Two process-wide locks, never
// held together: the host lock (which adaptor started the running host, and each adaptor's held
// host: held through writeRawH264's write and through setConfig and getConfig; start, stop and
// destruction take the host out under it before the container stops it, so a frame never
// reaches a host being stopped, and they call the container with it let go), and the table of
// live adaptors' lock (a leaf, held only to add, remove or copy an entry). The delegate is called with no lock held; it may use the adaptor but must not stop
// the host nor destroy the adaptor from its call (the host would wait for its own thread).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/quartz/Geometry.h"

struct IVncHostMP;
struct VNCHostConfig;

// What is shared and how: every member 0 / false / null by default.
class VncHostConfigObj {
public:
    int32_t nShareMode = 0;               // 4: ready H.264 frames (writeRawH264)
    zmplatform::CGRect rcShare;           // shared rectangle
    int64_t dwSharedProcessID = 0;        // 32 bits in the core
    void* hSharedWnd = nullptr;
    bool bAcceptKeyboardEvent = false;
    bool bAcceptPointerEvent = false;
    bool bAcceptClipboard = false;
    bool bSendClipboard = false;
    bool bDisableLocalInputs = false;
    bool bRemoveWallpaper = false;
    bool bRemovePattern = false;
    bool bDisableEffects = false;
    bool bUseCaptureBlt = false;
    bool bUseCopyRect = false;
    bool bPollConsoleWindows = false;
    bool bSupportsLocalCursor = false;
    bool bSupportsDesktopResize = false;
    bool bUseMirrorDriver = false;
    int32_t nQualityBias = 0;
};

// The receiver of the host's notices.
class VncHostDelegate {
public:
    virtual ~VncHostDelegate() = default;
};

// The optional part of VncHostDelegate: a delegate that also derives from this is told each
// change of the host's frame rate and quantiser (on the host's thread).
class VncHostFrameRateDelegate {
public:
    virtual ~VncHostFrameRateDelegate() = default;
    virtual void dynamicallyControlFrameRate(uint64_t frameRate, int64_t qp) = 0;
};

class VncHostAdaptor {
public:
    static constexpr uint32_t kHostMsgID = 206;
    static constexpr uint32_t kRateChangeKind = 8;

    VncHostAdaptor();
    ~VncHostAdaptor();
    VncHostAdaptor(const VncHostAdaptor&) = delete;
    VncHostAdaptor& operator=(const VncHostAdaptor&) = delete;

    // The running host (null when not sharing); owned by the data container.
    IVncHostMP* vncHostMP() const;
    std::shared_ptr<VncHostDelegate> delegate() const;
    void setDelegate(std::weak_ptr<VncHostDelegate> delegate);

    // 1 when a host runs, 0 (nothing started) for a missing record or when none could be made.
    int64_t startVncHost(const VncHostConfigObj* config);
    void stopVncHost();
    // The host's SetConfig with the record made from the object; 0 while idle or without object.
    int64_t setConfig(const VncHostConfigObj* config);
    // 1 when the object was filled from the host's configuration; 0 while idle or without object.
    int64_t getConfig(VncHostConfigObj* config);
    // The host's answer (E_FAIL outside share mode 4); 0, the frame dropped, while idle.
    int64_t writeRawH264(const uint8_t* data, uint32_t dataLength);

    // The conversions: the rectangle's edges cut towards zero into the record, the process id to
    // 32 bits; the record's sound-share flag and image source keep what the record held.
    static bool OCTOCPP(const VncHostConfigObj* obj, VNCHostConfig* out);
    static bool CPPTOOC(const VNCHostConfig& record, VncHostConfigObj* obj);
    // A record of zeros: no flag, no sound, no image source.
    static void ClearConfig(VNCHostConfig* record);

    // A host notice of this adaptor: kind 8 goes to the delegate's optional method.
    void onHostVncNotifyCallback(uint64_t event, int64_t param, uint32_t kind);
    // The host's callback (public for the notify record).
    static int HostCallback(uint32_t msgID, uint64_t event, int64_t param, uint32_t kind, uint64_t userData);

    struct Shared;

private:
    // The held host when it is still the one this adaptor started (null otherwise), no longer
    // reachable through the adaptor once this returns.
    IVncHostMP* TakeHost();
    // m_host while this adaptor's start gave the container's host; the host lock held.
    IVncHostMP* RunningHost() const;

    const uint64_t m_serial;
    std::shared_ptr<Shared> m_shared;   // delegate; also held by the table of live adaptors
    IVncHostMP* m_host = nullptr;       // guarded by the host lock, see the head of this file
};
