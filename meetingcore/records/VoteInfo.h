// One vote (poll) of a meeting: title, description, duration and questions with their
// options, the running tally while it is open, and its XML file form. Used by one thread
// at a time.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

// One option of a question.
struct VoteOption {
    std::string strText;
    bool bLocalSel = false;   // the local user chose it
    int32_t nVotedCount = 0;  // users who chose it
};

// One question.
struct VoteItem {
    int32_t nType = 0;
    std::string strContent;
    std::list<VoteOption> lsOption;
    std::map<uint32_t, std::list<int32_t>> mapVoteRet;   // user id -> chosen option indexes
};

// One user's answer to one question.
struct VoteItemResult {
    int32_t nItem = 0;
    std::list<int32_t> lsSel;
};

class CVoteInfo {
public:
    CVoteInfo();
    CVoteInfo(const CVoteInfo&) = default;
    CVoteInfo& operator=(const CVoteInfo&) = default;
    virtual ~CVoteInfo();

    // Resets the header fields (counts, duration, flags, tick) and draws a new vote id;
    // texts, questions and user lists stay.
    void Initialize();
    // Initialize, then remove every question.
    void RemvoeAll();
    void RemvoeAllItem();
    // Removes the question at the index; nothing when out of range.
    void DeleteItem(int32_t nIndex);
    // 1 when a question's text equals the given one byte for byte; 0 otherwise or for null.
    int FindItem(const char* szContent) const;
    // Copies the question at the index; 0 when out of range.
    int FindItem(int32_t nIndex, VoteItem& item) const;
    // Replaces the question at the index; nothing when out of range.
    void UpdateItem(int32_t nIndex, const VoteItem& item);

    // Writes the vote file (UTF-8 XML: title, description, duration, named flag and the
    // questions with their options; no tally, no ids). 1 on success, 0 otherwise.
    int Save(const char* szPath) const;
    // Reads a vote file written by Save. Texts stay UTF-8. 0 for a missing, malformed or
    // non-UTF-8 file, a missing root, title, duration or named flag (fields read before the
    // missing one stay set), or when no question with options was found. Questions without
    // options are left out. Ids, counters, user lists and the open flag are not touched.
    int Load(const char* szPath);

    // Opens the vote: clears the tally, the choices and the local marks.
    void StartVote();
    void StopVote();

    uint32_t GetAllUserCount() const { return dwAllUserCount; }
    uint32_t GetVotedUserCount() const { return dwVotedUserCount; }
    uint32_t GetGiveupUserCount() const { return dwGiveupUserCount; }

    // Records one user's answers or give-up. Returns 1 when recorded, 0 when refused: the
    // user already voted or already gave up. Answers for an unknown question, or for a
    // question this user already answered, are skipped; option indexes out of range are
    // not counted.
    int AddVoteResult(uint32_t dwUserID, bool bGiveup, const std::list<VoteItemResult>& lsResult);
    // Takes over the tally of another vote with the same questions; local marks stay.
    void UpdateVoteResult(const CVoteInfo& other);
    // Marks the local user's choices; stops at the first unknown question or option.
    void UpdateLocalResult(const std::list<VoteItemResult>& lsResult);

    uint32_t dwAllUserCount = 0;
    uint32_t dwCreateUserID = 0;
    uint32_t dwVoteID = 0;
    std::string strName;
    std::string strDesc;
    int32_t nDurationMinute = 15;
    bool bRememName = false;
    std::list<VoteItem> lsVoteItem;
    bool bVoting = false;
    uint32_t dwStartTick = 0;
    uint32_t dwVotedUserCount = 0;
    std::list<uint32_t> lsVotedUser;
    uint32_t dwGiveupUserCount = 0;
    std::list<uint32_t> lsGiveupUser;

    // Makes the vote ids of one process distinct.
    static uint32_t m_dwVoteIDBase;
};
