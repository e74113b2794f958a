#include "Classes/Utils/Category/ZMSort.h"

#include <charconv>
#include <map>
#include <utility>

#include "Classes/Utils/Category/ZMPinyin.h"
#include "platform/foundation/Utf16.h"

namespace ZMSort {

bool isNumber(int64_t code) { return code >= 0x30 && code <= 0x39; }
bool isLetter(int64_t code) { return (code >= 0x41 && code <= 0x5A) || (code >= 0x61 && code <= 0x7A); }
bool isChinese(int64_t code) { return ZMPinyin::hanziFirstLetter(static_cast<char16_t>(code & 0xFFFF)) != '#'; }

std::u16string keyText(const KeyValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return zmplatform::Utf16::toUtf16(*text);
    char buffer[64];
    std::to_chars_result r{buffer, {}};
    if (const auto* n = std::get_if<int64_t>(&value)) r = std::to_chars(buffer, buffer + sizeof buffer, *n);
    else if (const auto* d = std::get_if<double>(&value)) r = std::to_chars(buffer, buffer + sizeof buffer, *d);
    return std::u16string(buffer, r.ptr);
}

namespace {

// The bucket of one unit, as a number that ascends in the order the buckets are visited:
// letters 0 to 25, digits 26 to 35, every other unit 36 and up by its value.
uint32_t BucketRank(char16_t unit) {
    if (unit >= '0' && unit <= '9') return 26 + (unit - '0');
    if (unit >= 'A' && unit <= 'Z') return unit - 'A';
    if (unit >= 'a' && unit <= 'z') return unit - 'a';
    const char initial = ZMPinyin::hanziFirstLetter(unit);
    if (initial != '#') return static_cast<uint32_t>(initial - 'a');
    return 36u + unit;
}

}  // namespace

void sortedOrder(const std::vector<std::u16string>& keys, int64_t index, std::vector<size_t>& order) {
    struct Group {
        std::vector<size_t> members;  // in input order
        size_t position;
    };
    if (keys.empty()) return;
    // Pending groups, the next one to sort last: a group's buckets go on in reverse so that the
    // first bucket is sorted (and appended) before its followers, as a recursion would.
    std::vector<Group> pending;
    Group all{{}, index < 0 ? 0 : static_cast<size_t>(index)};
    all.members.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) all.members.push_back(i);
    pending.push_back(std::move(all));
    std::map<uint32_t, std::vector<size_t>> buckets;
    while (!pending.empty()) {
        Group group = std::move(pending.back());
        pending.pop_back();
        if (group.members.size() == 1) {  // nothing left to order it against
            order.push_back(group.members.front());
            continue;
        }
        buckets.clear();
        for (size_t m : group.members) {
            const std::u16string& key = keys[m];
            if (key.size() <= group.position) order.push_back(m);
            else buckets[BucketRank(key[group.position])].push_back(m);
        }
        for (auto it = buckets.rbegin(); it != buckets.rend(); ++it)
            pending.push_back(Group{std::move(it->second), group.position + 1});
    }
}

}  // namespace ZMSort
