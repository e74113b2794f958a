#include "platform/audio/VirtualAudioUnit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace zmplatform {

namespace {

bool validFormat(const AudioFormat& format) {
    return format.sampleRate >= 8000 && format.sampleRate <= 48000 && (format.channels == 1 || format.channels == 2);
}

int16_t saturate(double v) {
    return static_cast<int16_t>(std::clamp(std::lround(v), long{std::numeric_limits<int16_t>::min()},
                                           long{std::numeric_limits<int16_t>::max()}));
}

}  // namespace

// ---- AudioHardware ----

std::shared_ptr<AudioHardware> AudioHardware::create() {
    std::shared_ptr<AudioHardware> hardware(new AudioHardware());
    hardware->reset();
    return hardware;
}

std::shared_ptr<AudioHardware> AudioHardware::shared() {
    static const std::shared_ptr<AudioHardware> instance = create();
    return instance;
}

void AudioHardware::reset() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_source = std::make_shared<SilenceSource>();
    m_sink = std::make_shared<DiscardSink>();
    m_pathGain = 0;
    m_pathDelayMs = 0;
    m_chunkFrames.clear();
    m_realTime = false;
    m_failures.clear();
}

void AudioHardware::setCaptureSource(std::shared_ptr<CaptureSource> source) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_source = source ? std::move(source) : std::make_shared<SilenceSource>();
}

void AudioHardware::setPlaybackSink(std::shared_ptr<PlaybackSink> sink) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_sink = sink ? std::move(sink) : std::make_shared<DiscardSink>();
}

void AudioHardware::setAcousticPath(double gain, double delayMs) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pathGain = gain;
    m_pathDelayMs = std::max(0.0, delayMs);
}

void AudioHardware::setChunkFrames(std::vector<size_t> frames) {
    std::lock_guard<std::mutex> guard(m_lock);
    frames.erase(std::remove(frames.begin(), frames.end(), size_t{0}), frames.end());
    m_chunkFrames = std::move(frames);
}

void AudioHardware::setRealTime(bool realTime) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_realTime = realTime;
}

bool AudioHardware::realTime() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_realTime;
}

void AudioHardware::failStep(AudioUnitStep step, int status) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (status == 0) m_failures.erase(step);
    else m_failures[step] = status;
}

std::shared_ptr<VirtualAudioUnit> AudioHardware::createUnit(int* status) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto failure = m_failures.find(AudioUnitStep::Create);
    if (status != nullptr) *status = failure == m_failures.end() ? 0 : failure->second;
    if (failure != m_failures.end()) return nullptr;
    return std::shared_ptr<VirtualAudioUnit>(new VirtualAudioUnit(shared_from_this()));
}

size_t AudioHardware::nextChunk(size_t& index, const AudioFormat& format) const {
    if (m_chunkFrames.empty()) return static_cast<size_t>(format.sampleRate / 100);
    return m_chunkFrames[index++ % m_chunkFrames.size()];
}

size_t AudioHardware::runningUnits() const {
    std::lock_guard<std::mutex> guard(m_lock);
    size_t n = 0;
    for (const auto& weak : m_running) {
        auto unit = weak.lock();
        n += unit && unit->running() ? 1 : 0;
    }
    return n;
}

size_t AudioHardware::pump(size_t frames) {
    std::vector<std::shared_ptr<VirtualAudioUnit>> units;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_realTime) return 0;
        for (const auto& weak : m_running)
            if (auto unit = weak.lock()) units.push_back(std::move(unit));
    }
    if (units.empty()) return 0;
    for (const auto& unit : units) runFrames(*unit, frames);
    return frames;
}

size_t AudioHardware::pumpFor(uint32_t ms) {
    std::vector<std::shared_ptr<VirtualAudioUnit>> units;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_realTime) return 0;
        for (const auto& weak : m_running)
            if (auto unit = weak.lock()) units.push_back(std::move(unit));
    }
    size_t run = 0;
    for (const auto& unit : units) {
        if (!unit->running()) continue;
        size_t frames;
        {
            std::lock_guard<std::mutex> chunkGuard(unit->m_chunkLock);
            std::lock_guard<std::mutex> guard(unit->m_lock);
            const uint64_t rate = uint64_t(unit->m_micFormat.sampleRate);
            // Frames as whole frames of rate; the rest waits for the next call.
            const uint64_t total = unit->m_pumpedMicros + uint64_t(ms) * 1000 * rate;
            frames = size_t(total / 1000000);
            unit->m_pumpedMicros = total % 1000000;
        }
        if (frames > 0) runFrames(*unit, frames);
        ++run;
    }
    return run;
}

