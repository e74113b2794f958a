// The values the notifies hand to their delegates, made from the core's with the record
// converters: each call makes new ones, owned by the caller.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "meetingcore/records/ConfRecords.h"

class RoomInfoObj;

namespace meetingcoreadaptor {

// A new text holding the core text's UTF-8 content; empty for an empty or missing core text.
std::string NewText(const std::string& core);
std::string NewText(const char* core);
// New texts, one per core text in list order (an empty core text gives an empty text).
std::vector<std::string> NewTextArray(const std::list<std::string>& core);
// New room records, one per core room in list order; empty for an empty list.
std::vector<std::shared_ptr<RoomInfoObj>> NewRoomArray(const std::list<RoomInfo>& core);

}  // namespace meetingcoreadaptor
