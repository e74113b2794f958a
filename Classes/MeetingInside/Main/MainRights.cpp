#include "Classes/MeetingInside/Main/MainRights.h"

#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"

namespace {

std::function<MainRights()>& Source() {
    static auto* source = new std::function<MainRights()>();  // lives as long as the process
    return *source;
}

MainRights FromPermissionManager() {
    RolePermissionManager& m = RolePermissionManager::shared();
    MainRights r;
    if (auto a = m.audioHelper()) {
        r.audio = a->enable();
        r.broadcastOwnAudio = a->broadcastOwnAudio();
        r.stopBroadcastOwnAudio = a->stopBroadcastOwnAudio();
    }
    if (auto v = m.videoHelper()) {
        r.video = v->enable();
        r.broadcastOwnVideo = v->broadcastOwnVideo();
        r.stopBroadcastOwnVideo = v->stopBroadcastOwnVideo();
    }
    if (auto s = m.shareHelper()) {
        r.share = s->enable();
        r.whiteBoard = s->whiteBoard();
        r.whiteBoardShare = s->whiteBoardShare();
        r.screenShare = s->screenShare();
    }
    if (auto p = m.participantHelper()) r.participant = p->enable();
    if (auto c = m.chatHelper()) r.chat = c->enable();
    return r;
}

}  // namespace

MainRights MainRights::current() {
    const auto& source = Source();
    return source ? source() : FromPermissionManager();
}

void MainRights::setSource(std::function<MainRights()> source) { Source() = std::move(source); }
