// The interface every conference action shares: start it, end it when its work is done, or
// cancel it. Actions are driven on the main thread.
#pragma once

class IAction {
public:
    virtual ~IAction() = default;
    // Abandons the action (its listener hears nothing more).
    virtual int Cancel() = 0;
    // Ends the action after its result was taken and releases what it holds.
    virtual int Done() = 0;
    // Starts the action.
    virtual int Excute() = 0;
};
