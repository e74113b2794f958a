#include "Classes/MeetingFront/RoomList/RoomListInfoViewModel.h"

#include <cctype>
#include <limits>
#include <utility>

#include "Classes/MeetingFront/RoomList/RoomListViewModel.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/WebRecords.h"

namespace {

std::string ItemText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

}  // namespace

RoomListInfoViewModel::Texts RoomListInfoViewModel::Texts::current() {
    return Texts{ItemText("meetingroomid"), ItemText("myrole"),
                 {ItemText("UserRightObservers"), ItemText("UserRightParticipant"), ItemText("UserRightHost")}};
}

RoomListInfoViewModel::RoomListInfoViewModel(std::shared_ptr<TagRoomInfoObj> roomInfo)
    : RoomListInfoViewModel(std::move(roomInfo), Texts::current()) {}

RoomListInfoViewModel::RoomListInfoViewModel(std::shared_ptr<TagRoomInfoObj> roomInfo, const Texts& texts)
    : m_roomInfo(roomInfo ? std::move(roomInfo) : std::make_shared<TagRoomInfoObj>()), m_roles(texts.roles) {
    const TagRoomInfoObj& r = *m_roomInfo;
    m_name = r.roomName;
    m_countString = std::to_string(r.curUserCount) + "/" + std::to_string(r.maxUserCount);
    m_roomIDString = texts.roomId + ":" + std::to_string(r.roomId);
    const int64_t right = integerValue(r.userRight);
    const std::vector<std::string>& names = roles();
    if (right > 0 && static_cast<uint64_t>(right - 1) < names.size())
        m_roleString = texts.role + ":" + names[static_cast<size_t>(right - 1)];
    m_urlData = "(editType:1,roomID:" + std::to_string(r.roomId) + ")";
}

std::shared_ptr<RoomListInfoViewModel> RoomListInfoViewModel::initWithRoomInfo(std::shared_ptr<TagRoomInfoObj> roomInfo) {
    return zmplatform::make<RoomListInfoViewModel>(std::move(roomInfo));
}

const std::vector<std::string>& RoomListInfoViewModel::roles() {
    if (m_roles.empty())
        m_roles = {ItemText("UserRightObservers"), ItemText("UserRightParticipant"), ItemText("UserRightHost")};
    return m_roles;
}

const std::string& RoomListInfoViewModel::searchKey() const {
    if (!m_searchKey) m_searchKey = RoomListViewModel::foldForSearch(m_name);
    return *m_searchKey;
}

int64_t RoomListInfoViewModel::integerValue(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int64_t value = 0;
    const int64_t limit = std::numeric_limits<int64_t>::max();
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        const int digit = text[at] - '0';
        if (value > (limit - digit) / 10) return negative ? std::numeric_limits<int64_t>::min() : limit;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}
