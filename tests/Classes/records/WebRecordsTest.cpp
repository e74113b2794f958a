// The web records: values right after creation (read from records built over memory that held
// a pattern, so a field left without an initialiser shows), the cached function flags, room
// equality, and the join-history record's archive.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/records/WebRecords.h"
#include "platform/foundation/KeyedArchive.h"

namespace {

// A T default-initialised over memory filled with 0xA5 bytes.
template <class T>
std::shared_ptr<T> Patterned() {
    void* memory = ::operator new(sizeof(T), std::align_val_t(alignof(T)));
    std::memset(memory, 0xA5, sizeof(T));
    asm volatile("" : : "r"(memory) : "memory");
    T* record = new (memory) T;
    asm volatile("" : : "r"(record) : "memory");
    return std::shared_ptr<T>(record, [](T* r) {
        r->~T();
        ::operator delete(r, std::align_val_t(alignof(T)));
    });
}

// Names the fields whose fresh value is wrong; names are one text separated by spaces.
class Fields {
public:
    template <class... V>
    void zero(const char* names, const V&... values) {
        auto list = Split(names);
        EXPECT_EQ(sizeof...(values), list.size()) << names;
        size_t i = 0;
        (Note(list, i++, IsZero(values)), ...);
    }
    template <class... V>
    void empty(const char* names, const V&... values) {
        auto list = Split(names);
        EXPECT_EQ(sizeof...(values), list.size()) << names;
        size_t i = 0;
        (Note(list, i++, IsEmpty(values)), ...);
    }
    // A fresh reply header of its own: present, not shared with another record, code 0.
    void header(const std::shared_ptr<tagRespondInfoObj>& rep, const std::shared_ptr<tagRespondInfoObj>& other) {
        Note({"rep"}, 0, rep && rep != other && rep->nCode == 0 && rep->strMessage.empty());
    }
    template <class A, class B>
    void is(const char* name, const A& actual, const B& expected) {
        Note({name}, 0, actual == expected);
    }

