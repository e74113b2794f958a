// Feeds arbitrary bytes to the conference message reader: as a received frame, as the text of
// a plain frame and as the text of a zlib frame (so most inputs reach the inflater, the XML and
// the message readers). Two consecutive messages share one parser, as on a session. Frames
// carry up to 64 KB; run with -max_len=65536.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "meetingcore/protocol/ConfMsgParser.h"
#include "meetingcore/protocol/IConfEventCallback.h"

namespace {

// Touches what it is given, so the sanitizers see every record the readers build.
class TouchingCallback final : public IConfEventCallback {
public:
    size_t sink = 0;
    void OnUserEnter(std::vector<RoomUserInfo>& users) override {
        for (const RoomUserInfo& user : users)
            sink += user.strNickName.size() + user.vclMgr.GetChannelCount();
    }
    void OnLoginRep(int, std::list<DeptNodeInfo>& nodes, std::list<DeptNodeInfo>& depts, RoomInfo& room,
                    RoomConfig&, RoomUserInfo& user, VideoParam&, RoomSrvInfo& servers) override {
        sink += nodes.size() + depts.size() + room.strRoomName.size() + user.strRole.size() + servers.strAVAddr.size();
    }
    void OnEntranceConfigRep(const char* platform, const char* version, const char* address,
                             const HostResolve& resolve) override {
        for (const char* text : {platform, version, address}) {
            while (text != nullptr && *text != '\0')
                sink += static_cast<unsigned char>(*text++);
        }
        sink += resolve.lsResolve.size();
    }
    void OnRolePermissionRep(const RoleInfoListPtr& roles, const RolePermissionMapPtr& tree) override {
        sink += roles->size() + tree->size();
    }
    void OnWndState(const std::vector<MeetingWndState>& states, bool, bool) override { Touch(states); }
    void OnSetWndStateRep(const std::vector<MeetingWndState>& states) override { Touch(states); }
    void OnKnockUserNotify(uint32_t, const char* name, const char* nick, bool) override {
        sink += std::strlen(name) + std::strlen(nick);
    }
    void OnChatMsg(const ChatMsgInfo& msg) override {
        sink += msg.msg.size() + msg.src_real_user.display_name.size();
        if (msg.font)
            sink += std::strlen(msg.font->lfFaceName);
    }
    void OnAudioParamRep(uint32_t, uint32_t, RemoteAudioParam& param) override {
        for (const std::wstring& name : param.lsPlayDevice)
            sink += name.size();
        for (const std::wstring& name : param.lsCapDevice)
            sink += name.size();
    }
    void OnVideoParamRep(uint32_t, uint32_t, RemoteVideoParam& param) override {
        for (const RemoteVideoParamItem& item : param.lsVideoParam)
            sink += item.szCapDevice.size() + item.lsInput.size();
    }
    void OnCameraParamRep(uint32_t, uint32_t, std::list<RemoteCameraParam>& params) override {
        for (const RemoteCameraParam& camera : params)
            sink += camera.strName.size();
    }
    void OnStartVote(uint32_t, const CVoteInfo& vote) override { Touch(vote); }
    void OnBrdVoteResult(uint32_t, const CVoteInfo& vote) override { Touch(vote); }
    void OnSysMsg(int, const char* text) override { sink += std::strlen(text); }

private:
    void Touch(const std::vector<MeetingWndState>& states) {
        for (const MeetingWndState& state : states)
            sink += state.fullArea.idSet.size() + state.tabArea.dataBlockList.size() +
                    state.splitArea.dataBlockList.size();
    }
    void Touch(const CVoteInfo& vote) {
        sink += vote.strName.size() + vote.strDesc.size();
        for (const VoteItem& item : vote.lsVoteItem)
            sink += item.strContent.size() + item.lsOption.size();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x20000)
        return 0;
    ConfMsgParser parser;
    TouchingCallback callback;
    std::vector<unsigned char> frame(data, data + size);
    parser.ProcessMsg(1, frame.empty() ? nullptr : frame.data(), static_cast<uint32_t>(frame.size()), &callback);

    std::vector<unsigned char> plain(size + 1, 0);
    for (size_t i = 0; i < size; ++i)
        plain[i + 1] = data[i];
    parser.ProcessMsg(1, plain.data(), static_cast<uint32_t>(plain.size()), &callback);
    parser.ProcessMsg(1, plain.data(), static_cast<uint32_t>(plain.size()), &callback);

    uLongf packed = compressBound(static_cast<uLong>(size));
    std::vector<unsigned char> zipped(packed + 1);
    zipped[0] = 1;
    if (compress2(zipped.data() + 1, &packed, data, static_cast<uLong>(size), Z_BEST_SPEED) == Z_OK) {
        zipped.resize(packed + 1);
        parser.ProcessMsg(1, zipped.data(), static_cast<uint32_t>(zipped.size()), &callback);
    }
    return 0;
}
