// Results of the start-up steps (front-server login, room list, room login, ...): when each
// step started and ended and what it returned. Nothing reads them back inside the core; they
// are kept for diagnostics.
#pragma once

#include <cstdint>
#include <map>

#include "framecore/base/WLock.h"

namespace meetingcore {

enum StepType : int32_t {
    STEP_MEETING_FRONT = 0,
    STEP_AUTH = 1,
    STEP_MEETING_INSIDE = 2,
    STEP_FRONT = 3,
    STEP_FRONT_CONNECT = 4,
    STEP_FRONT_USER = 5,
    STEP_FRONT_ROOM = 6,
    STEP_FRONT_ROOM_LIST = 7,
    STEP_MEETING = 8,
    STEP_MEETING_CONNECT = 9,
    STEP_MEETING_LOGIN = 10,
    STEP_MEETING_COMPLETE = 11,
    STEP_MEDIA = 12,
    STEP_FILE_MGR = 13,
    STEP_WHITEBOARD = 14,
    STEP_LOCAL_AUDIO = 15,
    STEP_LOCAL_VIDEO = 16,
};

// Wall-clock time of day.
struct StepTime {
    int64_t sec = 0;
    int64_t usec = 0;
};

struct StepResult {
    int32_t result = 0;
    StepTime start;
    StepTime end;
};

class StepResultCollect {
public:
    // The name of a step index ("front_user", ...); null outside 0 to 16.
    static const char* GetStepName(int32_t step);

    void Enable(bool enable);
    bool IsEnabled() const;
    // Adds the step when missing (result 0), sets its start to now and clears its end.
    // Nothing while disabled.
    void StepStart(StepType step);
    // Inserts an empty record; false when the step is already there.
    bool AddStep(StepType step);
    // Stores the result and sets the end to now for a step already added; nothing otherwise
    // or while disabled.
    void StepComplete(StepType step, int result);
    // Copies the step's record; false when it has none.
    bool GetStep(StepType step, StepResult& out) const;
    void Clear();

private:
    static StepTime Now();

    mutable WBASELIB::WLock m_lock;
    bool m_bEnabled = true;
    std::map<StepType, StepResult> m_mapStep;
};

// The process's start-up step results: the writers start the steps, the readers complete them,
// the data container hands them out.
StepResultCollect& GetStepResultCollect();

}  // namespace meetingcore
