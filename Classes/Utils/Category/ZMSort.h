// The sectioned name order of the address book: a bucket sort, first character first, over a
// key read from each element. At every character position:
// - keys that end there come first;
// - then the letters a to z, upper and lower case alike, an ideograph of U+4E00 to U+9FA5
//   counting as the initial of its reading (ZMPinyin::hanziFirstLetter);
// - then the digits 0 to 9;
// - then every other UTF-16 unit in ascending value.
// Equal keys keep their input order. Elements are never compared with one another; the work
// follows the total length of the keys, and the sort keeps its own list of pending buckets, so
// no key length makes it recurse deeper.
//
// A key is text, a number (sorted as its decimal spelling: 12 in the digits, -1 with the other
// characters) or nothing; nothing and values of other kinds sort as the empty text, so first.
//
// Pure functions; callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ZMSort {

using KeyValue = std::variant<std::monostate, std::string, int64_t, double>;

bool isNumber(int64_t code);   // "0" to "9"
bool isLetter(int64_t code);   // "A" to "Z", "a" to "z"
bool isChinese(int64_t code);  // the low 16 bits are an ideograph of U+4E00 to U+9FA5

// The text a key value sorts by, in UTF-16 units.
std::u16string keyText(const KeyValue& value);

// Appends to order the indices of keys in sorted order, each exactly once, comparing from unit
// position index on (a negative index counts as 0; a key not longer than index ends there).
void sortedOrder(const std::vector<std::u16string>& keys, int64_t index, std::vector<size_t>& order);

// Appends every element of items to result, in sorted order by keyOf(element), after what
// result already holds; items is not changed.
template <class T, class KeyOf>
void sortWithKeyPath(const std::vector<T>& items, KeyOf&& keyOf, int64_t index, std::vector<T>& result) {
    if (items.empty()) return;
    std::vector<std::u16string> keys;
    keys.reserve(items.size());
    for (const T& item : items) keys.push_back(keyText(KeyValue(keyOf(item))));
    std::vector<size_t> order;
    order.reserve(items.size());
    sortedOrder(keys, index, order);
    result.reserve(result.size() + items.size());
    for (size_t i : order) result.push_back(items[i]);
}

}  // namespace ZMSort
