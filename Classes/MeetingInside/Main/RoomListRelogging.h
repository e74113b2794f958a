// What the meeting screen asks of the room list screen when it leaves a meeting on a private
// server: mark the list's next load as a relogin, then log in again with the cached account.
// The room list screen adopts it; the meeting screen finds a live one in the window's stacks
// (ParentViewController::viewContollerInstanceForClass) and calls nothing when there is none.
// Main thread only.
#pragma once

class RoomListRelogging {
public:
    virtual ~RoomListRelogging() = default;
    virtual void setIsRelogin() = 0;
    virtual void relogin() = 0;
};
