#include "meetingcore/records/VideoChannel.h"

#include <atomic>

namespace {
std::atomic<IUserVideoStateWriter*> g_stateWriter{nullptr};
}

void CVideoChannelManager::SetStateWriter(IUserVideoStateWriter* pWriter) { g_stateWriter.store(pWriter); }

IUserVideoStateWriter* CVideoChannelManager::GetStateWriter() { return g_stateWriter.load(); }

bool CVideoChannelManager::IsRecvVideo(uint8_t bID) const {
    auto it = m_mapChannel.find(bID);
    return it != m_mapChannel.end() && it->second.bRecvVideo != 0;
}

bool CVideoChannelManager::IsRecvVideo() const {
    for (const auto& kv : m_mapChannel)
        if (kv.second.bRecvVideo != 0) return true;
    return false;
}

void CVideoChannelManager::AddChannel(const VideoChannel& channel) { m_mapChannel[channel.bID] = channel; }

bool CVideoChannelManager::RemoveChannel(uint8_t bID) { return m_mapChannel.erase(bID) != 0; }

void CVideoChannelManager::Clear() { m_mapChannel.clear(); }

void CVideoChannelManager::ClearStateDone(uint32_t dwUserID) {
    IUserVideoStateWriter* writer = GetStateWriter();
    if (writer == nullptr) return;
    for (const auto& kv : m_mapChannel)
        if (kv.second.bState == STATE_DONE) writer->WriteUserVideoState(dwUserID, kv.second.bID, STATE_CLOSED);
}

bool CVideoChannelManager::ModifyChannel(uint8_t bID, const VideoChannel& channel) {
    auto it = m_mapChannel.find(bID);
    if (it == m_mapChannel.end()) return false;
    it->second = channel;
    return true;
}

bool CVideoChannelManager::GetChannel(uint8_t bID, VideoChannel& channel) const {
    auto it = m_mapChannel.find(bID);
    if (it == m_mapChannel.end()) return false;
    channel = it->second;
    return true;
}

uint8_t CVideoChannelManager::GetChannelState(uint8_t bID) const {
    auto it = m_mapChannel.find(bID);
    return it == m_mapChannel.end() ? static_cast<uint8_t>(STATE_UNKNOWN) : it->second.bState;
}

bool CVideoChannelManager::SetChannelState(uint8_t bID, uint8_t bState) {
    auto it = m_mapChannel.find(bID);
    if (it == m_mapChannel.end()) return false;
    it->second.bState = bState;
    return true;
}

bool CVideoChannelManager::SetChannelDevIndex(uint8_t bID, int32_t nCapDevIndex) {
    auto it = m_mapChannel.find(bID);
    if (it == m_mapChannel.end()) return false;
    it->second.nCapDevIndex = nCapDevIndex;
    return true;
}

bool CVideoChannelManager::HasStateDone() const {
    for (const auto& kv : m_mapChannel)
        if (kv.second.bState == STATE_DONE) return true;
    return false;
}

bool CVideoChannelManager::HasStateWaiting() const {
    for (const auto& kv : m_mapChannel)
        if (kv.second.bState == STATE_WAITING) return true;
    return false;
}

uint32_t CVideoChannelManager::GetChannelCount() const { return static_cast<uint32_t>(m_mapChannel.size()); }

CVideoChannelManager::ChannelMap& CVideoChannelManager::GetChannelMap() { return m_mapChannel; }
