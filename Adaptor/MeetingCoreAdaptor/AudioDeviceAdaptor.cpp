#include "Adaptor/MeetingCoreAdaptor/AudioDeviceAdaptor.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "framecore/base/WTextConv.h"
#include "meetingcore/core/ConfDataContainer.h"

namespace {

constexpr int kNameChars = 256;   // wide buffer the core fills
constexpr int kNameBytes = 256;   // UTF-8 buffer it comes back through

IAudioDevice* CurrentAudioDevice() { return CConfDataContainer::getInstance().GetAudioDevice(); }

// The core's name into the caller's text; a name without terminator ends at 255 characters.
void AudioNameOut(wchar_t (&wide)[kNameChars], std::string* out) {
    wide[kNameChars - 1] = 0;
    char utf8[kNameBytes];
    std::memset(utf8, 0, sizeof(utf8));
    WBASELIB::ConvertUnicodeToUtf8(wide, utf8, kNameBytes);
    out->assign(utf8);
}

// The process's two notifies, never freed (the device may call one at any time). Each
// registration takes the one that is not registered now and clears the other: a detector that
// loaded the replaced pointer finds it alive and silent; one that loaded a pointer from two
// registrations back reaches the device's current delegate. So the device's events never reach
// a replaced delegate, and any number of registrations keeps two small objects.
AudioDeviceNotify* KeptNotify(int which) {
    static AudioDeviceNotify* const kept[2] = {new AudioDeviceNotify(), new AudioDeviceNotify()};
    return kept[which];
}
std::atomic<int> g_registered{1};  // which of the two was registered last (main thread writes)

// Shares of the sink bridges a device holds: one per successful add, given back by a successful
// remove of the same sink from the same device list.
enum class SinkList { Play, Capture };
struct SinkShare {
    IAudioDevice* device;
    uint64_t era;  // the container's audio release count when added
    SinkList list;
    IAudioDataSink* sink;
    std::shared_ptr<IAudioDataSinkCppToOc> share;
};
std::mutex g_shareLock;
std::vector<SinkShare>& Shares() {
    static auto* shares = new std::vector<SinkShare>();
    return *shares;
}

uint64_t AudioEra() { return CConfDataContainer::getInstance().GetAudioReleaseCount(); }

// Gives back the shares held for devices the container released since (it stopped them, so
// their threads call no sink any more). Freed after the lock is let go.
void DropSharesOfReleasedDevices() {
    const uint64_t era = AudioEra();
    std::vector<std::shared_ptr<IAudioDataSinkCppToOc>> released;
    std::lock_guard<std::mutex> hold(g_shareLock);
    std::vector<SinkShare>& shares = Shares();
    for (auto it = shares.begin(); it != shares.end();) {
        if (it->era != era) {
            released.push_back(std::move(it->share));
            it = shares.erase(it);
        } else {
            ++it;
        }
    }
}

void TakeShare(IAudioDevice* device, SinkList list, IAudioDataSink* sink) {
    DropSharesOfReleasedDevices();
    auto* bridge = dynamic_cast<IAudioDataSinkCppToOc*>(sink);
    if (bridge == nullptr) return;
    std::shared_ptr<IAudioDataSinkCppToOc> share = bridge->weak_from_this().lock();
    if (!share) return;
    std::lock_guard<std::mutex> hold(g_shareLock);
    Shares().push_back(SinkShare{device, AudioEra(), list, sink, std::move(share)});
}

void GiveShareBack(IAudioDevice* device, SinkList list, IAudioDataSink* sink) {
    std::shared_ptr<IAudioDataSinkCppToOc> released;  // freed after the lock is let go
    const uint64_t era = AudioEra();
    std::lock_guard<std::mutex> hold(g_shareLock);
    std::vector<SinkShare>& shares = Shares();
    for (auto it = shares.begin(); it != shares.end(); ++it) {
        if (it->device == device && it->era == era && it->list == list && it->sink == sink) {
            released = std::move(it->share);
            shares.erase(it);
            break;
        }
    }
}

// Three outputs of the core through locals, copied to those the caller gave.
template <class F>
int64_t AudioThreeOut(int32_t* a, int32_t* b, int32_t* c, F call) {
    int32_t x = a ? *a : 0, y = b ? *b : 0, z = c ? *c : 0;
    const HRESULT hr = call(&x, &y, &z);
    if (a) *a = x;
    if (b) *b = y;
    if (c) *c = z;
    return hr;
}

template <class F>
int64_t AudioFlagOut(bool* out, F call) {
    bool v = out ? *out : false;
    const HRESULT hr = call(&v);
    if (out) *out = v;
    return hr;
}

}  // namespace

// ---- AudioDeviceNotify ----

