// ScreenCapServiceImpl ("ScreenCapService"): shares one screen capture source among several
// screen data sinks. The source delivers to the service; the service hands each picture to every
// sink whose own frame-rate control lets it through (a sink's first picture never passes), and
// keeps the source attached, at the highest rate a sink asked for (10 at least while sinks are
// registered), exactly while at least one sink is registered. Sinks and the source are not
// owned; a sink stays valid until it is removed.
//
// Threads and locks, in this order:
// - m_controlLock serialises the four operations of IScreenCapService and the destructor; it is
//   held while the source is called (SetScreenSink, SetCaptureRate), so the source sees the calls
//   in the order the service decided them.
// - m_lock guards the sink list, the source pointer and the capture rate. OnScreenData holds it
//   while it calls the sinks, so a sink must not call the service from OnScreenData. It is never
//   held while the source is called: a source may wait in SetScreenSink(null) for a picture it
//   is delivering to the service, which needs m_lock.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "ZODudu/WAVDevice/IScreenCapService.h"
#include "ZODudu/WVideo/FrameRateControl.h"
#include "framecore/base/WLock.h"
#include "framecore/framework/FrameUnknown.h"

namespace screen_capture_lib {

class ScreenCapServiceImpl : public IScreenDataSink, public IScreenCapService, public FRAMEWORKSDK::CFrameUnknown {
public:
    static constexpr unsigned kDefaultRate = 10;

    explicit ScreenCapServiceImpl(IUnknown* outer = nullptr, IComponentFactory* factory = nullptr);
    ~ScreenCapServiceImpl() override;  // detaches from the source that is set

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    // As the source's sink: one picture to every sink that accepts it now.
    HRESULT OnScreenData(unsigned char* data, unsigned a, unsigned b, unsigned c, unsigned d) override;

    HRESULT AddScreenDataSink(IScreenDataSink* sink) override;
    HRESULT RemoveScreenDataSink(IScreenDataSink* sink) override;
    HRESULT SetScreenDataSinkFrameRate(IScreenDataSink* sink, unsigned fps) override;
    HRESULT SetScreenCaptureSrc(IScreenCaptureSrc* source) override;

    // For tests.
    unsigned CaptureRate() const;
    size_t SinkCount() const;

private:
    struct Entry {
        IScreenDataSink* sink;
        unsigned rate;
        std::unique_ptr<WVideo::CFrameRateControl> control;
    };

    WBASELIB::WLock m_controlLock;
    mutable WBASELIB::WLock m_lock;
    std::list<Entry> m_sinks;
    IScreenCaptureSrc* m_source = nullptr;
    unsigned m_captureRate = kDefaultRate;
};

}  // namespace screen_capture_lib
