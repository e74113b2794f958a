#include "FakeEncSources.h"

#include <algorithm>
#include <cstring>

namespace fakeav {

namespace {

void PutLE(std::vector<uint8_t>& out, uint64_t v, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> WithPayload(std::vector<uint8_t> head, unsigned ext, const std::vector<uint8_t>& payload) {
    for (unsigned i = 0; i < ext; ++i) head.push_back(uint8_t(0xE0 + i));
    head.insert(head.end(), payload.begin(), payload.end());
    return head;
}

std::vector<uint8_t> Payload(size_t bytes, uint32_t seed) {
    std::vector<uint8_t> p(bytes);
    for (size_t i = 0; i < bytes; ++i) p[i] = uint8_t(seed * 31 + i * 7);
    return p;
}

template <class Sink>
HRESULT AddSink(std::mutex& lock, std::vector<std::pair<Sink*, uint64_t>>& sinks, Sink* sink, uint64_t userData) {
    if (sink == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> g(lock);
    for (auto& s : sinks)
        if (s.first == sink) return S_OK;
    sinks.emplace_back(sink, userData);
    return S_OK;
}

template <class Sink>
HRESULT RemoveSink(std::mutex& lock, std::vector<std::pair<Sink*, uint64_t>>& sinks, Sink* sink) {
    std::lock_guard<std::mutex> g(lock);
    sinks.erase(std::remove_if(sinks.begin(), sinks.end(), [&](auto& s) { return s.first == sink; }), sinks.end());
    return S_OK;
}

}  // namespace

std::vector<uint8_t> VideoUnitV1(unsigned codecId, bool keyFrame, unsigned width, unsigned height,
                                 uint32_t timestamp, const std::vector<uint8_t>& payload, unsigned ext) {
    const uint64_t word = uint64_t(codecId & 0xF) | (uint64_t(keyFrame) << 4) | (uint64_t(1) << 5) |
                          (uint64_t((width / 8) & 0xFFF) << 8) | (uint64_t((height / 8) & 0xFFF) << 20) |
                          (uint64_t(timestamp & ((1u << 27) - 1)) << 32) | (uint64_t(ext & 7) << 61);
    std::vector<uint8_t> head;
    PutLE(head, word, 8);
    return WithPayload(std::move(head), ext, payload);
}

std::vector<uint8_t> AudioUnitV1(unsigned codecId, unsigned durationIndex, uint32_t timestamp,
                                 const std::vector<uint8_t>& payload, unsigned ext) {
    const uint64_t value = uint64_t(codecId & 0xF) | (uint64_t(1) << 6) |
                           (uint64_t(timestamp & ((1u << 27) - 1)) << 16) | (uint64_t(durationIndex & 3) << 43) |
                           (uint64_t(ext & 7) << 45);
    std::vector<uint8_t> head;
    PutLE(head, value, 6);
    return WithPayload(std::move(head), ext, payload);
}

HRESULT FakeVideoEncSource::QueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (iid == IID_IVideoEncSource || iid == IID_IUnknown) {
        *ppv = static_cast<IVideoEncSource*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT FakeVideoEncSource::AddDataSink(IVideoDataSink* sink, uint64_t userData) {
    return AddSink(m_lock, m_sinks, sink, userData);
}

HRESULT FakeVideoEncSource::RemoveDataSink(IVideoDataSink* sink) {
    return RemoveSink(m_lock, m_sinks, sink);
}

HRESULT FakeVideoEncSource::GetParam(Video_Param* param) {
    if (param == nullptr) return E_POINTER;
    param->EncParam.nBitRate = encoderBitRate;
    param->EncParam.nFrameRate = encoderFrameRate;
    return S_OK;
}

HRESULT FakeVideoEncSource::GetCapabilities(VideoEncSourceCaps* caps) {
    if (caps == nullptr) return E_POINTER;
    caps->dwFlags = 0;
    return S_OK;
}

HRESULT FakeVideoEncSource::AdjustVideoParamByWndSize(uint16_t w, uint16_t h) {
    std::lock_guard<std::mutex> g(m_lock);
    m_windowSizes.emplace_back(w, h);
    return S_OK;
}

HRESULT FakeVideoEncSource::SetVideoBitRate(uint32_t bitsPerSecond) {
    std::lock_guard<std::mutex> g(m_lock);
    bitRate.store(bitsPerSecond);
    m_bitRates.push_back(bitsPerSecond);
    return S_OK;
}

HRESULT FakeVideoEncSource::EnableSvcEncode(bool enable) {
    svc.store(enable ? 1 : 0);
    return S_OK;
}

HRESULT FakeVideoEncSource::SetBandwidthAdaptationRangeChangeCallBack(IVideoEncoderChange* listener) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_listener = listener;
    }
    // As the encoder's ladder does: the range goes to a new listener at once.
    if (listener != nullptr) listener->OnBandwidthAdaptationRange(minBitRate, maxBitRate, uint32_t(encoderBitRate));
    return S_OK;
}

HRESULT FakeVideoEncSource::OnSenderNotify(unsigned char* data, uint32_t length, uint32_t code) {
    std::lock_guard<std::mutex> g(m_lock);
    m_notices.push_back({code, data != nullptr ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>{}});
    return S_OK;
}

HRESULT FakeVideoEncSource::ForceEncodeVideoKeyFrame() {
    std::lock_guard<std::mutex> g(m_lock);
    ++keyRequests;
    m_forceKey = true;
    return S_OK;
}

std::vector<uint8_t> FakeVideoEncSource::Produce(size_t payloadBytes) {
    bool key = false;
    uint32_t ts = 0;
    {
        std::lock_guard<std::mutex> g(m_lock);
        key = m_forceKey;
        m_forceKey = false;
        ts = m_timestamp;
        m_timestamp += 40;
    }
    std::vector<uint8_t> unit = VideoUnitV1(3, key, width, height, ts, Payload(payloadBytes, ts));
    Deliver(unit, key);
    return unit;
}

void FakeVideoEncSource::Deliver(std::vector<uint8_t> unit, bool keyFrame) {
    // Sinks are called without the lock: a sink may call back into the source.
    std::vector<std::pair<IVideoDataSink*, uint64_t>> sinks;
    {
        std::lock_guard<std::mutex> g(m_lock);
        sinks = m_sinks;
    }
    for (auto& [sink, user] : sinks) {
        std::vector<uint8_t> copy = unit;
        sink->OnVideoData(user, copy.data(), uint32_t(copy.size()), keyFrame);
    }
}

size_t FakeVideoEncSource::SinkCount() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_sinks.size();
}

IVideoEncoderChange* FakeVideoEncSource::Listener() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_listener;
}

