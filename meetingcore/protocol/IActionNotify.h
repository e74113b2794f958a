// The one operation every listener of a conference action has: the action's outcome. The
// listeners of the log-in and start-up actions (meetingcore/core/ActionNotify.h) and of the
// in-meeting action (IConfMainNotify.h) derive from it.
#pragma once

class IActionNotify {
public:
    // The outcome of the action: 0 success, 4098 a room module failed to log in, otherwise
    // the error code of the server's reply.
    virtual void OnActionResult(int nResult) = 0;

protected:
    virtual ~IActionNotify() = default;
};
