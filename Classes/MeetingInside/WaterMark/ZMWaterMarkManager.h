// The room's watermark setting and its timing. While the watermark is on, a showing starts at
// once and then once per period: "show" is announced at its start and again every 4 seconds
// (the screens move their label each time), "hide" after 30 seconds. Switching it off ends a
// showing at once and announces "hide". A new setting always restarts the period; enabling
// during a showing starts a fresh one.
//
// A period of 0 minutes or fewer counts as 1 minute, and one longer than the timers can count
// (about 49 days) as one day; a console line tells either.
//
// One per process (instance), made on first use. Main thread only: the setting comes from the
// room's events there, the timers are the main loop's, and the announcements are sent there.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Object.h"
#include "platform/reactive/Subject.h"

class ZMWaterMarkManager : public zmplatform::Object {
public:
    static constexpr uint32_t kShowIntervalMs = 4000;  // "show" again while a showing lasts
    static constexpr uint32_t kShowingMs = 30000;      // how long a showing lasts
    static constexpr uint32_t kLongestPeriodMs = 24u * 60 * 60 * 1000;

    static std::shared_ptr<ZMWaterMarkManager> instance();
    ZMWaterMarkManager() = default;

    // The room's setting: on or off, and the period in minutes.
    void OnSetWaterMark(bool enabled, int64_t minutes);

    // true: show (or move) the watermark now; false: hide it. Replays nothing.
    const zmplatform::rx::Subject<bool>& displaySubject() const { return m_displaySubject; }
    // The last announcement.
    bool isDisplayed() const { return m_displayed; }

    // The timers' targets: start a showing, announce "show", end the showing.
    void waterMarkAction();
    void showWaterMarkAction();
    void hiddenWaterMarkAction();

    // The period in milliseconds the setting of minutes gives.
    static uint32_t PeriodMs(int64_t minutes);

    // Stops the timers and forgets the state (between tests).
    void reset();

private:
    std::weak_ptr<ZMWaterMarkManager> weakSelf();

    zmplatform::rx::Subject<bool> m_displaySubject;
    bool m_displayed = false;
    zmplatform::Timer m_waterMarkTimer, m_showTimer, m_hiddenTimer;
};
