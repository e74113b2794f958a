#include "Classes/MeetingInside/WaterMark/ZMWaterMarkManager.h"

#include <limits>
#include <string>

#include "Classes/records/AppShell.h"

using namespace zmplatform;

std::shared_ptr<ZMWaterMarkManager> ZMWaterMarkManager::instance() {
    static const std::shared_ptr<ZMWaterMarkManager> manager = make<ZMWaterMarkManager>();
    return manager;
}

std::weak_ptr<ZMWaterMarkManager> ZMWaterMarkManager::weakSelf() {
    return std::static_pointer_cast<ZMWaterMarkManager>(shared_from_this());
}

uint32_t ZMWaterMarkManager::PeriodMs(int64_t minutes) {
    if (minutes <= 0) {
        debugPrint("watermark period of " + std::to_string(minutes) + " minutes counts as 1 minute");
        return 60 * 1000;
    }
    if (minutes > int64_t(std::numeric_limits<uint32_t>::max() / 60000)) {
        debugPrint("watermark period of " + std::to_string(minutes) + " minutes counts as one day");
        return kLongestPeriodMs;
    }
    return uint32_t(minutes * 60000);
}

void ZMWaterMarkManager::OnSetWaterMark(bool enabled, int64_t minutes) {
    m_waterMarkTimer.invalidate();
    if (enabled) {
        m_waterMarkTimer = Timer::scheduled<ZMWaterMarkManager>(DispatchQueue::main(), PeriodMs(minutes), true, weakSelf(),
                                                                [](ZMWaterMarkManager& m) { m.waterMarkAction(); });
        waterMarkAction();
        return;
    }
    m_hiddenTimer.invalidate();
    m_showTimer.invalidate();
    m_displayed = false;
    m_displaySubject.sendNext(false);
}

void ZMWaterMarkManager::waterMarkAction() {
    m_hiddenTimer.invalidate();
    m_hiddenTimer = Timer::scheduled<ZMWaterMarkManager>(DispatchQueue::main(), kShowingMs, false, weakSelf(),
                                                         [](ZMWaterMarkManager& m) { m.hiddenWaterMarkAction(); });
    m_showTimer.invalidate();
    m_showTimer = Timer::scheduled<ZMWaterMarkManager>(DispatchQueue::main(), kShowIntervalMs, true, weakSelf(),
                                                       [](ZMWaterMarkManager& m) { m.showWaterMarkAction(); });
    showWaterMarkAction();
}

void ZMWaterMarkManager::showWaterMarkAction() {
    m_displayed = true;
    m_displaySubject.sendNext(true);
}

void ZMWaterMarkManager::hiddenWaterMarkAction() {
    m_showTimer.invalidate();
    m_displayed = false;
    m_displaySubject.sendNext(false);
    m_hiddenTimer.invalidate();
}

void ZMWaterMarkManager::reset() {
    m_waterMarkTimer.invalidate();
    m_showTimer.invalidate();
    m_hiddenTimer.invalidate();
    m_displayed = false;
}
