#include "Adaptor/MeetingCoreAdaptor/VoteInfoObj.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "Classes/records/AppShell.h"
#include "platform/dispatch/WallClock.h"

namespace {

// An index of the app (64-bit) as the core's 32-bit index; one beyond 32 bits is -1, which
// names no question or option (cutting it would name another one).
int32_t CoreIndex(int64_t index) {
    if (index < 0 || index > std::numeric_limits<int32_t>::max()) return -1;
    return static_cast<int32_t>(index);
}

// The wall clock in whole seconds, never before 1970.
int64_t NowSeconds() {
    const double now = zmplatform::WallClock::Now();
    if (!(now > 0)) return 0;
    if (now >= 9.0e18) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(std::trunc(now));
}

template <class List>
auto At(List& ls, int32_t index) -> decltype(ls.begin()) {
    if (index < 0 || static_cast<size_t>(index) >= ls.size()) return ls.end();
    return std::next(ls.begin(), index);
}

bool Listed(const std::list<uint32_t>& users, uint32_t user) {
    return std::find(users.begin(), users.end(), user) != users.end();
}

}  // namespace

void CVoteInfoObj::setVoteInfo(std::unique_ptr<CVoteInfo> vote) {
    m_vote = std::move(vote);
    if (!m_vote) return;
    const double end = zmplatform::WallClock::Now() + 60.0 * static_cast<uint32_t>(m_vote->nDurationMinute);
    m_endTime = end > 0 ? static_cast<uint64_t>(std::trunc(std::min(end, 1.8e19))) : 0;
}

int64_t CVoteInfoObj::getVoteRemainSecond() const {
    if (!m_vote) return 0;
    const int64_t now = NowSeconds();
    if (m_endTime <= static_cast<uint64_t>(now)) return 0;
    const uint64_t left = m_endTime - static_cast<uint64_t>(now);
    return left > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                              : static_cast<int64_t>(left);
}

bool CVoteInfoObj::isVoting() const { return m_vote && m_vote->bVoting; }

void CVoteInfoObj::startVote() {
    if (m_vote) m_vote->StartVote();
}

void CVoteInfoObj::stopVote() {
    if (m_vote) m_vote->StopVote();
}

void CVoteInfoObj::addVoteResult(uint64_t userId, bool giveUp, const VoteResults& results) {
    if (!m_vote) return;
    CVoteInfo& v = *m_vote;
    const auto user = static_cast<uint32_t>(userId);
    std::list<uint32_t>& users = giveUp ? v.lsGiveupUser : v.lsVotedUser;
    if (Listed(users, user)) return;
    users.push_back(user);
    if (giveUp) {
        ++v.dwGiveupUserCount;
        return;
    }
    std::list<VoteItemResult> answers;
    ArrayVoteResult(results, answers);
    for (const VoteItemResult& answer : answers) {
        auto item = At(v.lsVoteItem, answer.nItem);
        if (item == v.lsVoteItem.end() || item->mapVoteRet.count(user) != 0) continue;
        // An option named more than once in one answer is one choice: counted and kept once.
        std::list<int32_t>& chosen = item->mapVoteRet[user];
        for (int32_t sel : answer.lsSel) {
            if (std::find(chosen.begin(), chosen.end(), sel) != chosen.end()) continue;
            chosen.push_back(sel);
            auto option = At(item->lsOption, sel);
            if (option != item->lsOption.end()) ++option->nVotedCount;
        }
    }
    ++v.dwVotedUserCount;
}

void CVoteInfoObj::updateLocalResult(const VoteResults& results) {
    if (!m_vote) return;
    std::list<VoteItemResult> answers;
    ArrayVoteResult(results, answers);
    m_vote->UpdateLocalResult(answers);
}

void CVoteInfoObj::updateVoteResult(const CVoteInfoObj* other) {
    if (m_vote && other != nullptr && other->m_vote) m_vote->UpdateVoteResult(*other->m_vote);
}

void CVoteInfoObj::ArrayVoteResult(const VoteResults& results, std::list<VoteItemResult>& out) {
    for (const auto& record : results) {
        if (!record) continue;
        VoteItemResult answer;
        answer.nItem = record->nItem;
        for (int64_t sel : record->lsSel) answer.lsSel.push_back(CoreIndex(sel));
        out.push_back(std::move(answer));
    }
}

void CVoteInfoObj::VoteItemObjectToVoteItemParam(const VoteItemObj* in, VoteItem& out) {
    if (in == nullptr) return;
    out.nType = in->nType;
    out.strContent = in->strContent;
    out.lsOption.clear();
    for (const auto& record : in->lsOption) {
        if (!record) continue;
        VoteOption option;
        option.strText = record->strText;
        option.bLocalSel = record->bLocalSel;
        option.nVotedCount = record->nVotedCount;
        out.lsOption.push_back(std::move(option));
    }
    out.mapVoteRet.clear();
    for (const auto& [user, chosen] : in->mapVoteRet) {
        std::list<int32_t>& sel = out.mapVoteRet[static_cast<uint32_t>(user)];
        for (int64_t index : chosen) sel.push_back(CoreIndex(index));
    }
}

