// The room-selection state's adaptor (state 3), complete though the app makes none. Main
// thread; see BaseStateAdaptor.h for the notify pattern and its lock.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/BaseStateAdaptor.h"
#include "meetingcore/core/ConfStates.h"

class RoomInfoObj;

class SelectRoomStateDelegate {
public:
    virtual ~SelectRoomStateDelegate() = default;
    virtual void OnActionResult(int64_t /*result*/) {}
    virtual void OnSessionClosed() {}
    // The rooms, in the server's order; empty (never missing) for an empty list.
    virtual void LoadRoomList(const std::vector<std::shared_ptr<RoomInfoObj>>& /*rooms*/) {}
    virtual void ResetRoomList() {}
};

class CSelectRoomNotify : public SelectRoomConfStateCallback, public StateNotifyBase<SelectRoomStateDelegate> {
public:
    void OnActionResult(int nResult) override;
    void OnSessionClosed() override;
    // The rooms as new records; the top-node flag is not passed on.
    void LoadRoomList(const std::list<RoomInfo>& rooms, bool bTopNode) override;
    void ResetRoomList() override;
    void OnSelectRoom() override {}
    void OnSelectedRoom() override {}
    void OnCancelSelectRoom() override {}
    void OnReservedEntry() override {}
    void OnReservedEntry2() override {}
};

class SelectRoomStateAdaptor : public BaseStateAdaptor<SelectRoomConfState, CSelectRoomNotify>,
                               public BaseStateAdaptorProtocol<SelectRoomStateDelegate> {
public:
    SelectRoomStateAdaptor() = default;
    ~SelectRoomStateAdaptor() override { ReleaseState(); }

    void setUICallback(std::weak_ptr<SelectRoomStateDelegate> delegate) override;

    // State 3 becomes current; event 5: the room list.
    void StartSelectRoom();
    // Ends the action; event 8.
    void SelectedRoom();
    // Front-server log-out, the log-in session closed; event 6.
    void CancelSelectRoom();
};