    std::string wrong;

private:
    static std::vector<std::string> Split(const char* names) {
        std::vector<std::string> list;
        std::istringstream in(names);
        for (std::string name; in >> name;)
            list.push_back(name);
        return list;
    }
    void Note(const std::vector<std::string>& list, size_t i, bool ok) {
        if (!ok)
            wrong += (i < list.size() ? list[i] : "?") + " ";
    }
    template <class V>
    static bool IsZero(const V& value) {
        return value == V{};
    }
    static bool IsZero(const bool& value) {
        unsigned char stored;
        std::memcpy(&stored, &value, 1);
        return stored == 0;
    }
    static bool IsEmpty(const std::string& text) { return text.empty(); }
    static bool IsEmpty(const std::optional<std::string>& text) { return text && text->empty(); }
    template <class E>
    static bool IsEmpty(const std::vector<E>& list) {
        return list.empty();
    }
    template <class K, class E>
    static bool IsEmpty(const std::map<K, E>& map) {
        return map.empty();
    }
};

template <class T>
std::shared_ptr<tagRespondInfoObj> OtherRep() {
    return Patterned<T>()->rep;
}

struct FreshRow {
    const char* record;
    std::function<void(Fields&)> check;
};

const FreshRow kFreshRows[] = {
    {"tagRespondInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagRespondInfoObj>();
         f.zero("nCode", r->nCode);
         f.empty("strMessage", r->strMessage);
     }},
    {"tagRespondErrorInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagRespondErrorInfoObj>();
         f.zero("curlCode", r->curlCode);
         f.empty("errInfo", r->errInfo);
     }},
    {"tagUserFunctionObj",
     [](Fields& f) {
         auto r = Patterned<tagUserFunctionObj>();
         f.header(r->rep, OtherRep<tagUserFunctionObj>());
         f.empty("userFunction userFunctionDict", r->userFunction, r->userFunctionDict);
     }},
    {"tagUserLevelObj",
     [](Fields& f) {
         auto r = Patterned<tagUserLevelObj>();
         f.header(r->rep, OtherRep<tagUserLevelObj>());
         f.zero("userLevel", r->userLevel);
     }},
    {"tagRemindMessageObj",
     [](Fields& f) {
         auto r = Patterned<tagRemindMessageObj>();
         f.header(r->rep, OtherRep<tagRemindMessageObj>());
         f.empty("resMessage remindInfo telephone", r->resMessage, r->remindInfo, r->telephone);
     }},
    {"tagUserInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagUserInfoObj>();
         f.header(r->rep, OtherRep<tagUserInfoObj>());
         f.empty("userName userPwd userLevel telephone mobile sex email displayName address depName", r->userName,
                 r->userPwd, r->userLevel, r->telephone, r->mobile, r->sex, r->email, r->displayName, r->address,
                 r->depName);
         f.zero("userId companyId", r->userId, r->companyId);
     }},
    {"tagMobileAvailableObj",
     [](Fields& f) {
         auto r = Patterned<tagMobileAvailableObj>();
         f.header(r->rep, OtherRep<tagMobileAvailableObj>());
         f.zero("hadBind", r->hadBind);
     }},
    {"tagProductInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagProductInfoObj>();
         f.header(r->rep, OtherRep<tagProductInfoObj>());
         f.empty("productName", r->productName);
         f.zero("roomId", r->roomId);
     }},
    {"tagPaasAuthInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagPaasAuthInfoObj>();
         f.header(r->rep, OtherRep<tagPaasAuthInfoObj>());
         f.empty("appId token terminalInfo", r->appId, r->token, r->terminalInfo);
     }},
    {"TagRoomInfoObj",
     [](Fields& f) {
         auto r = Patterned<TagRoomInfoObj>();
         f.zero("roomId curUserCount maxUserCount userId", r->roomId, r->curUserCount, r->maxUserCount, r->userId);
         f.empty("roomName userRight", r->roomName, r->userRight);
         f.is("nodeID", r->nodeID, std::string("1"));
     }},
    {"tagRoomListObj",
     [](Fields& f) {
         auto r = Patterned<tagRoomListObj>();
         f.header(r->rep, OtherRep<tagRoomListObj>());
         f.empty("roomList", r->roomList);
         f.zero("totalCount", r->totalCount);
     }},
    {"tagRoomDetailInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagRoomDetailInfoObj>();
         auto other = Patterned<tagRoomDetailInfoObj>();
         f.header(r->rep, other->rep);
         f.is("info", r->info && r->info != other->info, true);
         if (r->info)
             f.is("info.nodeID", r->info->nodeID, std::string("1"));
         f.zero("verifyMode ifChairPwd ifRoomPwd", r->verifyMode, r->ifChairPwd, r->ifRoomPwd);
         f.empty("regUserAttendURL nonRegUserAttendURL userRight", r->regUserAttendURL, r->nonRegUserAttendURL,
                 r->userRight);
     }},
    {"tagDemoRoomInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagDemoRoomInfoObj>();
         f.header(r->rep, OtherRep<tagDemoRoomInfoObj>());
         f.zero("roomId", r->roomId);
         f.empty("roomPwd", r->roomPwd);
     }},
    {"tagRoomSampleInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagRoomSampleInfoObj>();
         f.header(r->rep, OtherRep<tagRoomSampleInfoObj>());
         f.zero("roomId companyId meetingType", r->roomId, r->companyId, r->meetingType);
         f.empty("roomName roomDesc", r->roomName, r->roomDesc);
     }},
    {"tagInstantUserInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagInstantUserInfoObj>();
         f.empty("userName nickName", r->userName, r->nickName);
     }},
    {"tagInstantRoomInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagInstantRoomInfoObj>();
         f.empty("meetingName inviteCode userInfoList", r->meetingName, r->inviteCode, r->userInfoList);
         f.zero("creatorId verifyMode maxUserCount meetingTemplate roomId meetingCreateTime", r->creatorId,
                r->verifyMode, r->maxUserCount, r->meetingTemplate, r->roomId, r->meetingCreateTime);
     }},
    {"tagInstantRoomDetailInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagInstantRoomDetailInfoObj>();
         auto other = Patterned<tagInstantRoomDetailInfoObj>();
         f.header(r->rep, other->rep);
         f.is("info", r->info && r->info != other->info && r->info->meetingName.empty(), true);
     }},
    {"tagInstantRoomListObj",
     [](Fields& f) {
         auto r = Patterned<tagInstantRoomListObj>();
         f.header(r->rep, OtherRep<tagInstantRoomListObj>());
         f.empty("roomList", r->roomList);
         f.zero("totalCount", r->totalCount);
     }},
    {"tagCreateInstantRoomInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagCreateInstantRoomInfoObj>();
         f.empty("roomName password chairPassword userList", r->roomName, r->password, r->chairPassword,
                 r->userList);
         f.zero("verifyMode meetingType meetingTemplate", r->verifyMode, r->meetingType, r->meetingTemplate);
     }},
    {"tagScheduleInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagScheduleInfoObj>();
         f.zero("roomId hopeStartTime hopeEndTime", r->roomId, r->hopeStartTime, r->hopeEndTime);
         f.empty("roomName inviteCode", r->roomName, r->inviteCode);
     }},
    {"tagScheduleListObj",
     [](Fields& f) {
         auto r = Patterned<tagScheduleListObj>();
         f.header(r->rep, OtherRep<tagScheduleListObj>());
         f.empty("scheduleList", r->scheduleList);
         f.zero("recentDays pageSize totalCount", r->recentDays, r->pageSize, r->totalCount);
     }},
    {"tagOnlineUserInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagOnlineUserInfoObj>();
         f.empty("name nickname depName", r->name, r->nickname, r->depName);
         f.zero("ID deptId sortId typeFlag status", r->ID, r->deptId, r->sortId, r->typeFlag, r->status);
     }},
    {"tagOnlineUserListObj",
     [](Fields& f) {
         auto r = Patterned<tagOnlineUserListObj>();
         f.header(r->rep, OtherRep<tagOnlineUserListObj>());
         f.empty("userList", r->userList);
     }},
    {"tagPageUserListObj",
     [](Fields& f) {
         auto r = Patterned<tagPageUserListObj>();
         f.header(r->rep, OtherRep<tagPageUserListObj>());
         f.empty("userList", r->userList);
         f.zero("currentPage pageSize totalRowsAmount", r->currentPage, r->pageSize, r->totalRowsAmount);
     }},
    {"tagGroupInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagGroupInfoObj>();
         f.zero("ID type count", r->ID, r->type, r->count);
         f.empty("name userList", r->name, r->userList);
     }},
    {"tagGroupListObj",
     [](Fields& f) {
         auto r = Patterned<tagGroupListObj>();
         f.header(r->rep, OtherRep<tagGroupListObj>());
         f.empty("groupList", r->groupList);
         f.zero("totalCount", r->totalCount);
     }},
    {"tagCreateGroupInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagCreateGroupInfoObj>();
         f.empty("groupName userList", r->groupName, r->userList);
         f.is("type", r->type, std::string("Group"));
     }},
    {"tagEditGroupInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagEditGroupInfoObj>();
         f.empty("groupName userList", r->groupName, r->userList);
         f.zero("groupID", r->groupID);
     }},
    {"tagDeptInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagDeptInfoObj>();
         f.zero("ID parent_id", r->ID, r->parent_id);
         f.empty("name", r->name);
     }},
    {"tagDeptNodeObj",
     [](Fields& f) {
         auto r = Patterned<tagDeptNodeObj>();
         auto other = Patterned<tagDeptNodeObj>();
         f.is("data", r->data && r->data != other->data && r->data->ID == 0 && r->data->name.empty(), true);
         f.empty("children", r->children);
     }},
    {"tagDeptListObj",
     [](Fields& f) {
         auto r = Patterned<tagDeptListObj>();
         auto other = Patterned<tagDeptListObj>();
         f.header(r->rep, other->rep);
         f.zero("totalCount totalUserCount", r->totalCount, r->totalUserCount);
         f.is("root", r->root && r->root != other->root && r->root->data && r->root->children.empty(), true);
     }},
    {"tagRecordFileInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagRecordFileInfoObj>();
         f.zero("rescId roomId videoType taskState videoDuration recordUserType shareId owner", r->rescId,
                r->roomId, r->videoType, r->taskState, r->videoDuration, r->recordUserType, r->shareId, r->owner);
         f.empty("roomName rescTitle rescPath nickname deptName startTime endTime recordDuration", r->roomName,
                 r->rescTitle, r->rescPath, r->nickname, r->deptName, r->startTime, r->endTime, r->recordDuration);
     }},
    {"tagPageRecordFileListObj",
     [](Fields& f) {
         auto r = Patterned<tagPageRecordFileListObj>();
         f.header(r->rep, OtherRep<tagPageRecordFileListObj>());
         f.empty("recordFileInfoList", r->recordFileInfoList);
         f.zero("currentPage pageSize totalRowsAmount", r->currentPage, r->pageSize, r->totalRowsAmount);
     }},
    {"tagJoinMeetingRecordObj",
     [](Fields& f) {
         auto r = Patterned<tagJoinMeetingRecordObj>();
         f.zero("recordId", r->recordId);
         f.empty("joinValue roomName joinTime", r->joinValue, r->roomName, r->joinTime);
     }},
    {"tagJoinMeetingInfoObj",
     [](Fields& f) {
         auto r = Patterned<tagJoinMeetingInfoObj>();
         f.header(r->rep, OtherRep<tagJoinMeetingInfoObj>());
         f.empty("joinMeetingRecordList", r->joinMeetingRecordList);
     }},
    {"tagProductLogParamObj",
     [](Fields& f) {
         auto r = Patterned<tagProductLogParamObj>();
         f.header(r->rep, OtherRep<tagProductLogParamObj>());
         f.empty("userName productName productVersion devId displayName downloadUrl logName createTime",
                 r->userName, r->productName, r->productVersion, r->devId, r->displayName, r->downloadUrl,
                 r->logName, r->createTime);
         f.zero("userId roomId logType", r->userId, r->roomId, r->logType);
     }},
};

}  // namespace