void AudioHardware::runFrames(VirtualAudioUnit& unit, size_t frames) {
    std::lock_guard<std::mutex> chunkGuard(unit.m_chunkLock);
    size_t done = 0;
    while (done < frames && unit.running()) {
        size_t chunk;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            std::lock_guard<std::mutex> unitGuard(unit.m_lock);
            chunk = nextChunk(unit.m_chunkIndex, unit.m_micFormat);
        }
        chunk = std::min(chunk, frames - done);
        unit.m_chunkThread = std::this_thread::get_id();
        unit.runChunk(chunk);
        unit.m_chunkThread = std::thread::id();
        done += chunk;
    }
}

// ---- VirtualAudioUnit ----

VirtualAudioUnit::~VirtualAudioUnit() {
    halt();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id()) m_thread.detach();
        else m_thread.join();
    }
}

int VirtualAudioUnit::injected(AudioUnitStep step) const {
    std::lock_guard<std::mutex> guard(m_hardware->m_lock);
    auto failure = m_hardware->m_failures.find(step);
    return failure == m_hardware->m_failures.end() ? 0 : failure->second;
}

int VirtualAudioUnit::enableIO(AudioElement element, bool enable) {
    if (int status = injected(element == AudioElement::Microphone ? AudioUnitStep::EnableIOMic
                                                                  : AudioUnitStep::EnableIOSpeaker))
        return status;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_initialized) return kAudioUnitCannotDoInCurrentContext;
    (element == AudioElement::Microphone ? m_ioMic : m_ioSpeaker) = enable;
    return 0;
}

int VirtualAudioUnit::setRenderCallback(AudioRenderCallback callback) {
    if (int status = injected(AudioUnitStep::SetRenderCallback)) return status;
    std::lock_guard<std::mutex> guard(m_lock);
    m_render = std::move(callback);
    return 0;
}

int VirtualAudioUnit::setInputCallback(AudioInputCallback callback) {
    if (int status = injected(AudioUnitStep::SetInputCallback)) return status;
    std::lock_guard<std::mutex> guard(m_lock);
    m_input = std::move(callback);
    return 0;
}

int VirtualAudioUnit::setStreamFormat(AudioElement element, const AudioFormat& format) {
    if (int status = injected(element == AudioElement::Microphone ? AudioUnitStep::SetFormatMic
                                                                  : AudioUnitStep::SetFormatSpeaker))
        return status;
    if (!validFormat(format)) return kAudioUnitFormatNotSupported;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_running.load()) return kAudioUnitCannotDoInCurrentContext;
    (element == AudioElement::Microphone ? m_micFormat : m_speakerFormat) = format;
    return 0;
}

AudioFormat VirtualAudioUnit::streamFormat(AudioElement element) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return element == AudioElement::Microphone ? m_micFormat : m_speakerFormat;
}

int VirtualAudioUnit::initialize() {
    if (int status = injected(AudioUnitStep::Initialize)) return status;
    std::lock_guard<std::mutex> guard(m_lock);
    // One rate and channel count on both elements: the acoustic path adds played samples to
    // captured ones frame by frame.
    if (!(m_micFormat == m_speakerFormat)) return kAudioUnitFormatNotSupported;
    m_initialized = true;
    return 0;
}

int VirtualAudioUnit::uninitialize() {
    halt();
    std::lock_guard<std::mutex> guard(m_lock);
    m_initialized = false;
    return 0;
}

int VirtualAudioUnit::start() {
    if (int status = injected(AudioUnitStep::Start)) return status;
    std::optional<AudioFormat> sourceFormat;
    bool realTime;
    {
        std::lock_guard<std::mutex> guard(m_hardware->m_lock);
        sourceFormat = m_hardware->m_source->fixedFormat();
        realTime = m_hardware->m_realTime;
    }
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_initialized) return kAudioUnitNotInitialized;
        if (m_running.load()) return 0;
        if (sourceFormat && !(*sourceFormat == m_micFormat)) return kAudioUnitFormatNotSupported;
        m_echoLine.clear();
        m_chunkIndex = 0;
        m_stopThread = false;
        m_running = true;
    }
    {
        std::lock_guard<std::mutex> guard(m_hardware->m_lock);
        auto& list = m_hardware->m_running;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [this](const auto& w) { return w.expired() || w.lock().get() == this; }),
                   list.end());
        list.push_back(weak_from_this());
    }
    if (realTime) m_thread = std::thread([this] { realTimeLoop(); });
    return 0;
}

int VirtualAudioUnit::stop() {
    if (int status = injected(AudioUnitStep::Stop)) return status;
    halt();
    return 0;
}

void VirtualAudioUnit::halt() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_running = false;
        m_stopThread = true;
    }
    m_wake.notify_all();
    // A chunk another thread runs (a pump) ends before the unit counts as stopped.
    if (m_chunkThread.load() != std::this_thread::get_id()) {
        std::lock_guard<std::mutex> chunkGuard(m_chunkLock);
    }
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

