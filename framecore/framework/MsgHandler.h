// A receiver of records handed to the main thread (by the main-thread bridge, by the
// conference hub). The record is only valid during the call.
#pragma once

class MsgHandler {
public:
    // Returns non-zero when the record was taken care of.
    virtual int handleMsg(void* record) = 0;
    virtual ~MsgHandler() = default;
};
