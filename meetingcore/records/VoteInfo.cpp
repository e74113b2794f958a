#include "meetingcore/records/VoteInfo.h"

#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>

#include "framecore/base/WTime.h"
#include "framecore/base/WXmlParser.h"

uint32_t CVoteInfo::m_dwVoteIDBase = 1;

namespace {

// Whole-text decimal int32 (surrounding blanks allowed).
bool ParseInt32(const char* text, int32_t& out) {
    if (text == nullptr) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
    if (*end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Whether the XML reader would fold the text's blanks: a leading or trailing space or a run
// of spaces. (Line breaks and tabs are written as character references and survive.)
bool HasFoldedBlanks(const std::string& text) {
    return text.front() == ' ' || text.back() == ' ' || text.find("  ") != std::string::npos;
}

// Appends a child holding the text; an empty text gives an element without text. Text whose
// blanks the reader would fold goes into a CDATA section so it reads back unchanged.
void AddTextChild(TiXmlElement* parent, const char* name, const std::string& text) {
    if (text.empty()) {
        parent->LinkEndChild(new TiXmlElement(name));
    } else if (HasFoldedBlanks(text) && text.find("]]>") == std::string::npos) {
        auto* e = new TiXmlElement(name);
        auto* t = new TiXmlText(text.c_str());
        t->SetCDATA(true);
        e->LinkEndChild(t);
        parent->LinkEndChild(e);
    } else {
        WBASELIB::TiXmlAddValue(parent, name, text.c_str());
    }
}

template <class List>
auto At(List& ls, int32_t index) -> decltype(ls.begin()) {
    if (index < 0 || static_cast<size_t>(index) >= ls.size()) return ls.end();
    return std::next(ls.begin(), index);
}

}  // namespace

CVoteInfo::CVoteInfo() { Initialize(); }

CVoteInfo::~CVoteInfo() = default;

void CVoteInfo::Initialize() {
    dwAllUserCount = 0;
    dwCreateUserID = 0;
    nDurationMinute = 15;
    bRememName = false;
    bVoting = false;
    dwStartTick = 0;
    dwVotedUserCount = 0;
    dwGiveupUserCount = 0;
    // The shifted part comes from the clock and the C library's generator; the counter in
    // the low bits keeps two votes made in the same millisecond apart.
    uint32_t mix = static_cast<uint32_t>(std::rand()) + WBASELIB::GetTickCount();
    dwVoteID = m_dwVoteIDBase + (mix << 16);
    ++m_dwVoteIDBase;
}

void CVoteInfo::RemvoeAll() {
    Initialize();
    RemvoeAllItem();
}

void CVoteInfo::RemvoeAllItem() { lsVoteItem.clear(); }

void CVoteInfo::DeleteItem(int32_t nIndex) {
    auto it = At(lsVoteItem, nIndex);
    if (it != lsVoteItem.end()) lsVoteItem.erase(it);
}

int CVoteInfo::FindItem(const char* szContent) const {
    if (szContent == nullptr) return 0;
    for (const auto& item : lsVoteItem)
        if (item.strContent == szContent) return 1;
    return 0;
}

int CVoteInfo::FindItem(int32_t nIndex, VoteItem& item) const {
    auto it = At(lsVoteItem, nIndex);
    if (it == lsVoteItem.end()) return 0;
    item = *it;
    return 1;
}

void CVoteInfo::UpdateItem(int32_t nIndex, const VoteItem& item) {
    auto it = At(lsVoteItem, nIndex);
    if (it != lsVoteItem.end()) *it = item;
}

int CVoteInfo::Save(const char* szPath) const {
    if (szPath == nullptr || *szPath == '\0') return 0;
    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("Vote");
    doc.LinkEndChild(root);
    AddTextChild(root, "Name", strName);
    AddTextChild(root, "Desc", strDesc);
    WBASELIB::TiXmlAddElementValue(root, "Duration", nDurationMinute);
    WBASELIB::TiXmlAddElementValue(root, "RememName", bRememName ? 1 : 0);
    for (const auto& item : lsVoteItem) {
        auto* e = new TiXmlElement("VoteItem");
        root->LinkEndChild(e);
        WBASELIB::TiXmlAddElementValue(e, "Type", item.nType);
        AddTextChild(e, "Content", item.strContent);
        for (const auto& opt : item.lsOption) AddTextChild(e, "Option", opt.strText);
    }
    return doc.SaveFile(szPath) ? 1 : 0;
}

int CVoteInfo::Load(const char* szPath) {
    // A leading byte-order mark is allowed; the rest must be UTF-8 throughout.
    TiXmlDocument doc;
    if (!WBASELIB::TiXmlLoadFile(doc, szPath)) return 0;
    const TiXmlElement* root = doc.RootElement();
    if (root == nullptr || std::string(root->Value()) != "Vote") return 0;

    const char* name = WBASELIB::TiXmlGetValue(root, "Name");
    if (name == nullptr) return 0;
    strName = name;
    int32_t duration = 0;
    if (!ParseInt32(WBASELIB::TiXmlGetValue(root, "Duration"), duration)) return 0;
    nDurationMinute = duration;
    int32_t named = 0;
    if (!ParseInt32(WBASELIB::TiXmlGetValue(root, "RememName"), named)) return 0;
    bRememName = named != 0;
    if (const char* desc = WBASELIB::TiXmlGetValue(root, "Desc")) strDesc = desc;

    lsVoteItem.clear();
    for (const TiXmlElement* e = root->FirstChildElement("VoteItem"); e != nullptr; e = e->NextSiblingElement("VoteItem")) {
        int32_t type = 0;
        const char* text = WBASELIB::TiXmlGetValue(e, "Content");
        if (text == nullptr || !ParseInt32(WBASELIB::TiXmlGetValue(e, "Type"), type)) continue;
        VoteItem item;
        item.nType = type;
        item.strContent = text;
        for (const TiXmlElement* o = e->FirstChildElement("Option"); o != nullptr; o = o->NextSiblingElement("Option")) {
            const char* opt = o->GetText();
            if (opt == nullptr) continue;
            VoteOption option;
            option.strText = opt;
            item.lsOption.push_back(std::move(option));
        }
        if (!item.lsOption.empty()) lsVoteItem.push_back(std::move(item));
    }
    return lsVoteItem.empty() ? 0 : 1;
}

void CVoteInfo::StartVote() {
    dwStartTick = WBASELIB::GetTickCount();
    bVoting = true;
    lsVotedUser.clear();
    lsGiveupUser.clear();
    dwVotedUserCount = 0;
    dwGiveupUserCount = 0;
    for (auto& item : lsVoteItem) {
        for (auto& opt : item.lsOption) {
            opt.bLocalSel = false;
            opt.nVotedCount = 0;
        }
        item.mapVoteRet.clear();
    }
}

void CVoteInfo::StopVote() { bVoting = false; }

int CVoteInfo::AddVoteResult(uint32_t dwUserID, bool bGiveup, const std::list<VoteItemResult>& lsResult) {
    // A user takes part once: either with answers or by giving up.
    auto contains = [dwUserID](const std::list<uint32_t>& ls) {
        return std::find(ls.begin(), ls.end(), dwUserID) != ls.end();
    };
    if (contains(lsVotedUser) || contains(lsGiveupUser)) return 0;

    if (bGiveup) {
        lsGiveupUser.push_back(dwUserID);
        ++dwGiveupUserCount;
        return 1;
    }
    lsVotedUser.push_back(dwUserID);
    for (const auto& ans : lsResult) {
        auto item = At(lsVoteItem, ans.nItem);
        if (item == lsVoteItem.end() || item->mapVoteRet.count(dwUserID) != 0) continue;
        item->mapVoteRet[dwUserID] = ans.lsSel;
        for (int32_t sel : ans.lsSel) {
            auto opt = At(item->lsOption, sel);
            if (opt != item->lsOption.end()) ++opt->nVotedCount;
        }
    }
    ++dwVotedUserCount;
    return 1;
}

void CVoteInfo::UpdateVoteResult(const CVoteInfo& other) {
    if (&other == this) return;
    dwGiveupUserCount = other.dwGiveupUserCount;
    dwVotedUserCount = other.dwVotedUserCount;
    lsVotedUser = other.lsVotedUser;
    lsGiveupUser = other.lsGiveupUser;
    dwAllUserCount = other.dwAllUserCount;
    auto src = other.lsVoteItem.begin();
    for (auto dst = lsVoteItem.begin(); dst != lsVoteItem.end() && src != other.lsVoteItem.end(); ++dst, ++src) {
        dst->strContent = src->strContent;
        dst->nType = src->nType;
        dst->mapVoteRet = src->mapVoteRet;
        auto so = src->lsOption.begin();
        for (auto d = dst->lsOption.begin(); d != dst->lsOption.end() && so != src->lsOption.end(); ++d, ++so) {
            d->strText = so->strText;
            d->nVotedCount = so->nVotedCount;
        }
    }
}

void CVoteInfo::UpdateLocalResult(const std::list<VoteItemResult>& lsResult) {
    for (const auto& ans : lsResult) {
        auto item = At(lsVoteItem, ans.nItem);
        if (item == lsVoteItem.end()) return;
        for (int32_t sel : ans.lsSel) {
            auto opt = At(item->lsOption, sel);
            if (opt == item->lsOption.end()) break;
            opt->bLocalSel = true;
        }
    }
}
