#include "Classes/records/WebRecords.h"

#include <initializer_list>
#include <utility>

#include "framecore/base/WTextConv.h"

bool tagUserFunctionObj::Flag(const char* name) {
    auto cached = userFunctionDict.find(name);
    if (cached != userFunctionDict.end())
        return cached->second;
    bool found = false;
    for (const std::string& function : userFunction)
        if (function == name)
            found = true;
    userFunctionDict[name] = found;
    return found;
}

bool TagRoomInfoObj::isEqual(const WebRecordObj* other) const {
    const auto* room = dynamic_cast<const TagRoomInfoObj*>(other);
    if (room == nullptr)
        return false;
    return roomId == room->roomId && roomName == room->roomName && curUserCount == room->curUserCount &&
           maxUserCount == room->maxUserCount && nodeID == room->nodeID && userRight == room->userRight;
}

tagDeptNodeObj::~tagDeptNodeObj() {
    // Children this node alone holds are emptied before they go, so no destructor below runs
    // into another level.
    std::vector<std::shared_ptr<tagDeptNodeObj>> pending = std::move(children);
    while (!pending.empty()) {
        std::shared_ptr<tagDeptNodeObj> node = std::move(pending.back());
        pending.pop_back();
        if (node && node.use_count() == 1) {
            for (auto& child : node->children)
                pending.push_back(std::move(child));
            node->children.clear();
        }
    }
}

namespace {

constexpr const char* kRecordIdKey = "recordId";
constexpr const char* kJoinValueKey = "joinValue";
constexpr const char* kRoomNameKey = "roomName";
constexpr const char* kJoinTimeKey = "joinTime";

}  // namespace

void tagJoinMeetingRecordObj::encodeWithCoder(zmplatform::KeyedArchiver& coder) const {
    coder.encode(kRecordIdKey, recordId);
    // A text that is none is left out, so it reads back as none.
    if (joinValue)
        coder.encode(kJoinValueKey, *joinValue);
    if (roomName)
        coder.encode(kRoomNameKey, *roomName);
    if (joinTime)
        coder.encode(kJoinTimeKey, *joinTime);
}

std::shared_ptr<tagJoinMeetingRecordObj> tagJoinMeetingRecordObj::initWithCoder(zmplatform::KeyedUnarchiver& coder) {
    auto record = std::make_shared<tagJoinMeetingRecordObj>();
    record->recordId = coder.decodeInt(kRecordIdKey);
    record->joinValue = coder.decodeText(kJoinValueKey);
    record->roomName = coder.decodeText(kRoomNameKey);
    record->joinTime = coder.decodeText(kJoinTimeKey);
    if (coder.failed())
        return nullptr;
    // The record only ever writes UTF-8 texts; an archive holding anything else is not one of its.
    for (const std::optional<std::string>* text : {&record->joinValue, &record->roomName, &record->joinTime})
        if (*text && !WBASELIB::IsValidUtf8((*text)->data(), (*text)->size()))
            return nullptr;
    return record;
}

zmplatform::Value::Bytes tagJoinMeetingRecordObj::archivedData() const {
    zmplatform::KeyedArchiver coder;
    encodeWithCoder(coder);
    return coder.archivedData();
}

std::shared_ptr<tagJoinMeetingRecordObj> tagJoinMeetingRecordObj::unarchive(const zmplatform::Value::Bytes& data) {
    std::optional<zmplatform::KeyedUnarchiver> coder = zmplatform::KeyedUnarchiver::forData(data);
    if (!coder)
        return nullptr;
    return initWithCoder(*coder);
}
