// A meeting's votes (polls) as the voting screens hold them: the questions with their options
// and the running tally, and one user's answer to one question. Record rules:
// ClientConfigRecords.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One option of a question.
class VoteOptionObj {
public:
    std::string strText;
    bool bLocalSel = false;   // the local user chose it
    int32_t nVotedCount = 0;  // users who chose it
};

// One question of a vote.
class VoteItemObj {
public:
    VoteItemObj() = default;
    VoteItemObj(const VoteItemObj&) = delete;
    VoteItemObj& operator=(const VoteItemObj&) = delete;

    int32_t nType = 0;
    std::string strContent;
    std::vector<std::shared_ptr<VoteOptionObj>> lsOption;
    std::map<int64_t, std::vector<int64_t>> mapVoteRet;  // user id -> chosen option indexes
};

// One user's answer to one question: its index and the chosen option indexes.
class VoteItemResultObj {
public:
    int32_t nItem = 0;
    std::vector<int64_t> lsSel;
};
