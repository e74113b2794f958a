// Reads arbitrary bytes as a vote file, then runs the vote it describes: open it, record a
// tally for its questions and options, and copy it.
#include <cstddef>
#include <cstdint>
#include <list>

#include "fuzz/support/FuzzFile.h"
#include "meetingcore/records/VoteInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static zmfuzz::MemoryFile file;
    CVoteInfo vote;
    if (!vote.Load(file.Hold(data, size))) return 0;
    vote.StartVote();
    std::list<VoteItemResult> answers;
    int32_t index = 0;
    for (const VoteItem& item : vote.lsVoteItem) {
        VoteItemResult r;
        r.nItem = index++;
        for (int32_t o = 0; o < int32_t(item.lsOption.size()); ++o) r.lsSel.push_back(o);
        answers.push_back(r);
    }
    vote.AddVoteResult(1, false, answers);
    vote.UpdateLocalResult(answers);
    CVoteInfo copy = vote;
    copy.UpdateVoteResult(vote);
    (void)copy.FindItem(vote.lsVoteItem.front().strContent.c_str());
    return 0;
}