int32_t AudioDeviceNotify::DelayDetect(int32_t state, int32_t delay) {
    std::shared_ptr<AudioDeviceDelegate> d = m_delegate.Load();
    if (!d) return 0;
    return d->handleDelayDetectCallBack(static_cast<uint64_t>(static_cast<int64_t>(state)), delay);
}

void AudioDeviceNotify::OnHowlChanged(int32_t level) {
    if (std::shared_ptr<AudioDeviceDelegate> d = m_delegate.Load()) d->handleHowlChanged(level);
}

// ---- IAudioDataSinkCppToOc ----

void IAudioDataSinkCppToOc::OnAudioData(unsigned char* data, uint32_t length, uint64_t userData) {
    if (std::shared_ptr<AudioDataTarget> t = m_target.Load()) t->onAudioData(data, length, userData);
}

// ---- AudioDeviceAdaptor ----

std::unique_ptr<AudioDeviceAdaptor> AudioDeviceAdaptor::init() {
    if (CurrentAudioDevice() == nullptr) return nullptr;
    DropSharesOfReleasedDevices();
    return std::unique_ptr<AudioDeviceAdaptor>(new AudioDeviceAdaptor());
}

IAudioDevice* AudioDeviceAdaptor::vptr_audioDevice() const { return CurrentAudioDevice(); }

void AudioDeviceAdaptor::configAudioDeviceNotify(std::weak_ptr<AudioDeviceDelegate> delegate) {
    IAudioDevice* device = vptr_audioDevice();
    if (device == nullptr) return;
    const int next = 1 - g_registered.load();
    AudioDeviceNotify* notify = KeptNotify(next);
    AudioDeviceNotify* replaced = KeptNotify(1 - next);
    notify->setDelegate(std::move(delegate));
    m_notify.store(notify);
    device->SetAuidoDeviceCallback(notify);
    g_registered.store(next);
    replaced->clearDelegate();
}

int64_t AudioDeviceAdaptor::getCapDevicesCount() {
    IAudioDevice* d = vptr_audioDevice();
    return d ? d->GetCapDevicesCount() : 0;
}

int64_t AudioDeviceAdaptor::getCapDeviceInfo(int32_t number, std::string* devName, int64_t) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr || devName == nullptr) return 0;
    wchar_t wide[kNameChars];
    std::memset(wide, 0, sizeof(wide));
    const HRESULT hr = d->GetCapDeviceInfo(number, wide, kNameChars);
    AudioNameOut(wide, devName);
    return hr;
}

int64_t AudioDeviceAdaptor::getPlayDevicesCount() {
    IAudioDevice* d = vptr_audioDevice();
    return d ? d->GetPlayDevicesCount() : 0;
}

int64_t AudioDeviceAdaptor::getPlayDeviceInfo(int32_t number, std::string* devName, int64_t) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr || devName == nullptr) return 0;
    wchar_t wide[kNameChars];
    std::memset(wide, 0, sizeof(wide));
    const HRESULT hr = d->GetPlayDeviceInfo(number, wide, kNameChars);
    AudioNameOut(wide, devName);
    return hr;
}

int64_t AudioDeviceAdaptor::getEncoderCount() {
    IAudioDevice* d = vptr_audioDevice();
    return d ? d->GetEncoderCount() : 0;
}

int64_t AudioDeviceAdaptor::getEncoderInfo(int32_t number, int32_t* encoderID, int32_t* bitrate,
                                           std::string* encoderName, int64_t) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr || encoderName == nullptr) return 0;
    wchar_t wide[kNameChars];
    std::memset(wide, 0, sizeof(wide));
    int32_t id = encoderID ? *encoderID : 0, rate = bitrate ? *bitrate : 0;
    const HRESULT hr = d->GetEncoderInfo(number, &id, &rate, wide, kNameChars);
    if (encoderID) *encoderID = id;
    if (bitrate) *bitrate = rate;
    AudioNameOut(wide, encoderName);
    return hr;
}

int64_t AudioDeviceAdaptor::startCapture(int32_t device) {
    IAudioDevice* d = vptr_audioDevice();
    return d ? d->StartCapture(device) : 0;
}

int64_t AudioDeviceAdaptor::stopCapture() {
    IAudioDevice* d = vptr_audioDevice();
    return d ? d->StopCapture() : 0;
}

int64_t AudioDeviceAdaptor::startPlay(int32_t device) {
    IAudioDevice* d = vptr_audioDevice();
    return d ? d->StartPlay(device) : 0;
}

int64_t AudioDeviceAdaptor::stopPlay() {
    IAudioDevice* d = vptr_audioDevice();
    return d ? d->StopPlay() : 0;
}

int64_t AudioDeviceAdaptor::addPlayDataSink(AudioDataSinkHolder* sink, uint64_t dwUserData) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr || sink == nullptr) return 0;
    IAudioDataSink* ptr = sink->getAudioDataSinkPtr();
    if (ptr == nullptr) return 0;
    TakeShare(d, SinkList::Play, ptr);  // before the device can call it
    const HRESULT hr = d->AddPlayDataSink(ptr, dwUserData);
    if (FAILED(hr)) GiveShareBack(d, SinkList::Play, ptr);
    return hr;
}