TEST(WebRecords, EveryRecordStartsWithNothingAbsent) {
    for (const FreshRow& row : kFreshRows) {
        SCOPED_TRACE(row.record);
        Fields fields;
        row.check(fields);
        EXPECT_EQ(fields.wrong, "") << "wrong after creation";
    }
}

TEST(WebRecords, FunctionFlagsAreReadOnceAndKept) {
    tagUserFunctionObj functions;
    functions.userFunction = {"schedule_meeting", "online_call"};
    EXPECT_TRUE(functions.isScheduleMeeting());
    EXPECT_FALSE(functions.isMeetingNow());
    EXPECT_TRUE(functions.isOnlineCall());
    const std::map<std::string, bool> cached = {
        {"schedule_meeting", true}, {"meeting_now", false}, {"online_call", true}};
    EXPECT_EQ(functions.userFunctionDict, cached);

    // A name added after the first read does not change the answer.
    functions.userFunction.push_back("meeting_now");
    EXPECT_FALSE(functions.isMeetingNow());
    // Nor does one taken away.
    functions.userFunction.clear();
    EXPECT_TRUE(functions.isScheduleMeeting());

    // Names compare exactly.
    tagUserFunctionObj variants;
    variants.userFunction = {"Schedule_Meeting", "schedule_meeting ", "meeting-now", "online_call"};
    EXPECT_FALSE(variants.isScheduleMeeting());
    EXPECT_FALSE(variants.isMeetingNow());
    EXPECT_TRUE(variants.isOnlineCall());
}

