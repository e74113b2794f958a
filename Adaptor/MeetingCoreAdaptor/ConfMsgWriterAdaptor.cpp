#include "Adaptor/MeetingCoreAdaptor/ConfMsgWriterAdaptor.h"

namespace {

int64_t WriterResult(HRESULT hr) { return static_cast<int32_t>(hr); }

// Call ids for the calls this client places. The call-user manager keeps its calls by id: under
// one shared id 0, only the last number of an invitation would stay registered, and the room's
// answer for the others would find no call. Counted down from the top of the range, away from
// the gateway user ids the room's call list is kept under.
uint32_t NextCallID() {
    static std::atomic<uint32_t> next{0xFFFFFFFFu};
    uint32_t id = next.fetch_sub(1);
    return id != 0 ? id : next.fetch_sub(1);
}

}  // namespace

std::shared_ptr<ConfMsgWriterAdaptor> ConfMsgWriterAdaptor::initWithMsgWriter(IConfMsgWriter* writer,
                                                                             ICallUserManager* callUsers) {
    return zmplatform::make<ConfMsgWriterAdaptor>(writer, callUsers);
}

void ConfMsgWriterAdaptor::arrayVoteResult(const VoteResults& results, std::list<VoteItemResult>& out) {
    for (const auto& result : results) {
        if (result == nullptr) continue;
        VoteItemResult item;
        item.nItem = result->nItem;
        for (int64_t sel : result->lsSel) item.lsSel.push_back(static_cast<int32_t>(sel));
        out.push_back(std::move(item));
    }
}

int64_t ConfMsgWriterAdaptor::writeVoteWithResult(const VoteResults& results, bool giveup, uint64_t dwSrcUserID,
                                                  uint64_t dwDstUserID, uint64_t dwVoteID) {
    IConfMsgWriter* writer = confMsgWriter();
    if (writer == nullptr) return WriterResult(E_FAIL);
    std::list<VoteItemResult> list;
    arrayVoteResult(results, list);
    return WriterResult(writer->WriteVoteResult(static_cast<uint32_t>(dwSrcUserID), static_cast<uint32_t>(dwDstUserID),
                                         static_cast<uint32_t>(dwVoteID), giveup, list));
}

int64_t ConfMsgWriterAdaptor::writeCloseVoteWithID(uint64_t dwVoteID, uint64_t dwSrcUserID) {
    IConfMsgWriter* writer = confMsgWriter();
    if (writer == nullptr) return WriterResult(E_FAIL);
    return WriterResult(writer->WriteCloseVote(static_cast<uint32_t>(dwSrcUserID), static_cast<uint32_t>(dwVoteID)));
}

std::list<CallUserInfo> ConfMsgWriterAdaptor::CoreCallees(const Callees& callees, bool add) {
    ICallUserManager* manager = callUserManager();
    std::list<CallUserInfo> list;
    for (const auto& callee : callees) {
        if (callee == nullptr) continue;
        CallUserInfo info(callee->strPhoneNumber);
        info.strNickName = callee->strNickName;
        // Each call placed gets an id of its own (the record's is not used); a hang-up removes the
        // call kept for the number, and only that: with no call kept, the default id 0 would name
        // a call the gateway listed (those are kept under 0), another number's.
        if (manager != nullptr) {
            if (add) {
                info.dwID = NextCallID();
                manager->AddCallUser(info);
            } else {
                CallUserInfo kept;
                if (manager->GetCallUserByPhone(info.strPhoneNumber, kept)) {
                    info.dwID = kept.dwID;
                    manager->DelCallUser(info);
                }
            }
        } else if (add) {
            info.dwID = NextCallID();
        }
        list.push_back(info);
    }
    return list;
}

int64_t ConfMsgWriterAdaptor::writeCallInvitation(const Callees& callees) {
    IConfMsgWriter* writer = confMsgWriter();
    if (writer == nullptr) return WriterResult(E_FAIL);
    std::list<CallUserInfo> list = CoreCallees(callees, true);
    if (list.empty()) return WriterResult(E_POINTER);
    return WriterResult(writer->WriteCallInvitation(list, 1));
}

int64_t ConfMsgWriterAdaptor::writeHangup(const Callees& callees) {
    IConfMsgWriter* writer = confMsgWriter();
    if (writer == nullptr) return WriterResult(E_FAIL);
    std::list<CallUserInfo> list = CoreCallees(callees, false);
    if (list.empty()) return WriterResult(E_POINTER);
    return WriterResult(writer->WriteHangup(list, 1));
}

int64_t ConfMsgWriterAdaptor::writeCloseMediaShareWithState(const insideOnMediaShareState* state) {
    IConfMsgWriter* writer = confMsgWriter();
    if (writer == nullptr) return WriterResult(E_FAIL);
    if (state == nullptr) return WriterResult(E_POINTER);
    return WriterResult(writer->WriteUserMediaShare(static_cast<uint32_t>(state->dwStateUserID), state->bAudioShareID,
                                             state->bVideoShareID, 0));
}
