#include "ZODudu/WAVDevice/ScreenCapServiceImpl.h"

#include <algorithm>

#include "ZODudu/WAVDevice/AVDeviceLog.h"

namespace screen_capture_lib {

namespace {
constexpr char kScreenLog[] = "ZODudu/WAVDevice/ScreenCapServiceImpl";
}  // namespace

ScreenCapServiceImpl::ScreenCapServiceImpl(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("ScreenCapService", outer, factory) {}

ScreenCapServiceImpl::~ScreenCapServiceImpl() {
    WBASELIB::WAutoLock control(&m_controlLock);
    IScreenCaptureSrc* source = nullptr;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        source = m_source;
        m_source = nullptr;
    }
    if (source != nullptr) source->SetScreenSink(nullptr);
    WBASELIB::WAutoLock lock(&m_lock);
    m_sinks.clear();
}

HRESULT ScreenCapServiceImpl::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (iid == IID_IScreenCapService) return GetComponentInterface(static_cast<IScreenCapService*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

HRESULT ScreenCapServiceImpl::OnScreenData(unsigned char* data, unsigned a, unsigned b, unsigned c, unsigned d) {
    WBASELIB::WAutoLock lock(&m_lock);
    for (Entry& e : m_sinks) {
        if (e.control->RateControl()) e.sink->OnScreenData(data, a, b, c, d);
    }
    return 0;
}

HRESULT ScreenCapServiceImpl::AddScreenDataSink(IScreenDataSink* sink) {
    AVDEV_LOG(kScreenLog, "INF:ScreenCapService::AddScreenDataSink pSink[%p] .\n", static_cast<void*>(sink));
    if (sink == nullptr) return E_POINTER;
    WBASELIB::WAutoLock control(&m_controlLock);
    IScreenCaptureSrc* source = nullptr;
    bool first = false;
    bool rose = false;
    unsigned rate = 0;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        for (const Entry& e : m_sinks)
            if (e.sink == sink) return 0;
        m_sinks.push_back(Entry{sink, kDefaultRate, std::make_unique<WVideo::CFrameRateControl>()});
        if (m_captureRate < kDefaultRate) {
            m_captureRate = kDefaultRate;
            rose = true;
        }
        first = m_sinks.size() == 1;
        source = m_source;
        rate = m_captureRate;
    }
    if (source == nullptr) return 0;
    if (first) source->SetScreenSink(this);
    // A new sink counts as 10 pictures a second: the source hears of a rate that rose for it.
    if (first || rose) source->SetCaptureRate(this, rate);
    return 0;
}

HRESULT ScreenCapServiceImpl::SetScreenDataSinkFrameRate(IScreenDataSink* sink, unsigned fps) {
    AVDEV_LOG(kScreenLog, "INF:ScreenCapService::AddScreenDataSink pSink[%p] nframerate[%d] .\n",
              static_cast<void*>(sink), int(fps));
    if (sink == nullptr) return E_POINTER;
    WBASELIB::WAutoLock control(&m_controlLock);
    IScreenCaptureSrc* source = nullptr;
    unsigned rate = 0;
    bool rose = false;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        unsigned highest = m_captureRate;
        for (Entry& e : m_sinks) {
            if (e.sink == sink && fps > 0) {
                // The control keeps its rate within 1 to 60; the entry counts with the same.
                e.control->SetFrameRate(fps > 60 ? 60 : int(fps));
                e.rate = unsigned(e.control->GetFrameRate());
            }
            highest = std::max(highest, e.rate);
        }
        rose = highest > m_captureRate;
        m_captureRate = highest;
        source = m_source;
        rate = m_captureRate;
    }
    if (rose && source != nullptr) source->SetCaptureRate(this, rate);
    return 0;
}

HRESULT ScreenCapServiceImpl::RemoveScreenDataSink(IScreenDataSink* sink) {
    AVDEV_LOG(kScreenLog, "INF:ScreenCapService::RemoveScreenDataSink pSink[%p] .\n", static_cast<void*>(sink));
    if (sink == nullptr) return E_POINTER;
    WBASELIB::WAutoLock control(&m_controlLock);
    IScreenCaptureSrc* source = nullptr;
    bool detach = false;
    bool changed = false;
    unsigned rate = 0;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        m_sinks.remove_if([sink](const Entry& e) { return e.sink == sink; });
        source = m_source;
        if (m_sinks.empty()) {
            detach = true;
            m_captureRate = kDefaultRate;
        } else {
            unsigned highest = 0;
            for (const Entry& e : m_sinks) highest = std::max(highest, e.rate);
            changed = highest != m_captureRate;
            m_captureRate = highest;
        }
        rate = m_captureRate;
    }
    if (source == nullptr) return 0;
    if (detach)
        source->SetScreenSink(nullptr);
    else if (changed)
        source->SetCaptureRate(this, rate);
    return 0;
}

HRESULT ScreenCapServiceImpl::SetScreenCaptureSrc(IScreenCaptureSrc* source) {
    WBASELIB::WAutoLock control(&m_controlLock);
    IScreenCaptureSrc* old = nullptr;
    bool attach = false;
    unsigned rate = 0;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        AVDEV_LOG(kScreenLog, "INF:ScreenCapService::SetScreenCaptureSrc m_pScreenCapSrc[%p] pSrc[%p] .\n",
                  static_cast<void*>(m_source), static_cast<void*>(source));
        if (source == m_source) return 0;
        if (source == nullptr) {
            m_source = nullptr;   // forgotten without a call
            return 0;
        }
        old = m_source;
        m_source = source;
        attach = !m_sinks.empty();
        rate = m_captureRate;
    }
    if (old != nullptr) old->SetScreenSink(nullptr);
    if (attach) {
        source->SetScreenSink(this);
        source->SetCaptureRate(this, rate);
    }
    return 0;
}

unsigned ScreenCapServiceImpl::CaptureRate() const {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_captureRate;
}

size_t ScreenCapServiceImpl::SinkCount() const {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_sinks.size();
}

}  // namespace screen_capture_lib