void CVoteInfoObj::VoteItemParamToVoteItemObject(const VoteItem& in, VoteItemObj* out) {
    if (out == nullptr) return;
    out->nType = in.nType;
    out->strContent = in.strContent;
    if (in.nType == 2) out->strContent = in.strContent + "(" + getCommonStringByKey("voteMulti-Choice") + ")";
    // Letters run A to Z and on through the character table, as the screens always showed them.
    int letter = 'A';
    for (const VoteOption& option : in.lsOption) {
        auto record = std::make_shared<VoteOptionObj>();
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "%c. ", static_cast<char>(letter++));
        record->strText = prefix + option.strText;
        record->bLocalSel = option.bLocalSel;
        record->nVotedCount = option.nVotedCount;
        out->lsOption.push_back(std::move(record));
    }
    for (const auto& [user, chosen] : in.mapVoteRet)
        out->mapVoteRet[static_cast<int64_t>(user)] = std::vector<int64_t>(chosen.begin(), chosen.end());
}

void CVoteInfoObj::setVoteItemList(const VoteItems& items) {
    if (!m_vote) return;
    std::list<VoteItem> questions;
    for (const auto& record : items) {
        if (!record) continue;
        VoteItem item;
        VoteItemObjectToVoteItemParam(record.get(), item);
        questions.push_back(std::move(item));
    }
    m_vote->lsVoteItem = std::move(questions);
}

void CVoteInfoObj::getVoteItemList(VoteItems* out) const {
    if (!m_vote || out == nullptr) return;
    for (const VoteItem& item : m_vote->lsVoteItem) {
        auto record = std::make_shared<VoteItemObj>();
        VoteItemParamToVoteItemObject(item, record.get());
        out->push_back(std::move(record));
    }
}

void CVoteInfoObj::updateItem(int64_t index, const VoteItemObj* item) {
    if (!m_vote || item == nullptr) return;
    VoteItem question;
    VoteItemObjectToVoteItemParam(item, question);
    m_vote->UpdateItem(CoreIndex(index), question);
}

bool CVoteInfoObj::findItem(const std::string& content) const {
    return m_vote && m_vote->FindItem(content.c_str()) != 0;
}

bool CVoteInfoObj::findItem(int64_t index, VoteItemObj* out) const {
    if (!m_vote) return false;
    VoteItem question;
    const bool found = m_vote->FindItem(CoreIndex(index), question) != 0;
    if (!found) question = VoteItem();
    VoteItemParamToVoteItemObject(question, out);
    return found;
}

void CVoteInfoObj::deleteItem(int64_t index) {
    if (m_vote) m_vote->DeleteItem(CoreIndex(index));
}

void CVoteInfoObj::removeAllItem() {
    if (m_vote) m_vote->RemvoeAllItem();
}

void CVoteInfoObj::removeAll() {
    if (m_vote) m_vote->RemvoeAll();
}

bool CVoteInfoObj::load(const std::string& path) { return m_vote && m_vote->Load(path.c_str()) != 0; }

bool CVoteInfoObj::save(const std::string& path) const { return m_vote && m_vote->Save(path.c_str()) != 0; }

bool CVoteInfoObj::saveResult(const std::string&) const { return false; }

void CVoteInfoObj::setAllUserCnt(uint64_t count) {
    if (m_vote) m_vote->dwAllUserCount = static_cast<uint32_t>(count);
}
uint64_t CVoteInfoObj::getAllUserCount() const { return m_vote ? m_vote->dwAllUserCount : 0; }

void CVoteInfoObj::setCreateUserID(uint64_t userId) {
    if (m_vote) m_vote->dwCreateUserID = static_cast<uint32_t>(userId);
}
uint64_t CVoteInfoObj::getCreateUserID() const { return m_vote ? m_vote->dwCreateUserID : 0; }

void CVoteInfoObj::setVoteID(uint64_t voteId) {
    if (m_vote) m_vote->dwVoteID = static_cast<uint32_t>(voteId);
}
uint64_t CVoteInfoObj::getVoteID() const { return m_vote ? m_vote->dwVoteID : 0; }

void CVoteInfoObj::setName(const std::string& name) {
    if (m_vote) m_vote->strName = name;
}
void CVoteInfoObj::getName(std::string* out) const {
    if (out != nullptr) *out = m_vote ? m_vote->strName : std::string();
}

void CVoteInfoObj::setDesc(const std::string& desc) {
    if (m_vote) m_vote->strDesc = desc;
}
void CVoteInfoObj::getDesc(std::string* out) const {
    if (out != nullptr) *out = m_vote ? m_vote->strDesc : std::string();
}

void CVoteInfoObj::setDurationMinute(uint64_t minutes) {
    if (m_vote) m_vote->nDurationMinute = static_cast<int32_t>(static_cast<uint32_t>(minutes));
}
uint64_t CVoteInfoObj::getDurationMinute() const {
    return m_vote ? static_cast<uint32_t>(m_vote->nDurationMinute) : 0;
}

void CVoteInfoObj::setRememNameVote(bool named) {
    if (m_vote) m_vote->bRememName = named;
}
bool CVoteInfoObj::getRememNameVote() const { return m_vote && m_vote->bRememName; }

uint64_t CVoteInfoObj::getVoteUserCount() const { return m_vote ? m_vote->dwVotedUserCount : 0; }
void CVoteInfoObj::setVotedUserCount(uint64_t count) {
    if (m_vote) m_vote->dwVotedUserCount = static_cast<uint32_t>(count);
}

uint64_t CVoteInfoObj::getGiveupUserCount() const { return m_vote ? m_vote->dwGiveupUserCount : 0; }
void CVoteInfoObj::setGiveupUserCount(uint64_t count) {
    if (m_vote) m_vote->dwGiveupUserCount = static_cast<uint32_t>(count);
}