int64_t AudioDeviceAdaptor::removePlayDataSink(AudioDataSinkHolder* sink) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr || sink == nullptr) return 0;
    IAudioDataSink* ptr = sink->getAudioDataSinkPtr();
    if (ptr == nullptr) return 0;
    const HRESULT hr = d->RemovePlayDataSink(ptr);
    if (SUCCEEDED(hr)) GiveShareBack(d, SinkList::Play, ptr);
    return hr;
}

int64_t AudioDeviceAdaptor::getPlayDataFormat(WaveFormatExObj* format) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr || format == nullptr) return 0;
    tWAVEFORMATEX wf;
    std::memset(&wf, 0, sizeof(wf));
    const HRESULT hr = d->GetPlayDataFormat(&wf);
    format->wFormatTag = wf.wFormatTag;
    format->nChannels = wf.nChannels;
    format->nSamplesPerSec = wf.nSamplesPerSec;
    format->nAvgBytesPerSec = wf.nAvgBytesPerSec;
    format->nBlockAlign = wf.nBlockAlign;
    format->wBitsPerSample = wf.wBitsPerSample;
    format->cbSize = wf.cbSize;
    return hr;
}

int64_t AudioDeviceAdaptor::addCapDataSink(AudioDataSinkHolder* sink, uint64_t dwUserData) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr || sink == nullptr) return 0;
    IAudioDataSink* ptr = sink->getAudioDataSinkPtr();
    if (ptr == nullptr) return 0;
    TakeShare(d, SinkList::Capture, ptr);
    const HRESULT hr = d->AddCapDataSink(ptr, dwUserData);
    if (FAILED(hr)) GiveShareBack(d, SinkList::Capture, ptr);
    return hr;
}

int64_t AudioDeviceAdaptor::removeCapDataSink(AudioDataSinkHolder* sink) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr || sink == nullptr) return 0;
    IAudioDataSink* ptr = sink->getAudioDataSinkPtr();
    if (ptr == nullptr) return 0;
    const HRESULT hr = d->RemoveCapDataSink(ptr);
    if (SUCCEEDED(hr)) GiveShareBack(d, SinkList::Capture, ptr);
    return hr;
}

int64_t AudioDeviceAdaptor::setParam(int32_t id, void* value, int32_t valueSize) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr || (value == nullptr && valueSize != 0) || valueSize < 0) return 0;
    return d->SetParam(id, value, valueSize);
}

int64_t AudioDeviceAdaptor::getParam(int32_t id, void* value, int32_t valueSize) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr || (value == nullptr && valueSize != 0) || valueSize < 0) return 0;
    return d->GetParam(id, value, valueSize);
}

uint64_t AudioDeviceAdaptor::addSource() {
    IAudioDevice* d = vptr_audioDevice();
    return d ? d->AddSource(AUDIO_SOURCE_ENCODED, nullptr) : 0;
}

int64_t AudioDeviceAdaptor::setSyncTime(uint32_t sourceID, PlaySyncTimeHolder* syncTime) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr || syncTime == nullptr) return 0;
    return d->SetSyncTime(sourceID, syncTime->getPlaySyncTimePtr());
}

int64_t AudioDeviceAdaptor::removeSource(uint32_t sourceID) {
    IAudioDevice* d = vptr_audioDevice();
    return d ? d->RemoveSource(sourceID) : 0;
}

bool AudioDeviceAdaptor::sourceIsExist(uint32_t sourceID) {
    IAudioDevice* d = vptr_audioDevice();
    return d ? d->SourceIsExist(sourceID) : false;
}

int64_t AudioDeviceAdaptor::writeSource(uint32_t sourceID, unsigned char* data, uint32_t dataLen) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr || (data == nullptr && dataLen != 0)) return 0;
    return d->WriteSource(sourceID, data, dataLen);
}

int64_t AudioDeviceAdaptor::setSourceVolume(uint32_t sourceID, int32_t volume) {
    IAudioDevice* d = vptr_audioDevice();
    return d ? d->SetSourceVolume(sourceID, volume) : 0;
}

int64_t AudioDeviceAdaptor::getSourceVolume(uint32_t sourceID, int32_t* volume, int32_t* maxVolume, int32_t* minVolume) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr) return 0;
    return AudioThreeOut(volume, maxVolume, minVolume,
                 [&](int32_t* a, int32_t* b, int32_t* c) { return d->GetSourceVolume(sourceID, a, b, c); });
}

