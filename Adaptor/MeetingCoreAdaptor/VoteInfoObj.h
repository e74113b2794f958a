// The app's holder of one meeting vote (poll) of the conference core: it owns the core's vote,
// converts its questions and answers to and from the vote records of the screens, forwards
// the vote operations, and keeps the moment the vote ends so that the vote screen can count
// down. The meeting-room notify makes one for each vote started or tally broadcast in the room.
//
// A holder without a vote answers neutrally (0, NO, nothing copied) and changes nothing; giving
// it a vote again frees the one it held. Indexes outside the questions or options are skipped
// (no error). Times are whole seconds since 1970 from zmplatform::WallClock.
//
// Threads: the main thread, like the vote events and the vote screen. No lock.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Classes/records/VoteRecords.h"
#include "meetingcore/records/VoteInfo.h"

class CVoteInfoObj {
public:
    using VoteItems = std::vector<std::shared_ptr<VoteItemObj>>;
    using VoteResults = std::vector<std::shared_ptr<VoteItemResultObj>>;

    CVoteInfoObj() = default;
    CVoteInfoObj(const CVoteInfoObj&) = delete;
    CVoteInfoObj& operator=(const CVoteInfoObj&) = delete;

    // Takes the vote (freeing one held before) and fixes the end: now + 60 × its duration in
    // minutes, in whole seconds (none before 1970). A null vote leaves the holder empty.
    void setVoteInfo(std::unique_ptr<CVoteInfo> vote);
    CVoteInfo* voteInfo() const { return m_vote.get(); }

    // Seconds from now (truncated) to the end; 0 once it has passed, or without a vote.
    int64_t getVoteRemainSecond() const;

    bool isVoting() const;
    // Opens the vote: the tally, the voters, the choices and the local marks cleared.
    void startVote();
    void stopVote();

    // One user's answers, or a give-up. A user already listed for that kind changes nothing; the
    // two lists are apart, so a user who gave up may still vote. Answers to a question outside
    // the vote, or one the user answered, are skipped, and so are option indexes outside the
    // question; the user still counts as voted. An option named twice in one answer counts once.
    void addVoteResult(uint64_t userId, bool giveUp, const VoteResults& results);
    // Marks the local user's choices; a question outside the vote ends the marking, an option
    // outside its question ends that answer.
    void updateLocalResult(const VoteResults& results);
    // The tally of another holder's vote (questions matched by position).
    void updateVoteResult(const CVoteInfoObj* other);

    // Appends one core answer per record: its question and chosen options, in order; an index
    // beyond 32 bits becomes -1 (outside every vote). Missing records are skipped.
    static void ArrayVoteResult(const VoteResults& results, std::list<VoteItemResult>& out);
    // A question record into a core question: type, content, options, and who chose what.
    static void VoteItemObjectToVoteItemParam(const VoteItemObj* in, VoteItem& out);
    // A core question into a record as the vote screen shows it: a several-choice question
    // (type 2) reads "content(<voteMulti-Choice>)", options "A. text", "B. text", ...
    static void VoteItemParamToVoteItemObject(const VoteItem& in, VoteItemObj* out);

    // Replaces the questions with the records (missing ones skipped).
    void setVoteItemList(const VoteItems& items);
    // Appends a new record per question, in order.
    void getVoteItemList(VoteItems* out) const;
    // Replaces the question at the index; nothing for an index outside the questions.
    void updateItem(int64_t index, const VoteItemObj* item);
    // Whether a question's content is exactly the text.
    bool findItem(const std::string& content) const;
    // Fills the record from the question at the index (YES), or from an empty question (NO).
    bool findItem(int64_t index, VoteItemObj* out) const;
    void deleteItem(int64_t index);
    void removeAllItem();
    // A fresh vote: new id, 15 minutes, counts and flags cleared, no questions.
    void removeAll();

    // The vote's own file.
    bool load(const std::string& path);
    bool save(const std::string& path) const;
    // Results are not kept in files: always NO, nothing written.
    bool saveResult(const std::string& path) const;

    // The vote's fields; numbers are stored in the vote's 32 bits.
    void setAllUserCnt(uint64_t count);
    uint64_t getAllUserCount() const;
    void setCreateUserID(uint64_t userId);
    uint64_t getCreateUserID() const;
    void setVoteID(uint64_t voteId);
    uint64_t getVoteID() const;
    void setName(const std::string& name);
    void getName(std::string* out) const;
    void setDesc(const std::string& desc);
    void getDesc(std::string* out) const;
    void setDurationMinute(uint64_t minutes);
    uint64_t getDurationMinute() const;
    void setRememNameVote(bool named);
    bool getRememNameVote() const;
    uint64_t getVoteUserCount() const;
    void setVotedUserCount(uint64_t count);
    uint64_t getGiveupUserCount() const;
    void setGiveupUserCount(uint64_t count);

    uint64_t dwSrcUserID() const { return m_srcUserID; }
    void setDwSrcUserID(uint64_t userId) { m_srcUserID = userId; }
    uint64_t endTime() const { return m_endTime; }
    void setEndTime(uint64_t seconds) { m_endTime = seconds; }

private:
    std::unique_ptr<CVoteInfo> m_vote;
    uint64_t m_srcUserID = 0;
    uint64_t m_endTime = 0;
};
