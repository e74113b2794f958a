// The in-meeting messages the screens write straight to the conference core's message writer:
// vote results, closing a vote, telephone call invitations and hang-ups, and closing a media
// share. The data-container adaptor makes the one instance over the container's writer and its
// call-user manager (both borrowed: the container owns them for the life of the process).
//
// Results are the writer's status codes sign-extended (0 sent); E_FAIL (0x80004005) without a
// writer, E_POINTER for a missing argument, and then nothing is written.
//
// Threads: the core's writer and call-user manager are used on the main thread; so is this
// adaptor. The two borrowed pointers are atomic, so replacing one from another thread is safe,
// but a call under way still uses the old one. No lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "Classes/records/CallUserRecords.h"
#include "Classes/records/MediaShareStateRecord.h"
#include "Classes/records/VoteRecords.h"
#include "meetingcore/core/CallUserManager.h"
#include "meetingcore/protocol/IConfMsgWriter.h"
#include "meetingcore/records/VoteInfo.h"
#include "platform/foundation/Object.h"

class ConfMsgWriterAdaptor : public zmplatform::Object {
public:
    using VoteResults = std::vector<std::shared_ptr<VoteItemResultObj>>;
    using Callees = std::vector<std::shared_ptr<CallUserInfoObj>>;

    static std::shared_ptr<ConfMsgWriterAdaptor> initWithMsgWriter(IConfMsgWriter* writer,
                                                                   ICallUserManager* callUsers);

    // Appends one core result per record, in order: the question index and each chosen option
    // cut to 32 bits. Missing records are skipped.
    static void arrayVoteResult(const VoteResults& results, std::list<VoteItemResult>& out);

    // The local user's answers (or give-up) to a vote, from src to dst; ids cut to 32 bits.
    int64_t writeVoteWithResult(const VoteResults& results, bool giveup, uint64_t dwSrcUserID, uint64_t dwDstUserID,
                                uint64_t dwVoteID);
    int64_t writeCloseVoteWithID(uint64_t dwVoteID, uint64_t dwSrcUserID);
    // Each callee, made from its phone number with the call defaults and its nick name, is
    // registered with (invitation, under a call id of its own, so that every number of it stays
    // registered) or removed from (hang-up, the call kept for its number) the call-user manager,
    // then the list is written with call type 1. Missing records are skipped; E_POINTER, with nothing
    // registered or written, when none is left.
    int64_t writeCallInvitation(const Callees& callees);
    int64_t writeHangup(const Callees& callees);
    // Ends the user's media share: its share ids with state 0, whatever the record's state.
    int64_t writeCloseMediaShareWithState(const insideOnMediaShareState* state);

    IConfMsgWriter* confMsgWriter() const { return m_writer.load(); }
    void setConfMsgWriter(IConfMsgWriter* writer) { m_writer.store(writer); }
    ICallUserManager* callUserManager() const { return m_callUsers.load(); }
    void setCallUserManager(ICallUserManager* callUsers) { m_callUsers.store(callUsers); }

protected:
    template <class T, class... Args>
    friend std::shared_ptr<T> zmplatform::make(Args&&... args);
    ConfMsgWriterAdaptor(IConfMsgWriter* writer, ICallUserManager* callUsers) : m_writer(writer), m_callUsers(callUsers) {}

private:
    // The callees as the core's records; registered (add) or removed, when there is a manager.
    std::list<CallUserInfo> CoreCallees(const Callees& callees, bool add);

    std::atomic<IConfMsgWriter*> m_writer;
    std::atomic<ICallUserManager*> m_callUsers;
};
