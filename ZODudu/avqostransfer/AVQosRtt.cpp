#include "ZODudu/avqostransfer/AVQosRtt.h"

namespace avqos_transfer {

void CAVQosRtt::OnNewRtt(int64_t rtt, int64_t time) {
    WBASELIB::WAutoLock lock(&m_lock);
    m_lastRtt = rtt;
    m_samples.emplace_back(rtt, time);
    while (!m_samples.empty() && time - m_samples.front().second > kWindowMs) m_samples.pop_front();
}

int64_t CAVQosRtt::GetAvgRttMs() {
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_samples.empty()) return -1;
    int64_t sum = 0;
    for (const auto& s : m_samples) sum += s.first;
    return sum / int64_t(m_samples.size());
}

int64_t CAVQosRtt::GetNewAvgRttMs() {
    WBASELIB::WAutoLock lock(&m_lock);
    int64_t m = GetAvgRttMs();
    if (m_smoothed != -1) m = int64_t(0.3f * float(m) + 0.7f * float(m_smoothed));
    m_smoothed = m;
    return m;
}

bool CAVQosRtt::IsRttIncrease() {
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_samples.size() < 2) return false;
    const int64_t a = m_samples.back().first;
    const int64_t b = m_samples[m_samples.size() - 2].first;
    m_trend = 0.9 * m_trend + 0.1 * double(a - b);
    return a >= 40 && (a > 500 || m_trend > 8.0);
}

int64_t CAVQosRtt::GetLastRtt() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_lastRtt;
}

int64_t CAVQosRtt::GetSmoothedRtt() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_smoothed;
}

}  // namespace avqos_transfer
