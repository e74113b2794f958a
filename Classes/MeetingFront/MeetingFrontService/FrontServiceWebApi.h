// Hands the pre-login stages the web-API facade: the account's user info with its own time-out
// callback, the facade's request time-out and its reload after the address tables were
// rewritten. The process's service (MeetingFrontService::instance) installs them for the
// process's facade, which it finds when a stage asks, not before; a test installs its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceStageHost.h"

// facade() names the facade each time a stage asks; it must live as long as the hooks are
// installed (the process's one does).
inline void InstallFrontServiceWebApiHooks(std::function<MeetingFrontManager&()> facade) {
    FrontServiceStageHost::WebApiHooks hooks;
    hooks.queryUserInfo = [facade](std::function<void(std::shared_ptr<tagUserInfoObj>)> answered,
                                   std::function<void()> timedOut) {
        MeetingFrontManager* f = &facade();
        // A failed answer (no network, or a reply code other than 1) is no user info; so is a
        // request the facade refused without calling back.
        auto called = std::make_shared<bool>(false);
        int64_t task = f->queryUserInfo([answered, called](uint32_t taskId, std::shared_ptr<tagUserInfoObj> info) {
            *called = true;
            bool ok = taskId != MeetingFrontManager::kNoNetwork && info && info->rep && info->rep->nCode == 1;
            answered(ok ? info : nullptr);
        });
        if (task > 0)
            f->setTimeOutBlock(std::move(timedOut));
        else if (!*called)
            answered(nullptr);
    };
    // A little beyond the facade's own check, so that its time-out callback normally comes first.
    hooks.requestTimeOutMs = [facade] { return static_cast<uint32_t>(facade().mgrTimeOut() * 1000) + 1000; };
    hooks.reload = [facade] { facade().initManager(); };
    FrontServiceStageHost::setWebApiHooks(std::move(hooks));
}

inline void InstallFrontServiceWebApiHooks(MeetingFrontManager& facade) {
    MeetingFrontManager* f = &facade;
    InstallFrontServiceWebApiHooks([f]() -> MeetingFrontManager& { return *f; });
}
