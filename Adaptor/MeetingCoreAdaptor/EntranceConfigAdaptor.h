// The entrance configuration request's adaptor over the container's EntranceConfig. Its
// notify becomes the request's listener when a request is started (arming installs nothing).
// Releasing the adaptor cancels the request whose listener is its notify. Main thread (the
// request's session events reach the core on it); see BaseStateAdaptor.h for the notify
// pattern and its lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/BaseStateAdaptor.h"
#include "meetingcore/core/EntranceConfig.h"

class EntranceConfigDelegate {
public:
    virtual ~EntranceConfigDelegate() = default;
    // The server's platform type, version and configuration-centre address (each empty when
    // the reply had none).
    virtual void OnEntranceConfigRep(const std::string& /*platformType*/, const std::string& /*version*/,
                                     const std::string& /*configCenterAddr*/) {}
    // -1 the reply lacked the platform type or the configuration centre, 4098 no session, 4099
    // the session closed.
    virtual void OnEntranceConfigFailed(int64_t /*reason*/) {}
};

class EntranceConfigNotify : public IEntranceConfigNotify, public StateNotifyBase<EntranceConfigDelegate> {
public:
    void OnEntranceConfigFailed(int reason) override;
    // The three texts go on; the host-resolution table does not.
    void OnEntranceConfigRep(const char* platformType, const char* version, const char* configCenterAddr,
                             const HostResolve& resolve) override;
    // Each text as a new one, empty when missing or empty.
    void OnEntranceConfigRep(const char* platformType, const char* version, const char* configCenterAddr);
};

class EntranceConfigAdaptor : public BaseStateAdaptor<EntranceConfig, EntranceConfigNotify>,
                              public BaseStateAdaptorProtocol<EntranceConfigDelegate> {
public:
    EntranceConfigAdaptor() = default;
    ~EntranceConfigAdaptor() override;

    void setUICallback(std::weak_ptr<EntranceConfigDelegate> delegate) override;

    // The core's start result: YES when the session is being made; NO when none could be
    // (OnEntranceConfigFailed 4098 has come already) or the adaptor is not armed.
    bool startRequestEntranceConfig();
    void cancelRequestEntranceConfig();
    void requestEntranceConfigDone();
};