int VirtualAudioUnit::renderInput(int16_t* buffer, size_t frames) {
    if (int status = injected(AudioUnitStep::Render)) return status;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_inInput) return kAudioUnitCannotDoInCurrentContext;
    const size_t n = std::min(frames, m_micFrames) * m_micFormat.channels;
    std::copy_n(m_micChunk.data(), n, buffer);
    return 0;
}

int VirtualAudioUnit::getVolume(AudioElement element, float* value) const {
    if (value == nullptr) return kAudioUnitInvalidParameter;
    std::lock_guard<std::mutex> guard(m_lock);
    *value = element == AudioElement::Microphone ? m_micVolume : m_speakerVolume;
    return 0;
}

int VirtualAudioUnit::setVolume(AudioElement element, float value) {
    if (!(value >= 0.0f && value <= 1.0f)) return kAudioUnitInvalidParameter;
    std::lock_guard<std::mutex> guard(m_lock);
    (element == AudioElement::Microphone ? m_micVolume : m_speakerVolume) = value;
    return 0;
}

void VirtualAudioUnit::runChunk(size_t frames) {
    std::shared_ptr<CaptureSource> source;
    std::shared_ptr<PlaybackSink> sink;
    double gain;
    double delayMs;
    {
        std::lock_guard<std::mutex> guard(m_hardware->m_lock);
        source = m_hardware->m_source;
        sink = m_hardware->m_sink;
        gain = m_hardware->m_pathGain;
        delayMs = m_hardware->m_pathDelayMs;
    }
    AudioRenderCallback render;
    AudioInputCallback input;
    AudioFormat format;
    bool speakerOn;
    bool micOn;
    float speakerVolume;
    float micVolume;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        render = m_render;
        input = m_input;
        format = m_micFormat;
        speakerOn = m_ioSpeaker;
        micOn = m_ioMic;
        speakerVolume = m_speakerVolume;
        micVolume = m_micVolume;
    }
    const size_t samples = frames * format.channels;

    // Loudspeaker.
    std::vector<int16_t> played(samples, 0);
    if (speakerOn && render) {
        render(played.data(), frames);
        if (speakerVolume != 1.0f)
            for (auto& s : played) s = saturate(s * speakerVolume);
        sink->write(played.data(), frames, format);
    }
    m_framesRendered += frames;

    // Microphone: the source plus the path's echo of what was played delayMs ago.
    std::vector<int16_t> captured(samples, 0);
    source->read(captured.data(), frames, format);
    const size_t delaySamples =
        static_cast<size_t>(std::llround(delayMs * format.sampleRate / 1000.0)) * format.channels;
    if (gain != 0) {
        if (m_echoLine.size() != delaySamples) m_echoLine.assign(delaySamples, 0);
        m_echoLine.insert(m_echoLine.end(), played.begin(), played.end());
        for (size_t i = 0; i < samples; ++i) captured[i] = saturate(captured[i] + gain * m_echoLine[i]);
        m_echoLine.erase(m_echoLine.begin(), m_echoLine.begin() + static_cast<std::ptrdiff_t>(samples));
    } else {
        m_echoLine.clear();
    }
    if (micVolume != 1.0f)
        for (auto& s : captured) s = saturate(s * micVolume);
    m_framesCaptured += frames;
    if (!micOn || !input) return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_micChunk = std::move(captured);
        m_micFrames = frames;
        m_inInput = true;
    }
    input(frames);
    std::lock_guard<std::mutex> guard(m_lock);
    m_inInput = false;
}

void VirtualAudioUnit::realTimeLoop() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begin = Clock::now();
    uint64_t framesDone = 0;
    while (true) {
        size_t chunk;
        int rate;
        {
            std::lock_guard<std::mutex> hwGuard(m_hardware->m_lock);
            std::lock_guard<std::mutex> guard(m_lock);
            rate = m_micFormat.sampleRate;
            chunk = m_hardware->nextChunk(m_chunkIndex, m_micFormat);
        }
        const auto due = begin + std::chrono::microseconds((framesDone + chunk) * 1000000 / rate);
        {
            std::unique_lock<std::mutex> guard(m_lock);
            if (m_wake.wait_until(guard, due, [this] { return m_stopThread; })) return;
        }
        std::lock_guard<std::mutex> chunkGuard(m_chunkLock);
        if (!m_running.load()) return;
        m_chunkThread = std::this_thread::get_id();
        runChunk(chunk);
        m_chunkThread = std::thread::id();
        framesDone += chunk;
    }
}

}  // namespace zmplatform