int64_t AudioDeviceAdaptor::getSourceEnergy(uint32_t sourceID, int32_t* energy, int32_t* maxEnergy, int32_t* minEnergy) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr) return 0;
    return AudioThreeOut(energy, maxEnergy, minEnergy,
                 [&](int32_t* a, int32_t* b, int32_t* c) { return d->GetSourceEnergy(sourceID, a, b, c); });
}

int64_t AudioDeviceAdaptor::getCapEnergy(int32_t* energy, int32_t* maxEnergy, int32_t* minEnergy) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr) return 0;
    return AudioThreeOut(energy, maxEnergy, minEnergy, [&](int32_t* a, int32_t* b, int32_t* c) { return d->GetCapEnergy(a, b, c); });
}

int64_t AudioDeviceAdaptor::getPlayEnergy(int32_t* energy, int32_t* maxEnergy, int32_t* minEnergy) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr) return 0;
    return AudioThreeOut(energy, maxEnergy, minEnergy, [&](int32_t* a, int32_t* b, int32_t* c) { return d->GetPlayEnergy(a, b, c); });
}

int64_t AudioDeviceAdaptor::setCapVolume(int32_t volume) {
    IAudioDevice* d = vptr_audioDevice();
    return d ? d->SetCapVolume(volume) : 0;
}

int64_t AudioDeviceAdaptor::getCapVolume(int32_t* volume, int32_t* maxVolume, int32_t* minVolume) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr) return 0;
    return AudioThreeOut(volume, maxVolume, minVolume, [&](int32_t* a, int32_t* b, int32_t* c) { return d->GetCapVolume(a, b, c); });
}

int64_t AudioDeviceAdaptor::setPlayVolume(int32_t volume) {
    IAudioDevice* d = vptr_audioDevice();
    return d ? d->SetPlayVolume(volume) : 0;
}

int64_t AudioDeviceAdaptor::getPlayVolume(int32_t* volume, int32_t* maxVolume, int32_t* minVolume) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr) return 0;
    return AudioThreeOut(volume, maxVolume, minVolume, [&](int32_t* a, int32_t* b, int32_t* c) { return d->GetPlayVolume(a, b, c); });
}

int64_t AudioDeviceAdaptor::setCapMute(bool mute) {
    IAudioDevice* d = vptr_audioDevice();
    return d ? d->SetCapMute(mute) : 0;
}

int64_t AudioDeviceAdaptor::getCapMute(bool* mute) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr) return 0;
    return AudioFlagOut(mute, [&](bool* v) { return d->GetCapMute(v); });
}

int64_t AudioDeviceAdaptor::setPlayMute(bool mute) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr || CurrentAudioDevice() == nullptr) return 0;
    return d->SetPlayMute(mute);
}

int64_t AudioDeviceAdaptor::getPlayMute(bool* mute) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr) return 0;
    return AudioFlagOut(mute, [&](bool* v) { return d->GetPlayMute(v); });
}

int64_t AudioDeviceAdaptor::setCapInputType(uint64_t type) {
    IAudioDevice* d = vptr_audioDevice();
    return d ? d->SetCapInputType(static_cast<uint32_t>(type)) : 0;
}

int64_t AudioDeviceAdaptor::getCapInputType(uint64_t* type) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr) return 0;
    uint32_t v = type ? static_cast<uint32_t>(*type) : 0;
    const HRESULT hr = d->GetCapInputType(&v);
    if (type) *type = v;
    return hr;
}

int64_t AudioDeviceAdaptor::setPlayLocal(bool play) {
    IAudioDevice* d = vptr_audioDevice();
    return d ? d->SetPlayLocal(play) : 0;
}

int64_t AudioDeviceAdaptor::getPlayLocal(bool* play) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr) return 0;
    return AudioFlagOut(play, [&](bool* v) { return d->GetPlayLocal(v); });
}

int64_t AudioDeviceAdaptor::setPlaySoftMute(bool mute) {
    IAudioDevice* d = vptr_audioDevice();
    return d ? d->SetPlaySoftMute(mute) : 0;
}

int64_t AudioDeviceAdaptor::getPlaySoftMute(bool* mute) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr) return 0;
    return AudioFlagOut(mute, [&](bool* v) { return d->GetPlaySoftMute(v); });
}

int64_t AudioDeviceAdaptor::setAudioEngine(int32_t engine) {
    IAudioDevice* d = vptr_audioDevice();
    return d ? d->SetAudioEngine(engine) : 0;
}

int64_t AudioDeviceAdaptor::startAudioDevice(int32_t capDev, int32_t playDev) {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr || CurrentAudioDevice() == nullptr) return 0;
    return d->StartAudioDevice(capDev, playDev);
}

int64_t AudioDeviceAdaptor::stopAudioDevice() {
    IAudioDevice* d = vptr_audioDevice();
    if (d == nullptr || CurrentAudioDevice() == nullptr) return 0;
    return d->StopAudioDevice();
}
