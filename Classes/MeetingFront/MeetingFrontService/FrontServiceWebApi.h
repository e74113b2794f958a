// Hands the pre-login stages the web-API facade: the account's user info with its own time-out
// callback, the facade's request time-out and its reload after the address tables were
// rewritten. The facade's library builds on the front service's, so whoever starts both (the
// app's start-up) installs this; the header adds no link dependency to the service's library.
#pragma once

#include <cstdint>
#include <memory>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceStageHost.h"

// The facade must live as long as the hooks are installed (the process's one does).
inline void InstallFrontServiceWebApiHooks(MeetingFrontManager& facade) {
    MeetingFrontManager* f = &facade;
    FrontServiceStageHost::WebApiHooks hooks;
    hooks.queryUserInfo = [f](std::function<void(std::shared_ptr<tagUserInfoObj>)> answered,
                              std::function<void()> timedOut) {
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
    hooks.requestTimeOutMs = [f] { return static_cast<uint32_t>(f->mgrTimeOut() * 1000) + 1000; };
    hooks.reload = [f] { f->initManager(); };
    FrontServiceStageHost::setWebApiHooks(std::move(hooks));
}
