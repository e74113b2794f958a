// The screen-share viewer of the screens: the screen-share controller watches another
// participant's shared screen through it. It starts and stops the core's viewer through the data
// container, converts the configuration between VNCViewConfigObj and the core's VNCViewConfig_S,
// brings the viewer's notices to the main loop as the delegate's onVNCCallBack, and starts or
// stops the reception of the sharer's computer sound.
//
// Notices. The viewer's notify record (mode 5, message id 207) carries the number of the start
// that made the viewer. The viewer callback (on the viewer's thread) only unpacks the two sizes
// (width x 65536 + height each) and posts them with the kind to the main loop; there the notice
// reaches the adaptor only while that start's viewer is still the one the container runs (not
// stopped, nor replaced by a later start of this or another adaptor: the controller reconnects
// on a "session closed", so a late one of a viewer already gone would tear down the new one), the
// adaptor is alive, and it is the adaptor the screen holds now: the one the installed "current
// viewer adaptor" function answers (the screen-share screen installs it), or, before one is
// installed, any live adaptor. Other message ids are ignored.
//
// The container runs one viewer: stopView, setConfig and getConfig leave alone a viewer another
// adaptor started after this one's.
//
// On the signalling-port path the container shows the shared screen without a viewer component
// and startView answers 0; stopView still stops it.
//
// Destruction stops neither the viewer nor the sound (the owner calls stopView and
// setUserAudioState with sound 0 first); a notice that comes later is dropped.
//
// Threads and locks: every method runs on the main thread; the viewer callback runs on the
// viewer's thread and touches nothing of an adaptor. One lock guards the table of live adaptors,
// the running viewer's start and adaptor, and the installed function: a leaf, held only to add, remove or read them, never while the
// function, the delegate or the core runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Adaptor/MeetingCoreAdaptor/BaseStateAdaptor.h"
#include "platform/foundation/Value.h"
#include "platform/quartz/Geometry.h"

struct IVncViewMP;
struct VNCViewConfig_S;

// How the shared screen is shown: every member 0 / false / null by default.
class VNCViewConfigObj {
public:
    void* hWndParent = nullptr;           // the view the viewer draws in
    zmplatform::CGRect rcView;            // its rectangle
    bool bSendKeyboardEvent = false;
    bool bSendPointerEvent = false;
    bool bSendClipboard = false;
    bool bServerCutText = false;
    void* hWndViewer = nullptr;
    bool bEnableMouseAutoScroll = false;
    int32_t nZoomPercent = 0;
};

// The receiver of the viewer's notices, on the main thread: kind 1 showing, 2 login or session
// failed, 3 session closed or sharer left, 5 the view's size changed (size and real size), 6 bad
// data.
class VNCViewDelegate {
public:
    virtual ~VNCViewDelegate() = default;
    virtual void onVNCCallBack(zmplatform::CGSize size, zmplatform::CGSize realSize, int32_t event) = 0;
};

class VncViewMPAdaptor {
public:
    static constexpr uint32_t kViewMsgID = 207;
    static constexpr uint8_t kSoundType = 1;

    // Answers the adaptor the screen holds now (null for none).
    using CurrentAdaptorFunction = std::function<const VncViewMPAdaptor*()>;
    // Installs it (an empty one: every live adaptor counts again). Main thread.
    static void setCurrentAdaptorFunction(CurrentAdaptorFunction function);

    VncViewMPAdaptor();
    ~VncViewMPAdaptor();
    VncViewMPAdaptor(const VncViewMPAdaptor&) = delete;
    VncViewMPAdaptor& operator=(const VncViewMPAdaptor&) = delete;

    IVncViewMP* vncViewMP() const { return m_view; }
    std::shared_ptr<VNCViewDelegate> delegate_CallBack() const { return m_delegate.Load(); }
    uint64_t int_AudioSourceID() const { return m_audioSourceID; }
    uint64_t int_AudioShareID() const { return m_audioShareID; }

    // 1 when a viewer component was returned, 0 otherwise (also on the signalling-port path, and
    // for a missing record, with nothing started).
    int64_t startView(uint64_t userID, const VNCViewConfigObj* config, std::weak_ptr<VNCViewDelegate> delegate);
    // Stops the viewer (also on the signalling-port path); 0.
    int64_t stopView();
    // With the container's running viewer: its SetConfig with the converted record; 0 otherwise.
    int64_t setConfig(const VNCViewConfigObj* config);
    // With the container's running viewer: 1 when the object was filled; 0 otherwise.
    int64_t getConfig(VNCViewConfigObj* config);
    // Sound id non-zero: a playback source and the sound stream of the sharer; the processor's
    // answer, -1 without a source. Sound id 0 while one is received: the stream stopped and the
    // source removed; the processor's answer. Sharer 0, or sound 0 with none received: 0, nothing.
    int64_t setUserAudioState(int64_t userID, uint8_t audioShareID);

    static bool OCTOCPP(const VNCViewConfigObj* obj, VNCViewConfig_S* out);
    static bool CPPTOOC(const VNCViewConfig_S& record, VNCViewConfigObj* obj);
    static void ClearConfig(VNCViewConfig_S* record);

    // A notice (size width, height, real size width, height, kind) to the delegate; nothing for
    // a missing one.
    void onVncNotifyCallBack(const zmplatform::Value* notice);
    // The viewer's callback (public for the notify record).
    static int ViewCallback(uint32_t msgID, uint64_t first, int64_t second, uint32_t kind, uint64_t userData);

private:
    // True when the container's running viewer came from another adaptor's start.
    bool OthersViewerRuns() const;

    const uint64_t m_serial;
    IVncViewMP* m_view = nullptr;  // owned by the container
    meetingcoreadaptor::DelegateRef<VNCViewDelegate> m_delegate;
    uint64_t m_audioSourceID = 0;
    uint64_t m_audioShareID = 0;
};
