// A meeting-room delegate that records every one of its methods as one line, "Name arg arg ..."
// (bytes and flags as numbers, records summed up by the fields the tests look at), so that a
// test sees both what was told and that nothing else was. `after` runs once after the next
// line was recorded (a test releases things from there); GetMaxVideoWidth answers `maxVideo`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateDelegate.h"

namespace adaptortest {

class RecordingRoomDelegate : public MeetingRoomStateDelegate {
public:
    std::vector<std::string> calls;
    std::function<void()> after;
    std::pair<int32_t, int32_t> maxVideo{1280, 720};
    // The vote holders told, in order.
    std::vector<std::shared_ptr<CVoteInfoObj>> votes;

    static std::string U(const User& u) { return u ? "u" + std::to_string(u->dwUserID) + ":" + u->strNickName : "null"; }
    static std::string Call(const std::shared_ptr<CallUserInfoObj>& c) {
        return c ? "c" + std::to_string(c->dwUserID) + ":" + c->strPhoneNumber : "null";
    }

    void OnUserOnline(const User& u) override { Add("OnUserOnline", U(u)); }
    void OnUserEnter(const User& u) override { Add("OnUserEnter", U(u)); }
    void OnUserListEnter(const Users& u) override { Add("OnUserListEnter", u.size()); }
    void OnUserLeave(uint64_t id) override { Add("OnUserLeave", id); }
    void OnSyncOver(bool r) override { Add("OnSyncOver", r); }
    void OnUserAVInfoState(uint64_t id) override { Add("OnUserAVInfoState", id); }
    void OnUserAudioState(uint64_t id, uint8_t m, uint8_t s) override { Add("OnUserAudioState", id, m, s); }
    void OnUserDataState(uint64_t id, uint8_t s) override { Add("OnUserDataState", id, s); }
    void OnUserVideoState(uint64_t id, uint8_t s, uint8_t ch) override { Add("OnUserVideoState", id, s, ch); }
    void OnUserVNCState(uint64_t id, uint8_t s) override { Add("OnUserVNCState", id, s); }
    void OnUserVNCAudioState(uint64_t id, uint8_t a) override { Add("OnUserVNCAudioState", id, a); }
    void OnUserMediaShare(uint64_t id, uint8_t a, uint8_t v, uint8_t s) override { Add("OnUserMediaShare", id, a, v, s); }
    void OnUserAudioOutMute(uint64_t id, uint8_t m) override { Add("OnUserAudioOutMute", id, m); }
    void OnUserPrivateTalkState(uint64_t o, uint64_t u, uint64_t d, uint8_t s, uint8_t p) override {
        Add("OnUserPrivateTalkState", o, u, d, s, p);
    }
    void OnProprcessUserPrivateTalkState(const std::shared_ptr<PrivatetalkInfoObj>& i) override {
        Add("OnProprcessUserPrivateTalkState", i->dwOptUserID, i->dwStateUserID, i->dwDstUserID, i->bPrivateTalkState);
    }
    void OnUserUpdateInfo(const User& u) override { Add("OnUserUpdateInfo", U(u)); }
    void OnUserWBMarkState(uint64_t id, uint8_t s) override { Add("OnUserWBMarkState", id, s); }
    void OnSetRoomMode(uint8_t m) override { Add("OnSetRoomMode", m); }
    void OnSetRoomLock(uint8_t l) override { Add("OnSetRoomLock", l); }
    void OnSetRoomRecord(uint8_t r) override { Add("OnSetRoomRecord", r); }
    void OnChatMsg(const std::shared_ptr<ChatMsgInfoObj>& m) override {
        Add("OnChatMsg", m->src_user_id, m->dst_user_id, m->color, m->msg);
    }
    void OnMeetingCharNotify(const std::string& c, int64_t t, const zmplatform::UIColor&) override {
        Add("OnMeetingCharNotify", c, t);
    }
    void OnWndState(const std::shared_ptr<RoomWndStateObj>& s, bool v, bool n) override {
        Add("OnWndState", s->screenID, s->layoutMode, v, n);
    }
    void OnVNCControlState(uint64_t s, uint64_t d, uint8_t st) override { Add("OnVNCControlState", s, d, st); }
    void OnAudioParamRep(uint64_t s, uint64_t d, const std::shared_ptr<RemoteAudioParamObj>&) override {
        Add("OnAudioParamRep", s, d);
    }
    void OnVideoParamRep(uint64_t s, uint64_t d, const std::shared_ptr<RemoteVideoParamObj>&) override {
        Add("OnVideoParamRep", s, d);
    }
    void OnSetAudioParamByRemote(const std::shared_ptr<AudioParamObj>& p) override {
        Add("OnSetAudioParamByRemote", p->nAEC);
    }
    void OnSetVideoParamByRemote(const std::shared_ptr<VideoParamObj>& p) override {
        Add("OnSetVideoParamByRemote", p->nFrameRate);
    }
    void GetMaxVideoWidth(int32_t* w, int32_t* h) override {
        *w = maxVideo.first;
        *h = maxVideo.second;
        Add("GetMaxVideoWidth");
    }
    void OnCameraParamRep(uint64_t s, uint64_t d, const std::vector<std::shared_ptr<RemoteCameraParamObj>>&) override {
        Add("OnCameraParamRep", s, d);
    }
    void OnKnockUserNotify(uint64_t id, const std::string& n, bool in) override {
        Add("OnKnockUserNotify", id, "[" + n + "]", in);
    }
    void OnSendFileNotify(uint64_t s, const _guid_adaptor&, const std::string& n, uint64_t, uint64_t, uint64_t,
                          const std::string&) override {
        Add("OnSendFileNotify", s, n);
    }
    void OnTransDataFileStatus(uint64_t s, uint64_t d, const _guid_adaptor&, uint8_t v) override {
        Add("OnTransDataFileStatus", s, d, v);
    }
    void OnAVMixParamRep(const std::shared_ptr<AudioMixParamObj>&, const std::shared_ptr<VideoMixParamObj>&) override {
        Add("OnAVMixParamRep");
    }
    void OnSysMsg(int64_t t, const std::string& m) override { Add("OnSysMsg", t, "[" + m + "]"); }
    void OnStartQuickRollCall(uint64_t id, const std::string& g, uint64_t d) override {
        Add("OnStartQuickRollCall", id, g, d);
    }
    void OnStopQuickRollCall(uint64_t id, const std::string& g) override { Add("OnStopQuickRollCall", id, g); }
    void OnAckQuickRollCall(uint64_t s, uint64_t d, const std::string& g) override { Add("OnAckQuickRollCall", s, d, g); }
    void OnUserRight(uint64_t id, uint8_t r) override { Add("OnUserRight", id, r); }
    void OnReqChairRightRet(uint8_t c, int64_t r) override { Add("OnReqChairRightRet", c, r); }
    void OnRoomEnableChat(bool e) override { Add("OnRoomEnableChat", e); }
    void OnRoomEnableP2PChat(bool e) override { Add("OnRoomEnableP2PChat", e); }
    void OnRoomEnablePubChat(bool e) override { Add("OnRoomEnablePubChat", e); }
    void OnRoomEnableChatCheck(bool e) override { Add("OnRoomEnableChatCheck", e); }
    void OnRoomEnableSendFile(bool e) override { Add("OnRoomEnableSendFile", e); }
    void OnRoomEnableSaveWB(bool e) override { Add("OnRoomEnableSaveWB", e); }
    void OnRoomReservePresenterVideo(bool e) override { Add("OnRoomReservePresenterVideo", e); }
    void OnRoomEnableVoiceMotivation(bool e) override { Add("OnRoomEnableVoiceMotivation", e); }
    void OnRoomEnableMultiDataSharer(bool e) override { Add("OnRoomEnableMultiDataSharer", e); }
    void OnUserEnableChat(uint64_t id, bool e) override { Add("OnUserEnableChat", id, e); }
    void OnVideoPollPreNotify(uint64_t s, uint64_t u, uint8_t m, uint64_t t) override {
        Add("OnVideoPollPreNotify", s, u, m, t);
    }
    void OnOSDParamNoitfy(const std::shared_ptr<VideoOSDParamObj>&) override { Add("OnOSDParamNoitfy"); }
    void OnSilentNotify() override { Add("OnSilentNotify"); }
    void OnUserKicked(uint64_t id) override { Add("OnUserKicked", id); }
    void OnCloseRoom(int64_t r) override { Add("OnCloseRoom", r); }
    void OnStartVote(uint64_t id, const std::shared_ptr<CVoteInfoObj>& v) override {
        votes.push_back(v);
        Add("OnStartVote", id, v->getVoteID(), v->dwSrcUserID());
    }
    void OnStopVote(uint64_t id, uint64_t v) override { Add("OnStopVote", id, v); }
    void OnCloseVote(uint64_t id, uint64_t v) override { Add("OnCloseVote", id, v); }
    void OnBrdVoteResult(uint64_t id, const std::shared_ptr<CVoteInfoObj>& v) override {
        votes.push_back(v);
        Add("OnBrdVoteResult", id, v->getVoteID(), v->dwSrcUserID());
    }
    void OnVoteResult(uint64_t id, uint64_t v, bool g, const VoteResults& r) override {
        std::string text;
        for (const auto& a : r) {
            text += "[" + std::to_string(a->nItem) + ":";
            for (int64_t s : a->lsSel) text += std::to_string(s) + ",";
            text += "]";
        }
        Add("OnVoteResult", id, v, g, text);
    }
    void OnAddFile(const std::shared_ptr<FileListItemObj>& f) override { Add("OnAddFile", f->guidFile, f->strFileName); }
    void OnDelFile(const std::string& g) override { Add("OnDelFile", g); }
    void OnAddDir(const std::shared_ptr<FileListItemObj>& f) override { Add("OnAddDir", f->guidFile, f->strFileName); }
    void OnDelDir(const std::string& g) override { Add("OnDelDir", g); }
    void OnRenameRep(const std::string& g, const std::string& n, uint64_t r) override { Add("OnRenameRep", g, n, r); }
    void OnMoveFileRep(const std::string& g, const std::string& p, uint64_t r) override { Add("OnMoveFileRep", g, p, r); }
    void OnCreateGroupRoomMsg(const std::vector<std::shared_ptr<GroupRoomInfoObj>>& r) override {
        Add("OnCreateGroupRoomMsg", r.size());
    }
    void OnUserGroupStateMsg(uint64_t id, uint8_t s) override { Add("OnUserGroupStateMsg", id, s); }
    void OnUserEnterGroupRoomRep(uint64_t id, const std::shared_ptr<GroupRoomInfoObj>&, uint8_t r) override {
        Add("OnUserEnterGroupRoomRep", id, r);
    }
    void OnUserEnterMainRoomRep(uint64_t id) override { Add("OnUserEnterMainRoomRep", id); }
    void OnCloseGroupRoomMsg(const std::vector<uint64_t>& r) override { Add("OnCloseGroupRoomMsg", r.size()); }
    void OnSessionReconnecting(uint64_t s) override { Add("OnSessionReconnecting", s); }
    void OnSessionReconnected(uint64_t s) override { Add("OnSessionReconnected", s); }
    void OnSessionClosed(uint64_t s) override { Add("OnSessionClosed", s); }
    void OnAVMPLoginResult(uint64_t r) override { Add("OnAVMPLoginResult", r); }
    void OnMainRoomUserOnline(const User& u) override { Add("OnMainRoomUserOnline", U(u)); }
    void OnMainRoomUserEnter(const User& u) override { Add("OnMainRoomUserEnter", U(u)); }
    void OnMainRoomUserLeave(uint64_t id) override { Add("OnMainRoomUserLeave", id); }
    void OnMainRoomUserAVInfoState(uint64_t id) override { Add("OnMainRoomUserAVInfoState", id); }
    void OnMainRoomUserAudioState(uint64_t id, uint8_t, uint8_t) override { Add("OnMainRoomUserAudioState", id); }
    void OnMainRoomUserDataState(uint64_t id, uint8_t) override { Add("OnMainRoomUserDataState", id); }
    void OnMainRoomUserVideoState(uint64_t id, uint8_t, uint8_t) override { Add("OnMainRoomUserVideoState", id); }
    void OnMainRoomUserAudioOutMute(uint64_t id, uint8_t) override { Add("OnMainRoomUserAudioOutMute", id); }
    void OnMainRoomUserPrivateTalkState(uint64_t id, uint64_t, uint64_t, uint8_t, uint8_t) override {
        Add("OnMainRoomUserPrivateTalkState", id);
    }
    void OnMainRoomUserRight(uint64_t id, uint8_t) override { Add("OnMainRoomUserRight", id); }
    void OnMainRoomUserEnableChat(uint64_t id, bool) override { Add("OnMainRoomUserEnableChat", id); }
    void OnMainRoomUserGroupStateMsg(uint64_t id, uint8_t) override { Add("OnMainRoomUserGroupStateMsg", id); }
    void OnMainRoomUserUpdateInfo(const User& u) override { Add("OnMainRoomUserUpdateInfo", U(u)); }
    void OnMainRoomUserKicked(uint64_t id) override { Add("OnMainRoomUserKicked", id); }
    void OnMainRoomCloseRoom(int64_t r) override { Add("OnMainRoomCloseRoom", r); }
    void OnMainRoomChatMsg(uint64_t s, uint64_t d, const zmplatform::UIColor&, const std::string& t,
                           const tagLOGFONTA&) override {
        Add("OnMainRoomChatMsg", s, d, t);
    }
    void OnMainRoomSysMsg(int64_t t, const std::string& m) override { Add("OnMainRoomSysMsg", t, m); }
    void OnSetWaterMark(bool s, int64_t t) override { Add("OnSetWaterMark", s, t); }
    void OnCallInvitationMsg(const CallUsers& u) override {
        std::string text;
        for (const auto& c : u) text += Call(c) + ";";
        Add("OnCallInvitationMsg", text);
    }
    void OnHangupMsg(const std::shared_ptr<CallUserInfoObj>& c) override { Add("OnHangupMsg", Call(c)); }
    void OnStateMsg(const std::shared_ptr<CallUserInfoObj>& c) override { Add("OnStateMsg", Call(c)); }
    void OnCallListMsg(const std::shared_ptr<CallUserInfoObj>& c) override { Add("OnCallListMsg", Call(c)); }
    void OnGetWndStateReq(uint64_t s, uint64_t d) override { Add("OnGetWndStateReq", s, d); }
    void OnSetWndStateRep(const std::vector<std::shared_ptr<RoomWndStateObj>>& s) override {
        Add("OnSetWndStateRep", s.size());
    }
    void OnServerRecordNotify(uint64_t u, uint64_t s, uint64_t t, uint64_t st) override {
        Add("OnServerRecordNotify", u, s, t, st);
    }
    void OnServerRecordErrorNotify(uint64_t e) override { Add("OnServerRecordErrorNotify", e); }
    void OnVideoPollingStateNotify(const std::shared_ptr<VideoPollingStateObj>& s) override {
        Add("OnVideoPollingStateNotify", s->stateID, s->operate, s->current_user, s->next_user);
    }
    void OnVideoPollingPosChanged(const std::shared_ptr<VideoPollingStateObj>&) override {
        Add("OnVideoPollingPosChanged");
    }
    void OnGetVideoPollingReq(uint64_t s, uint64_t d) override { Add("OnGetVideoPollingReq", s, d); }
    void OnSetVideoPollingRep(const std::shared_ptr<zmplatform::Object>&) override { Add("OnSetVideoPollingRep"); }
    void OnInvitationCodeReq(const std::string& c) override { Add("OnInvitationCodeReq", "[" + c + "]"); }
    void OnEnableOnlineInvitation(uint64_t id, bool e) override { Add("OnEnableOnlineInvitation", id, e); }
    void OnRolePermissionNotifyWithRole(const std::string& r, const std::string& p, bool s) override {
        Add("OnRolePermissionNotifyWithRole", r, p, s);
    }
    void OnUserPermissionNotifyWithUser(int32_t u, const std::string& p, int32_t s) override {
        Add("OnUserPermissionNotifyWithUser", u, p, s);
    }
    void OnUserSharerStateWithUserId(uint32_t u, uint8_t s) override { Add("OnUserSharerStateWithUserId", u, s); }
    void OnUserManagerStateWithUserId(uint32_t u, uint8_t s) override { Add("OnUserManagerStateWithUserId", u, s); }
    void OnOperateRightsWithResult(int32_t r, const std::shared_ptr<OperateRightsDataObj>& d) override {
        Add("OnOperateRightsWithResult", r, d->operate, d->rights, d->user, d->rights_index);
    }

private:
    static void Put(std::ostringstream& out, uint8_t v) { out << ' ' << static_cast<int>(v); }
    static void Put(std::ostringstream& out, bool v) { out << ' ' << (v ? 1 : 0); }
    template <class T>
    static void Put(std::ostringstream& out, const T& v) {
        out << ' ' << v;
    }
    template <class... Args>
    void Add(const char* name, const Args&... args) {
        std::ostringstream out;
        out << name;
        (Put(out, args), ...);
        calls.push_back(out.str());
        if (after) {
            auto run = std::move(after);
            after = nullptr;
            run();
        }
    }
};

}  // namespace adaptortest
