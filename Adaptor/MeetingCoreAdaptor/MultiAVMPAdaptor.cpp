#include "Adaptor/MeetingCoreAdaptor/MultiAVMPAdaptor.h"

#include <cstring>
#include <string>

#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "meetingcore/core/ConfDataContainer.h"

namespace {

std::string MediaText(int64_t value) { return std::to_string(value); }

}  // namespace

std::unique_ptr<MultiAVMPAdaptor> MultiAVMPAdaptor::init() {
    if (CConfDataContainer::getInstance().GetMultiAVMP() == nullptr) return nullptr;
    std::unique_ptr<MultiAVMPAdaptor> adaptor(new MultiAVMPAdaptor());
    adaptor->multiAVMP();
    return adaptor;
}

IMultiAVMP* MultiAVMPAdaptor::multiAVMP() {
    m_last = CConfDataContainer::getInstance().GetMultiAVMP();
    return m_last;
}

int64_t MultiAVMPAdaptor::addSource(uint8_t mediaType, int32_t mediaID, IUnknown* source) {
    IMultiAVMP* mp = multiAVMP();
    return mp == nullptr ? 0 : mp->AddSource(mediaType, MediaText(mediaID).c_str(), source);
}

int64_t MultiAVMPAdaptor::removeSource(uint8_t mediaType, int32_t mediaID) {
    IMultiAVMP* mp = multiAVMP();
    return mp == nullptr ? 0 : mp->RemoveSource(mediaType, MediaText(mediaID).c_str());
}

int64_t MultiAVMPAdaptor::removeAllSource() {
    IMultiAVMP* mp = multiAVMP();
    return mp == nullptr ? 0 : mp->RemoveAllSource();
}

int64_t MultiAVMPAdaptor::enableAutoAdjust(uint8_t mediaType, int32_t mediaID, bool enable) {
    IMultiAVMP* mp = multiAVMP();
    return mp == nullptr ? 0 : mp->EnableWinSizeAdaptive(mediaType, MediaText(mediaID).c_str(), enable);
}

int64_t MultiAVMPAdaptor::setVideoSource(int32_t sourceIndex, const VideoMaxParamObj* param) {
    IMultiAVMP* mp = multiAVMP();
    if (mp == nullptr || param == nullptr) return 0;
    VideoMaxParam core{param->nMaxWidth, param->nMaxHeight, param->nMaxFrameRate, param->nMaxBitrate};
    return mp->SetVideoSourceMaxParam(MediaText(sourceIndex).c_str(), &core);
}

int64_t MultiAVMPAdaptor::enableSend(uint8_t mediaType, int32_t mediaID, bool enable) {
    IMultiAVMP* mp = multiAVMP();
    return mp == nullptr ? 0 : mp->EnableSend(mediaType, MediaText(mediaID).c_str(), enable);
}

int64_t MultiAVMPAdaptor::startRecvMedia(uint32_t userID, uint8_t mediaType, int32_t mediaID, uint64_t renderID) {
    IMultiAVMP* mp = multiAVMP();
    if (mp == nullptr) return 0;
    return mp->StartRecvMedia(MediaText(userID).c_str(), mediaType, MediaText(mediaID).c_str(),
                              static_cast<uint32_t>(renderID));
}

int64_t MultiAVMPAdaptor::stopRecvMedia(uint32_t userID, uint8_t mediaType, int32_t mediaID) {
    IMultiAVMP* mp = multiAVMP();
    return mp == nullptr ? 0 : mp->StopRecvMedia(MediaText(userID).c_str(), mediaType, MediaText(mediaID).c_str());
}

int64_t MultiAVMPAdaptor::pauseRecvMedia(uint32_t userID, uint8_t mediaType, int32_t mediaID, bool pause) {
    IMultiAVMP* mp = multiAVMP();
    if (mp == nullptr) return 0;
    return mp->PauseRecvMedia(MediaText(userID).c_str(), mediaType, MediaText(mediaID).c_str(), pause);
}

int64_t MultiAVMPAdaptor::setDataSink(uint32_t userID, uint64_t userData, uint8_t mediaType, int32_t mediaID,
                                      MediaDataSinkHolder* sink) {
    IMultiAVMP* mp = multiAVMP();
    if (mp == nullptr) return 0;
    return mp->SetDataSink(MediaText(userID).c_str(), userData, mediaType, MediaText(mediaID).c_str(),
                           sink != nullptr ? sink->getMediaDataSink() : nullptr);
}

int64_t MultiAVMPAdaptor::getQosState(MultiavQosStateObj* state) {
    IMultiAVMP* mp = multiAVMP();
    if (mp == nullptr || state == nullptr) return 0;
    MULTIAV_QOSSTATE core;
    std::memset(&core, 0, sizeof(core));
    const HRESULT hr = mp->GetQosState(&core);
    state->nUpMaxLostRate = core.nUpMaxLostRate;
    state->nUpMinLostRate = core.nUpMinLostRate;
    state->nUpAvgLostRate = core.nUpAvgLostRate;
    state->nDownMaxLostRate = core.nDownMaxLostRate;
    state->nDownMinLostRate = core.nDownMinLostRate;
    state->nDownAvgLostRate = core.nDownAvgLostRate;
    return hr;
}

int64_t MultiAVMPAdaptor::enableReuseUdpPort(bool reuse) {
    IMultiAVMP* mp = multiAVMP();
    return mp == nullptr ? 0 : mp->EnableReuseUdpPort(reuse);
}

int64_t MultiAVMPAdaptor::getMixerUserID(uint64_t*) { return 0; }

IMultiAVMP** MultiAVMPAdaptor::getMultiAVMPPtr() {
    multiAVMP();
    return &m_last;
}
