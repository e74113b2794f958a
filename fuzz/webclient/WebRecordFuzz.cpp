// Feeds arbitrary bytes to the web records and their converters. The first byte picks what the
// rest is: a stored join-history entry (a keyed archive), or wide texts (4 bytes per character,
// any values) that go through the wide-text copy and a contact page's conversion. Checks what
// callers rely on: an entry read back holds UTF-8 texts and archives to an entry equal to it;
// a converted text is valid UTF-8 of at most 255 bytes, made of whole characters of the wide
// text's beginning.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

#include "Adaptor/MeetingmanagerAdaptor/WebResultConverters.h"
#include "framecore/base/WTextConv.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

void JoinRecord(const uint8_t* data, size_t size) {
    auto record = tagJoinMeetingRecordObj::unarchive(zmplatform::Value::Bytes(data, data + size));
    if (!record)
        return;
    for (const std::optional<std::string>* text : {&record->joinValue, &record->roomName, &record->joinTime})
        Check(!*text || WBASELIB::IsValidUtf8((*text)->data(), (*text)->size()));
    auto again = tagJoinMeetingRecordObj::unarchive(record->archivedData());
    Check(again != nullptr);
    Check(again->recordId == record->recordId && again->joinValue == record->joinValue &&
          again->roomName == record->roomName && again->joinTime == record->joinTime);
}

void WideTexts(const uint8_t* data, size_t size) {
    std::wstring wide(size / sizeof(wchar_t), L'\0');
    if (!wide.empty())
        std::memcpy(wide.data(), data, wide.size() * sizeof(wchar_t));
    std::string text = "previous";
    Check(ConvertWebWStringToNSString(wide, &text));
    Check(text.size() <= 255 && WBASELIB::IsValidUtf8(text.data(), text.size()));
    // The text is the UTF-8 form of the wide text's first characters.
    std::wstring back(text.size() + 1, L'\0');
    if (!text.empty()) {
        Check(WBASELIB::ConvertUtf8ToUnicode(text.c_str(), back.data(), static_cast<int>(back.size())) > 0);
        back.resize(std::wcslen(back.c_str()));
        Check(wide.compare(0, back.size(), back) == 0);
    }

    // The same texts as a page of contacts, one per 16 characters.
    meetingmanager::PageUserList page;
    for (size_t at = 0; at < wide.size(); at += 16) {
        meetingmanager::OnlineUserInfo user;
        user.nickname = wide.substr(at, 16);
        user.name = wide.substr(at / 2, 8);
        page.userList.push_back(user);
    }
    tagPageUserListObj record;
    Check(ConvertPageUserListToObj(page, &record));
    Check(record.userList.size() == page.userList.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        JoinRecord(data + 1, size - 1);
    else
        WideTexts(data + 1, size - 1);
    return 0;
}
