#include "ZODudu/congestionController/TrendlineEstimator.h"

#include <algorithm>
#include <cmath>

namespace bitrate_controller {

namespace {

// Least-squares slope of the points; 0 when they all share one x.
double TrendlineSlope(const std::deque<std::pair<double, double>>& points) {
    double sumX = 0;
    double sumY = 0;
    for (const auto& point : points) {
        sumX += point.first;
        sumY += point.second;
    }
    const double avgX = sumX / double(points.size());
    const double avgY = sumY / double(points.size());
    double numerator = 0;
    double denominator = 0;
    for (const auto& point : points) {
        numerator += (point.first - avgX) * (point.second - avgY);
        denominator += (point.first - avgX) * (point.first - avgX);
    }
    return denominator == 0 ? 0.0 : numerator / denominator;
}

}  // namespace

ZBTrendlineEstimator::ZBTrendlineEstimator(uint64_t windowSize, double smoothingCoef, double thresholdGain)
    : m_windowSize(windowSize), m_smoothingCoef(smoothingCoef), m_thresholdGain(thresholdGain) {}

void ZBTrendlineEstimator::Update(double recvDeltaMs, double sendDeltaMs, int64_t arrivalTimeMs) {
    const double deltaMs = recvDeltaMs - sendDeltaMs;
    if (std::fabs(deltaMs) > kMaxDelayVariationMs) return;
    m_numOfDeltas = std::min(m_numOfDeltas + 1, kMaxNumDeltas);
    if (m_firstArrivalTimeMs == -1) m_firstArrivalTimeMs = arrivalTimeMs;

    m_accumulatedDelay += deltaMs;
    m_smoothedDelay = m_smoothingCoef * m_smoothedDelay + (1 - m_smoothingCoef) * m_accumulatedDelay;

    m_delayHist.emplace_back(double(arrivalTimeMs - m_firstArrivalTimeMs), m_smoothedDelay);
    if (m_delayHist.size() > m_windowSize) m_delayHist.pop_front();
    if (m_delayHist.size() == m_windowSize) m_trendline = TrendlineSlope(m_delayHist);

    Detect(m_trendline * m_thresholdGain, sendDeltaMs, m_numOfDeltas, arrivalTimeMs);
}

void ZBTrendlineEstimator::Detect(double trend, double tsDelta, int32_t numOfDeltas, int64_t nowMs) {
    if (numOfDeltas < 2) {
        m_hypothesis = kBwNormal;
        return;
    }
    const double modifiedTrend = std::min(numOfDeltas, kMinNumDeltas) * trend;
    if (modifiedTrend > m_threshold) {
        if (m_timeOverUsing == -1)
            m_timeOverUsing = tsDelta / 2;
        else
            m_timeOverUsing += tsDelta;
        m_overuseCounter++;
        if (m_timeOverUsing > m_overusingTimeThreshold && m_overuseCounter > 1 && trend >= m_prevTrend) {
            m_timeOverUsing = 0;
            m_overuseCounter = 0;
            m_hypothesis = kBwOverusing;
        }
    } else if (modifiedTrend < -m_threshold) {
        m_timeOverUsing = -1;
        m_overuseCounter = 0;
        m_hypothesis = kBwUnderusing;
    } else {
        m_timeOverUsing = -1;
        m_overuseCounter = 0;
        m_hypothesis = kBwNormal;
    }
    m_prevTrend = trend;
    UpdateThreshold(modifiedTrend, nowMs);
}

void ZBTrendlineEstimator::UpdateThreshold(double modifiedTrend, int64_t nowMs) {
    if (m_lastUpdateMs == -1) m_lastUpdateMs = nowMs;
    if (std::fabs(modifiedTrend) > m_threshold + kMaxAdaptOffsetMs) {
        m_lastUpdateMs = nowMs;
        return;
    }
    const double k = std::fabs(modifiedTrend) < m_threshold ? m_kDown : m_kUp;
    const int64_t kMaxTimeDeltaMs = 100;
    const int64_t timeDeltaMs = std::min(nowMs - m_lastUpdateMs, kMaxTimeDeltaMs);
    m_threshold += k * (std::fabs(modifiedTrend) - m_threshold) * double(timeDeltaMs);
    m_threshold = std::clamp(m_threshold, 6.0, 600.0);
    m_lastUpdateMs = nowMs;
}

}  // namespace bitrate_controller