TEST(WebRecords, RoomEqualityIgnoresTheUserOnly) {
    auto base = [] {
        auto room = std::make_shared<TagRoomInfoObj>();
        room->roomId = 901;
        room->roomName = "Board room";
        room->curUserCount = 3;
        room->maxUserCount = 25;
        room->nodeID = "7";
        room->userRight = "chair";
        room->userId = 11;
        return room;
    };
    struct Case {
        const char* what;
        std::function<void(TagRoomInfoObj&)> change;
        bool equal;
    };
    const Case cases[] = {
        {"same", [](TagRoomInfoObj&) {}, true},
        {"userId differs", [](TagRoomInfoObj& r) { r.userId = 12; }, true},
        {"nodeID differs", [](TagRoomInfoObj& r) { r.nodeID = "1"; }, false},
        {"roomId differs", [](TagRoomInfoObj& r) { r.roomId = 902; }, false},
        {"roomName differs in case", [](TagRoomInfoObj& r) { r.roomName = "Board Room"; }, false},
        {"curUserCount differs", [](TagRoomInfoObj& r) { r.curUserCount = 4; }, false},
        {"maxUserCount differs", [](TagRoomInfoObj& r) { r.maxUserCount = 26; }, false},
        {"userRight differs", [](TagRoomInfoObj& r) { r.userRight = ""; }, false},
    };
    const auto room = base();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto other = base();
        c.change(*other);
        EXPECT_EQ(room->isEqual(other.get()), c.equal);
        EXPECT_EQ(other->isEqual(room.get()), c.equal);
    }

    // A class derived from the room compares as a room; any other record, or none, never equals.
    struct MarkedRoom : TagRoomInfoObj {};
    MarkedRoom derived;
    derived.roomId = 901;
    derived.roomName = "Board room";
    derived.curUserCount = 3;
    derived.maxUserCount = 25;
    derived.nodeID = "7";
    derived.userRight = "chair";
    EXPECT_TRUE(room->isEqual(&derived));
    tagRoomDetailInfoObj detail;
    detail.info = base();
    EXPECT_FALSE(room->isEqual(&detail));
    tagScheduleInfoObj schedule;
    schedule.roomId = 901;
    schedule.roomName = "Board room";
    EXPECT_FALSE(room->isEqual(&schedule));
    EXPECT_FALSE(room->isEqual(nullptr));
}

