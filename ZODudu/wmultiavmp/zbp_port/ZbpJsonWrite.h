// Members appended to an outgoing signalling message (after CpCmdInit). Names are literals and
// referenced; values are copied, a null text being written as "".
#pragma once

#include <cstdint>

#include <rapidjson/document.h>

#include "framecore/base/WString.h"
#include "framecore/base/WVector.h"

namespace zbp_port {

inline void ZbpAddString(rapidjson::Value& obj, const char* name, const char* text,
                         rapidjson::Document::AllocatorType& alloc) {
    obj.AddMember(rapidjson::StringRef(name), rapidjson::Value(text != nullptr ? text : "", alloc), alloc);
}
inline void ZbpAddString(rapidjson::Value& obj, const char* name, const WBASELIB::TStringBase<char>& text,
                         rapidjson::Document::AllocatorType& alloc) {
    obj.AddMember(rapidjson::StringRef(name), rapidjson::Value(text.c_str(), text.GetLength(), alloc), alloc);
}
inline void ZbpAddInt(rapidjson::Value& obj, const char* name, int value, rapidjson::Document::AllocatorType& alloc) {
    obj.AddMember(rapidjson::StringRef(name), rapidjson::Value(value), alloc);
}
inline void ZbpAddUint(rapidjson::Value& obj, const char* name, unsigned int value,
                       rapidjson::Document::AllocatorType& alloc) {
    obj.AddMember(rapidjson::StringRef(name), rapidjson::Value(value), alloc);
}
// An array of the texts, in order.
inline void ZbpAddStringArray(rapidjson::Value& obj, const char* name,
                              const WBASELIB::Vector<WBASELIB::TStringBase<char>>& texts,
                              rapidjson::Document::AllocatorType& alloc) {
    rapidjson::Value array(rapidjson::kArrayType);
    for (const WBASELIB::TStringBase<char>& t : texts) array.PushBack(rapidjson::Value(t.c_str(), t.GetLength(), alloc), alloc);
    obj.AddMember(rapidjson::StringRef(name), array, alloc);
}

}  // namespace zbp_port
