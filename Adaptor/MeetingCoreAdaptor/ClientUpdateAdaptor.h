// The client update check's adaptor over the container's ClientUpdate. Unlike the state
// adaptors it installs nothing on arming: its notify becomes the check's listener when a check
// is started. Releasing the adaptor stops the check whose listener is its notify. Main thread
// (the check reports through the core's hub); see BaseStateAdaptor.h for the notify pattern
// and its lock.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/BaseStateAdaptor.h"
#include "meetingcore/core/ClientUpdate.h"

class LoginParamObj;
class NetworkParamObj;

class ClientUpdateDelegate {
public:
    virtual ~ClientUpdateDelegate() = default;
    virtual void OnNotNeedUpdate() {}
    virtual void OnNeedUpdate(bool /*force*/, const std::string& /*version*/, const std::vector<std::string>& /*urls*/) {}
    // 1 no address to ask, 2 no server gave a usable reply.
    virtual void OnCheckUpdateFail(int64_t /*reason*/) {}
};

class ClientUpdateNotify : public IClientUpdateNotify, public StateNotifyBase<ClientUpdateDelegate> {
public:
    void OnCheckUpdateFail(int reason) override;
    void OnNotNeedUpdate() override;
    void OnNeedUpdate(int force, std::string newestVersion, const std::list<std::string>& downloadUrls) override;
};

class ClientUpdateAdaptor : public BaseStateAdaptor<ClientUpdate, ClientUpdateNotify>,
                            public BaseStateAdaptorProtocol<ClientUpdateDelegate> {
public:
    ClientUpdateAdaptor() = default;
    ~ClientUpdateAdaptor() override;

    void setUICallback(std::weak_ptr<ClientUpdateDelegate> delegate) override;

    // Starts a check with both records converted: YES once it was started; NO, and nothing
    // started, for a missing record, one that does not convert, or an adaptor not armed.
    bool startUpdate(const LoginParamObj* login, const NetworkParamObj* network);
    void stop();
    // Replaces the list's contents with the last reply's download addresses, in order;
    // nothing for a missing list.
    void getDownloadUrl(std::vector<std::string>* urls);
    // New texts of the last reply's newest and minimum versions (empty when none).
    std::string getLastVersion();
    std::string getMinVersion();
};