std::vector<FakeVideoEncSource::Notice> FakeVideoEncSource::Notices() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_notices;
}

std::vector<std::pair<uint16_t, uint16_t>> FakeVideoEncSource::WindowSizes() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_windowSizes;
}

std::vector<uint32_t> FakeVideoEncSource::BitRates() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_bitRates;
}

HRESULT FakeAudioEncSource::QueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (iid == IID_IAudioEncSource || iid == IID_IUnknown) {
        *ppv = static_cast<IAudioEncSource*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT FakeAudioEncSource::AddDataSink(IAudioDataSink* sink, uint64_t userData) {
    return AddSink(m_lock, m_sinks, sink, userData);
}

HRESULT FakeAudioEncSource::RemoveDataSink(IAudioDataSink* sink) {
    return RemoveSink(m_lock, m_sinks, sink);
}

HRESULT FakeAudioEncSource::SetParam(int32_t id, void* value, int32_t size) {
    if (id != AUDIO_ENC_PARAM_BITRATE || value == nullptr || size != 4) return E_INVALIDARG;
    uint32_t rate = 0;
    std::memcpy(&rate, value, 4);
    std::lock_guard<std::mutex> g(m_lock);
    m_bitRates.push_back(rate);
    return S_OK;
}

std::vector<uint8_t> FakeAudioEncSource::Produce(size_t payloadBytes) {
    uint32_t ts = 0;
    {
        std::lock_guard<std::mutex> g(m_lock);
        ts = m_timestamp;
        m_timestamp += 20;
    }
    std::vector<uint8_t> unit = AudioUnitV1(2, 1, ts, Payload(payloadBytes, ts));
    Deliver(unit);
    return unit;
}

void FakeAudioEncSource::Deliver(std::vector<uint8_t> unit) {
    std::vector<std::pair<IAudioDataSink*, uint64_t>> sinks;
    {
        std::lock_guard<std::mutex> g(m_lock);
        sinks = m_sinks;
    }
    for (auto& [sink, user] : sinks) {
        std::vector<uint8_t> copy = unit;
        sink->OnAudioData(copy.data(), uint32_t(copy.size()), user);
    }
}

size_t FakeAudioEncSource::SinkCount() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_sinks.size();
}

std::vector<uint32_t> FakeAudioEncSource::BitRates() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_bitRates;
}

}  // namespace fakeav
