#include "ZODudu/wmultiavmp/MediaManagers.h"

#include <vector>

namespace wmultiavmp {

void FoldLossRate(uint32_t lossRate, uint32_t& count, int32_t& maxRate, int32_t& minRate, int32_t& sum) {
    if (count == 0) {
        maxRate = static_cast<int32_t>(lossRate);
        minRate = static_cast<int32_t>(lossRate);
    } else {
        if (lossRate < static_cast<uint32_t>(minRate)) minRate = static_cast<int32_t>(lossRate);
        if (lossRate > static_cast<uint32_t>(maxRate)) maxRate = static_cast<int32_t>(lossRate);
    }
    sum = static_cast<int32_t>(static_cast<uint32_t>(sum) + lossRate);
    ++count;
}

void FinishLossRates(uint32_t count, int32_t& sum) {
    if (count > 0) sum = sum / static_cast<int32_t>(count);
}

// ---- senders ----

CMediaSenderManager::~CMediaSenderManager() { RemoveAllMediaSender(); }

void CMediaSenderManager::AddMediaSender(CMediaSender* sender) {
    if (sender == nullptr) return;
    WBASELIB::WAutoLock guard(&m_lock);
    m_list.push_back(sender);
}

CMediaSender* CMediaSenderManager::FindMediaSender(uint8_t mediaType, const std::string& mediaId) {
    WBASELIB::WAutoLock guard(&m_lock);
    for (CMediaSender* s : m_list)
        if (s->m_mediaType == mediaType && s->m_mediaId == mediaId) return s;
    return nullptr;
}

CMediaSender* CMediaSenderManager::FindAndEraseMediaSender(uint8_t mediaType, const std::string& mediaId) {
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto it = m_list.begin(); it != m_list.end(); ++it) {
        if ((*it)->m_mediaType == mediaType && (*it)->m_mediaId == mediaId) {
            CMediaSender* s = *it;
            m_list.erase(it);
            return s;
        }
    }
    return nullptr;
}

void CMediaSenderManager::SetDataSink(uint8_t mediaType, const std::string& mediaId, IMediaDataSink* sink,
                                      uint64_t userData) {
    WBASELIB::WAutoLock guard(&m_lock);
    for (CMediaSender* s : m_list)
        if (s->m_mediaType == mediaType && s->m_mediaId == mediaId) s->SetDataSink(sink, userData);
}

void CMediaSenderManager::SetDataSinkALL(IMediaDataSink* sink, uint64_t userData) {
    WBASELIB::WAutoLock guard(&m_lock);
    for (CMediaSender* s : m_list) s->SetDataSink(sink, userData);
}

void CMediaSenderManager::GetQosState(MULTIAV_QOSSTATE* state) {
    if (state == nullptr) return;
    WBASELIB::WAutoLock guard(&m_lock);
    uint32_t count = 0;
    for (CMediaSender* s : m_list) {
        avqos_transfer::AVQosState qos;
        if (!s->GetQosState(&qos)) continue;
        FoldLossRate(qos.dwLossRate, count, state->nUpMaxLostRate, state->nUpMinLostRate, state->nUpAvgLostRate);
    }
    FinishLossRates(count, state->nUpAvgLostRate);
}

size_t CMediaSenderManager::Count() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_list.size();
}

void CMediaSenderManager::DestroySender(CMediaSender* sender) {
    if (sender == nullptr) return;
    sender->Stop();
    IUnknown* source = sender->GetSourceObject();
    sender->SetSourceObject(nullptr);
    delete sender;
    // Released after the sender let go of the source's interfaces.
    if (source != nullptr) source->Release();
}

int CMediaSenderManager::RemoveAllMediaSender() {
    std::list<CMediaSender*> taken;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        taken.swap(m_list);
    }
    for (CMediaSender* s : taken) DestroySender(s);
    return 1;
}

// ---- receivers ----

CMediaReceiverManager::~CMediaReceiverManager() { RemoveAllMediaReceiver(); }

void CMediaReceiverManager::AddMediaReceiver(CMediaReceiver* receiver) {
    if (receiver == nullptr) return;
    WBASELIB::WAutoLock guard(&m_lock);
    m_list.push_back(receiver);
}

CMediaReceiver* CMediaReceiverManager::FindMediaReceiver(const std::string& userId, uint8_t mediaType,
                                                         const std::string& mediaId) {
    WBASELIB::WAutoLock guard(&m_lock);
    for (CMediaReceiver* r : m_list)
        if (r->m_srcUserId == userId && r->m_mediaType == mediaType && r->m_mediaId == mediaId) return r;
    return nullptr;
}

CMediaReceiver* CMediaReceiverManager::FindMediaReceiverByStreamId(const std::string& streamId) {
    WBASELIB::WAutoLock guard(&m_lock);
    for (CMediaReceiver* r : m_list)
        if (r->GetStreamId() == streamId) return r;
    return nullptr;
}

CMediaReceiver* CMediaReceiverManager::FindAndEraseMediaReceiver(const std::string& userId, uint8_t mediaType,
                                                                 const std::string& mediaId) {
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto it = m_list.begin(); it != m_list.end(); ++it) {
        CMediaReceiver* r = *it;
        if (r->m_srcUserId == userId && r->m_mediaType == mediaType && r->m_mediaId == mediaId) {
            m_list.erase(it);
            return r;
        }
    }
    return nullptr;
}

void CMediaReceiverManager::SetDataSink(const std::string& userId, uint8_t mediaType, const std::string& mediaId,
                                        IMediaDataSink* sink, uint64_t userData) {
    WBASELIB::WAutoLock guard(&m_lock);
    for (CMediaReceiver* r : m_list) {
        if (r->m_srcUserId == userId && r->m_mediaType == mediaType && r->m_mediaId == mediaId) {
            r->SetDataSink(sink, userData);
            return;
        }
    }
}

void CMediaReceiverManager::SetDataSinkALL(IMediaDataSink* sink, uint64_t userData) {
    WBASELIB::WAutoLock guard(&m_lock);
    for (CMediaReceiver* r : m_list) r->SetDataSink(sink, userData);
}

void CMediaReceiverManager::GetQosState(MULTIAV_QOSSTATE* state) {
    if (state == nullptr) return;
    WBASELIB::WAutoLock guard(&m_lock);
    uint32_t count = 0;
    for (CMediaReceiver* r : m_list) {
        avqos_transfer::AVQosState qos;
        if (!r->GetQosState(&qos)) continue;
        FoldLossRate(qos.dwLossRate, count, state->nDownMaxLostRate, state->nDownMinLostRate,
                     state->nDownAvgLostRate);
    }
    FinishLossRates(count, state->nDownAvgLostRate);
}

size_t CMediaReceiverManager::Count() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_list.size();
}

void CMediaReceiverManager::DestroyReceiver(CMediaReceiver* receiver) {
    if (receiver == nullptr) return;
    receiver->Stop();
    delete receiver;
}

int CMediaReceiverManager::RemoveAllMediaReceiver() {
    std::list<CMediaReceiver*> taken;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        taken.swap(m_list);
    }
    for (CMediaReceiver* r : taken) DestroyReceiver(r);
    return 1;
}

}  // namespace wmultiavmp