TEST(WebRecords, JoinRecordArchivesAndRefusesWhatIsNotOne) {
    tagJoinMeetingRecordObj record;
    record.recordId = 42;
    record.joinValue = "987654321";
    record.roomName = "Weekly sync";
    record.joinTime = "";
    const zmplatform::Value::Bytes bytes = record.archivedData();

    auto back = tagJoinMeetingRecordObj::unarchive(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->recordId, 42);
    EXPECT_EQ(back->joinValue, std::optional<std::string>("987654321"));
    EXPECT_EQ(back->roomName, std::optional<std::string>("Weekly sync"));
    EXPECT_EQ(back->joinTime, std::optional<std::string>(""));

    // The record id is stored as an integer under its key.
    auto coder = zmplatform::KeyedUnarchiver::forData(bytes);
    ASSERT_TRUE(coder);
    const zmplatform::Value* id = coder->record().count("recordId") ? &coder->record().at("recordId") : nullptr;
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->type(), zmplatform::Value::Type::Int);

    // A text missing from the archive reads back as none, not as an empty text.
    zmplatform::KeyedArchiver older;
    older.encode("recordId", int64_t{7});
    older.encode("joinValue", std::string("123"));
    older.encode("roomName", std::string("Lobby"));
    auto withoutTime = tagJoinMeetingRecordObj::unarchive(older.archivedData());
    ASSERT_NE(withoutTime, nullptr);
    EXPECT_EQ(withoutTime->recordId, 7);
    EXPECT_EQ(withoutTime->joinValue, std::optional<std::string>("123"));
    EXPECT_EQ(withoutTime->joinTime, std::nullopt);

    // A record whose text is none archives it as missing.
    tagJoinMeetingRecordObj noName;
    noName.roomName.reset();
    auto noNameBack = tagJoinMeetingRecordObj::unarchive(noName.archivedData());
    ASSERT_NE(noNameBack, nullptr);
    EXPECT_EQ(noNameBack->roomName, std::nullopt);
    EXPECT_EQ(noNameBack->joinValue, std::optional<std::string>(""));

    // Bytes that are not such an archive give no record.
    zmplatform::KeyedArchiver wrongTypes;
    wrongTypes.encode("recordId", std::string("42"));
    zmplatform::KeyedArchiver textAsNumber;
    textAsNumber.encode("recordId", int64_t{1});
    textAsNumber.encode("roomName", int64_t{5});
    // Texts this record never writes: every text it holds is UTF-8.
    auto withText = [](const char* key, std::string text) {
        zmplatform::KeyedArchiver coder;
        coder.encode("recordId", int64_t{3});
        coder.encode("joinValue", std::string("123456789"));
        coder.encode(key, std::move(text));
        return coder.archivedData();
    };
    const struct {
        const char* what;
        zmplatform::Value::Bytes data;
    } refused[] = {
        {"empty", {}},
        {"cut after the header", zmplatform::Value::Bytes(bytes.begin(), bytes.begin() + 5)},
        {"cut before the end", zmplatform::Value::Bytes(bytes.begin(), bytes.end() - 1)},
        {"garbage", {0x13, 0x37, 0xff, 0x00, 0x7a, 0x6d}},
        {"an array at the root", zmplatform::KeyedArchiver::archive(zmplatform::Value(zmplatform::Value::Array{}))},
        {"record id as text", wrongTypes.archivedData()},
        {"room name as number", textAsNumber.archivedData()},
        {"join value not UTF-8", withText("joinValue", "12\xff" "34")},
        {"room name with an encoded surrogate", withText("roomName", "Lobby \xed\xa0\x80")},
        {"join time cut inside a character", withText("joinTime", "2026-03-04 \xe4\xb8")},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(tagJoinMeetingRecordObj::unarchive(r.data), nullptr);
    }
    // Every cut of a good archive is refused without harm.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_EQ(tagJoinMeetingRecordObj::unarchive(zmplatform::Value::Bytes(bytes.begin(), bytes.begin() + cut)),
                  nullptr)
            << "cut at " << cut;
}

TEST(WebRecords, DeepDepartmentTreeIsLetGoWithoutRecursion) {
    // Far deeper than a call stack holds when each level's destructor calls the next one's.
    auto root = std::make_shared<tagDeptNodeObj>();
    tagDeptNodeObj* last = root.get();
    for (int level = 0; level < 200000; ++level) {
        auto child = std::make_shared<tagDeptNodeObj>();
        child->data->ID = level;
        last->children.push_back(child);
        last = child.get();
    }
    // A node still held elsewhere keeps its own children.
    auto kept = root->children[0]->children[0];
    root.reset();
    ASSERT_EQ(kept->children.size(), 1u);
    EXPECT_EQ(kept->children[0]->data->ID, 2);
    kept.reset();
}
