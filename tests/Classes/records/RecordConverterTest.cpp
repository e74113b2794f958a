// The record converters over whole structures: what each carries both ways and what it leaves,
// the asymmetries callers rely on, the fixed core fields, and null records.

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Classes/records/RecordConverters.h"
#include "CoreFields.h"

namespace {

using corefields::Dump;
using corefields::Fill;
using Lines = std::map<std::string, std::string>;

bool Matches(const std::string& key, const std::set<std::string>& names) {
    for (const std::string& name : names) {
        if (key == name || key.rfind(name + ".", 0) == 0 || key.rfind(name + "[", 0) == 0)
            return true;
    }
    return false;
}

std::string At(const Lines& lines, const std::string& key) {
    auto it = lines.find(key);
    return it == lines.end() ? "<none>" : it->second;
}

// A core structure full of a pattern goes into a new record and from there into another
// structure holding a second pattern. The fields named in kept must keep the second pattern,
// those in toCoreOnly must hold what a new record writes, all others the first pattern.
template <class Core, class Obj>
std::vector<std::string> RoundTripOnce(bool (*toObj)(const Core&, Obj*), bool (*toCore)(const Obj*, Core&),
                                       const std::set<std::string>& kept, const std::set<std::string>& toCoreOnly,
                                       int sourceSeed, int targetSeed) {
    std::vector<std::string> wrong;
    Core source;
    Fill(source, sourceSeed, true);
    Obj record;
    if (!toObj(source, &record))
        wrong.push_back("to record answered false");

    Core target;
    Fill(target, targetSeed, false);
    Core written = target;
    Obj fresh;
    toCore(&fresh, written);
    if (!toCore(&record, target))
        wrong.push_back("to core answered false");

    Lines from = Dump(source), before = Dump(written), after = Dump(target);
    Lines sentinel;
    {
        Core second;
        Fill(second, targetSeed, false);
        sentinel = Dump(second);
    }
    std::set<std::string> keys;
    for (const Lines* lines : {&from, &after})
        for (const auto& [key, value] : *lines)
            keys.insert(key);
    for (const std::string& key : keys) {
        std::string expected = Matches(key, kept) ? At(sentinel, key) : Matches(key, toCoreOnly) ? At(before, key) : At(from, key);
        if (At(after, key) != expected)
            wrong.push_back(key + ": " + At(after, key) + " expected " + expected);
    }
    return wrong;
}

// Twice, with the flags of each pattern flipped the second time, so that a flag the converter
// drops shows whatever its default.
template <class Core, class Obj>
std::vector<std::string> RoundTrip(bool (*toObj)(const Core&, Obj*), bool (*toCore)(const Obj*, Core&),
                                   const std::set<std::string>& kept, const std::set<std::string>& toCoreOnly) {
    std::vector<std::string> wrong = RoundTripOnce(toObj, toCore, kept, toCoreOnly, 1, 4);
    for (const std::string& line : RoundTripOnce(toObj, toCore, kept, toCoreOnly, 2, 3))
        wrong.push_back(line);
    return wrong;
}

TEST(RecordConverterTest, EveryTwoWayConverterCarriesItsFieldsAndLeavesTheRest) {
    struct Case {
        const char* name;
        std::function<std::vector<std::string>()> run;
    };
    const Case cases[] = {
        {"room", [] { return RoundTrip(ConvertRoomInfoToObj, ConvertObjToRoomInfo,
                                       {"dwRealRoomID", "bEnableChatCheck", "bEnableMultiLanguage", "dwReserved",
                                        "bH323VideoMode", "bH323VideoNum"}, {}); }},
        {"audio channel", [] { return RoundTrip(ConvertAudioChannelToObj, ConvertObjToAudioChannel, {"dwSourceID"}, {}); }},
        {"room user", [] { return RoundTrip(ConvertRoomUserInfoToObj, ConvertObjToRoomUserInfo,
                                            {"nDefVideoDevID", "dwShortNumber", "audioChannel.dwSourceID"}, {}); }},
        {"video channel", [] { return RoundTrip(ConvertVideoChannelToObj, ConvertObjToVideoChannel, {"strExtName"}, {}); }},
        {"window layout", [] { return RoundTrip(ConvertWndStateToObj, ConvertObjToWndState, {}, {}); }},
        {"video parameters", [] { return RoundTrip(ConvertVideoParamToObj, ConvertObjToVideoParam, {"bDefCamera"},
                                                   {"nBeautyLevel", "bHFlip"}); }},
        {"audio parameters", [] { return RoundTrip(ConvertAudioParamToObj, ConvertObjToAudioParam, {}, {}); }},
        {"operate rights", [] { return RoundTrip(ConvertOperateRightsDataToObj, ConvertObjToOperateRightsData, {}, {}); }},
        {"file item", [] { return RoundTrip(ConvertFileListItemToObj, ConvertObjToFileListItem, {}, {}); }},
        {"caption", [] { return RoundTrip(ConvertCaptionParamToObj, ConvertObjToCaptionParam, {}, {}); }},
        {"room configuration", [] { return RoundTrip(ConvertRoomConfigToObj, ConvertObjToRoomConfig, {"bEnableWEB"}, {}); }},
        {"client configuration", [] { return RoundTrip(ConvertClientConfigToObj, ConvertObjToClientConfig,
                                                       {"wEntranceSrvAppID", "bCameraVerticalMode",
                                                        "strDeviceID", "config.bEnableWEB"}, {}); }},
        {"network parameters, proxy included", [] { return RoundTrip(ConvertNetworkParamToObj, ConvertObjToNetworkParam, {}, {}); }},
        {"login parameters", [] { return RoundTrip(ConvertLoginParamToObj, ConvertObjToLoginParam, {}, {}); }},
        {"invitation", [] { return RoundTrip(ConvertInviteDataToObj, ConvertObjToInviteData, {"meetingId"}, {}); }},
    };
    for (const Case& c : cases) {
        std::vector<std::string> wrong = c.run();
        std::string all;
        for (const std::string& line : wrong)
            all += "\n  " + line;
        EXPECT_TRUE(wrong.empty()) << c.name << ":" << all;
    }
}

TEST(RecordConverterTest, RoomsAppendTheirServersAndKeepTheChatCheckByte) {
    struct Case {
        uint8_t core;
        bool check;
    };
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{3, false}}) {
        SCOPED_TRACE(int(c.core));
        RoomInfo room;
        room.bEnableChatCheck = c.core;
        RoomInfoObj record;
        record.bEnableChatCheck = !c.check;
        ASSERT_TRUE(ConvertRoomInfoToObj(room, &record));
        EXPECT_EQ(record.bEnableChatCheck, c.check);
        RoomInfo back;
        back.bEnableChatCheck = 1;
        record.bEnableChatCheck = true;
        ASSERT_TRUE(ConvertObjToRoomInfo(&record, back));
        EXPECT_EQ(back.bEnableChatCheck, 1);
    }

    RoomInfo room;
    room.lsService = {{"addr1", "srv1"}, {"addr2", ""}};
    RoomInfoObj record;
    record.lsService.push_back(std::make_shared<RoomServiceInfoObj>());
    record.lsService[0]->strSrvName = "mine";
    ConvertRoomInfoToObj(room, &record);
    ConvertRoomInfoToObj(room, &record);
    ASSERT_EQ(record.lsService.size(), 5u);
    EXPECT_EQ(record.lsService[0]->strSrvName, "mine");
    EXPECT_EQ(record.lsService[3]->strSrvAddr, "addr1");
    EXPECT_EQ(record.lsService[4]->strSrvName, "");

    RoomInfo target;
    target.lsService = {{"core", "core"}};
    record.lsService.push_back(nullptr);  // an empty entry adds nothing
    ASSERT_TRUE(ConvertObjToRoomInfo(&record, target));
    ASSERT_EQ(target.lsService.size(), 6u);
    EXPECT_EQ(target.lsService.front().strSrvAddr, "core");
    EXPECT_EQ(target.lsService.back().strSrvName, "");

    std::vector<std::shared_ptr<RoomInfoObj>> rooms = {std::make_shared<RoomInfoObj>()};
    ASSERT_TRUE(ConvertRoomInfoListToArray({room, RoomInfo{}}, &rooms));
    ASSERT_EQ(rooms.size(), 2u);  // the list is emptied first
    EXPECT_EQ(rooms[0]->lsService.size(), 2u);
    std::vector<std::shared_ptr<RoomUserInfoObj>> users = {nullptr};
    RoomUserInfo user;
    user.strNickName = "n";
    ASSERT_TRUE(ConvertRoomUserListToArray({user}, &users));
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0]->strNickName, "n");
}

// Asymmetries of single fields that callers see.
TEST(RecordConverterTest, OneWayAndNarrowedFields) {
    struct Case {
        const char* name;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"polling operation set only for 1 and 2",
         [] {
             for (auto [core, expected] : {std::pair{0, 9}, {1, 1}, {2, 2}, {3, 9}, {-1, 9}}) {
                 VideoPollingState state;
                 state.operate = core;
                 state.stateID = -1;
                 VideoPollingStateObj record;
                 record.operate = 9;
                 record.mediaID = 4;
                 EXPECT_TRUE(ConvertVideoPollingStateToObj(state, &record));
                 EXPECT_EQ(record.operate, expected) << core;
                 EXPECT_EQ(record.mediaID, 4u);
                 EXPECT_EQ(record.stateID, 0xFFFFFFFFull);
             }
             EXPECT_TRUE(ConvertVideoPollingStateToObj(VideoPollingState{}, nullptr));
         }},
        {"invitation: callout type keeps 16 bits, the force flag its low byte",
         [] {
             for (auto [callout, force, coreCallout, coreForce] :
                  {std::tuple{65537, 1, 1, true}, {65535, 256, 65535, false}, {-1, 0x101, 65535, true}, {0, 0, 0, false}}) {
                 InviteDataObj record;
                 record.calloutType = callout;
                 record.isForce = force;
                 onlinemanager::InviteData core;
                 ASSERT_TRUE(ConvertObjToInviteData(&record, core));
                 EXPECT_EQ(core.calloutType, coreCallout) << callout;
                 EXPECT_EQ(core.isForce, coreForce) << force;
             }
         }},
        {"breakout room: the core's member stays, new ones are added",
         [] {
             GroupRoomInfoObj record;
             GroupRoomInfo core;
             core.mapUser[7] = GroupRoomUser{7, 1};
             ASSERT_TRUE(ConvertObjToGroupRoomInfo(&record, core));  // no map: no members added
             EXPECT_EQ(core.mapUser.size(), 1u);
             record.mapUser = std::make_shared<GroupRoomUserMap>();
             auto member = [](uint64_t id, uint8_t right) {
                 auto m = std::make_shared<GroupRoomUserObj>();
                 m->dwUserID = id;
                 m->bUserRight = right;
                 return m;
             };
             (*record.mapUser)[7] = member(7, 3);
             (*record.mapUser)[0x100000008LL] = member(8, 2);
             (*record.mapUser)[9] = nullptr;
             ASSERT_TRUE(ConvertObjToGroupRoomInfo(&record, core));
             ASSERT_EQ(core.mapUser.size(), 2u);
             EXPECT_EQ(core.mapUser.at(7).bUserRight, 1);
             EXPECT_EQ(core.mapUser.at(8).bUserRight, 2);

             record.dwRoomID = 0x100000005ull;
             record.dwCreator = 0xFFFFFFFFull;
             record.dwDuration = 60;
             record.bEnableJoin = 2;
             record.strTheme = "theme";
             record.strToken = "";
             core.strToken = "old";
             ASSERT_TRUE(ConvertObjToGroupRoomInfo(&record, core));
             EXPECT_EQ(std::make_tuple(core.dwRoomID, core.dwCreator, core.dwDuration, core.bEnableJoin),
                       std::make_tuple(5u, 0xFFFFFFFFu, 60u, uint8_t(2)));
             EXPECT_EQ(core.strTheme, "theme");
             EXPECT_EQ(core.strToken, "");
             EXPECT_FALSE(ConvertObjToGroupRoomInfo(nullptr, core));
             EXPECT_EQ(core.strTheme, "theme");
         }},
        {"client configuration: series and client type apart, the edition both ways, custom parameters",
         [] {
             ClientConfig core;
             core.Series = 5;
             core.ClientType = 6;
             core.edition = 2;
             core.mapAppCustomParam = {{"a", "core-a"}, {"b", "core-b"}};
             ClientConfigObj record;
             record.mapAppCustomParam = {{"a", "mine"}, {"c", "mine-c"}};
             ASSERT_TRUE(ConvertClientConfigToObj(core, &record));
             EXPECT_EQ(record.Series, 5);
             EXPECT_EQ(record.ClientType, 6);
             EXPECT_EQ(record.edition, 2);
             EXPECT_EQ(record.mapAppCustomParam,
                       (std::map<std::string, std::string>{{"a", "core-a"}, {"b", "core-b"}, {"c", "mine-c"}}));
             ClientConfig back;
             back.mapAppCustomParam = {{"a", "back-a"}};
             record.Series = 7;
             record.ClientType = 8;
             record.edition = 9;
             ASSERT_TRUE(ConvertObjToClientConfig(&record, back));
             EXPECT_EQ(back.Series, 7);
             EXPECT_EQ(back.ClientType, 8);
             EXPECT_EQ(back.edition, 9);
             EXPECT_EQ(back.mapAppCustomParam.at("a"), "back-a");
             EXPECT_EQ(back.mapAppCustomParam.at("c"), "mine-c");
         }},
        {"audio: the playback device name goes to the playback name",
         [] {
             AudioParamObj record;
             record.strLastPlayDevName = "Speakers";
             record.strLastCapDevName = "Mic";
             AudioParam core;
             ASSERT_TRUE(ConvertObjToAudioParam(&record, core));
             EXPECT_EQ(core.strLastPlayDevName, "Speakers");
             EXPECT_EQ(core.strLastCapDevName, "Mic");
         }},
        {"caption: size and show type",
         [] {
             CaptionParam core;
             core.nSize = 12;
             core.nShowType = 3;
             core.strContent = "";
             CaptionParamObj record;
             record.strContent = "kept";
             ASSERT_TRUE(ConvertCaptionParamToObj(core, &record));
             EXPECT_EQ(record.nSize, 12);
             EXPECT_EQ(record.nShowType, 3);
             EXPECT_EQ(record.dwColor, 0xFF00u);
             EXPECT_EQ(record.strContent, "kept");
         }},
        {"video: beauty level and horizontal flip go to the core only",
         [] {
             VideoParam core;
             core.nBeautyLevel = 9;
             core.bHFlip = 1;
             VideoParamObj record;
             record.nBeautyLevel = 5;
             record.bHFlip = false;
             ASSERT_TRUE(ConvertVideoParamToObj(core, &record));
             EXPECT_EQ(record.nBeautyLevel, 5);
             EXPECT_FALSE(record.bHFlip);
             record.bHFlip = true;
             ASSERT_TRUE(ConvertObjToVideoParam(&record, core));
             EXPECT_EQ(core.nBeautyLevel, 5);
             EXPECT_EQ(core.bHFlip, 1);
         }},
        {"user: flags written as 1 or 0, the default device never",
         [] {
             RoomUserInfoObj record;
             record.bEnableChat = 7;
             record.bEnableOnlineInvitation = 0;
             record.bEnableWaterMark = 255;
             record.bWBMarkState = 2;
             RoomUserInfo core;
             core.bEnableOnlineInvitation = 1;
             core.nDefVideoDevID = 4;
             ASSERT_TRUE(ConvertObjToRoomUserInfo(&record, core));
             EXPECT_EQ(core.bEnableChat, 1);
             EXPECT_EQ(core.bEnableOnlineInvitation, 0);
             EXPECT_EQ(core.bEnableWaterMark, 1);
             EXPECT_EQ(core.bWBMarkState, 2);
             EXPECT_EQ(core.nDefVideoDevID, 4);
         }},
        {"call user: status zero-extended, online never touched",
         [] {
             CallUserInfo core("123");
             core.callStatus = static_cast<CallUserInfo::CallUserStatus>(0xFFFFFFFFu);
             CallUserInfoObj record;
             record.bOnline = false;
             EXPECT_TRUE(ConvertCallUserInfoToObj(core, &record));
             EXPECT_EQ(record.callStatus, 0xFFFFFFFFLL);
             EXPECT_FALSE(record.bOnline);
             EXPECT_TRUE(record.bVirtualUser);
             EXPECT_TRUE(record.bOp);
             EXPECT_TRUE(record.bSex);
             EXPECT_EQ(record.strPhoneNumber, "123");
             EXPECT_TRUE(ConvertCallUserInfoToObj(core, nullptr));
         }},
        {"chat message: relayed users into the record's objects",
         [] {
             ChatMsgInfo core;
             core.msg_number = -1;
             core.msg = "hi";
             core.color = 0xFF0000;
             core.need_check = 2;
             core.src_real_user = {3, 44, "Ann"};
             ChatMsgInfoObj record;
             auto src = record.src_real_user;
             EXPECT_TRUE(ConvertChatMsgInfoToObj(core, &record));
             EXPECT_EQ(record.msg_number, -1);
             EXPECT_EQ(record.color, 0xFF0000);
             EXPECT_TRUE(record.need_check);
             EXPECT_EQ(record.src_real_user, src);
             EXPECT_EQ(src->display_name, "Ann");
             EXPECT_EQ(src->user_id, 44);
             EXPECT_TRUE(ConvertChatMsgInfoToObj(core, nullptr));
         }},
        {"chat message: the sender, receiver and relayed users are unsigned ids, never negative",
         [] {
             ChatMsgInfo core;
             core.src_user_id = static_cast<int32_t>(0x80000001u);
             core.dst_user_id = static_cast<int32_t>(0xFFFFFFFFu);
             core.src_real_user = {static_cast<int32_t>(0x80000007u), static_cast<int32_t>(0x90000000u), "Ann"};
             core.dst_real_user = {7, static_cast<int32_t>(0xFFFFFFFEu), "Bob"};
             ChatMsgInfoObj record;
             EXPECT_TRUE(ConvertChatMsgInfoToObj(core, &record));
             EXPECT_EQ(std::make_tuple(record.src_user_id, record.dst_user_id),
                       std::make_tuple(int64_t{0x80000001}, int64_t{0xFFFFFFFF}));
             EXPECT_EQ(std::make_tuple(record.src_real_user->user_type, record.src_real_user->user_id),
                       std::make_tuple(int64_t{0x80000007}, int64_t{0x90000000}));
             EXPECT_EQ(std::make_tuple(record.dst_real_user->user_type, record.dst_real_user->user_id),
                       std::make_tuple(int64_t{7}, int64_t{0xFFFFFFFE}));
         }},
        {"presence: terminals appended, status and hash whole",
         [] {
             onlinemanager::UserOnlineInfo core;
             core.userId = 0xFFFFFFFFu;
             core.status = 0x80000000u;
             core.terminalHash = 0x8000000000000001ull;
             core.terminalInfos = {{"pc", 3, 1, "1"}, {"", 0, 0, ""}};
             UserOnlineInfoObj record;
             record.terminalInfos.push_back(std::make_shared<UserTerminalInfoObj>());
             ASSERT_TRUE(ConvertUserOnlineInfoToObj(core, &record));
             EXPECT_EQ(record.userId, -1);
             EXPECT_EQ(record.status, 0x80000000ull);
             EXPECT_EQ(record.terminalHash, 0x8000000000000001ull);
             ASSERT_EQ(record.terminalInfos.size(), 3u);
             EXPECT_EQ(record.terminalInfos[1]->mutexTerminal, "pc");
             EXPECT_EQ(record.terminalInfos[1]->terminalType, 3);
             EXPECT_EQ(record.terminalInfos[1]->customInfo, "1");
         }},
        {"platform login input",
         [] {
             PaasLoginParamObj record;
             record.userId = 0xFFFFFFFFu;
             record.companyId = 2;
             record.bRegisterUser = true;
             record.terminalType = 13;
             record.appId = "app";
             record.token = "tok";
             record.mutexTerminal = "pc";
             record.deviceId = "dev";
             record.serverAddrLink = "https://a";
             onlinemanager::LoginParam core;
             ASSERT_TRUE(ConvertObjToPaasLoginParam(&record, core));
             EXPECT_EQ(core.userId, 0xFFFFFFFFu);
             EXPECT_EQ(core.companyId, 2u);
             EXPECT_TRUE(core.bRegisterUser);
             EXPECT_EQ(core.terminalType, 13);
             EXPECT_EQ(core.appId + core.token + core.mutexTerminal + core.deviceId + core.serverAddrLink,
                       "apptokpcdevhttps://a");
         }},
        {"camera parameters and a private-talk change",
         [] {
             CameraParamObj record;
             record.nDevIndex = 1;
             record.nCameraType = 2;
             record.nControlPort = 3;
             record.nBaudRate = 9600;
             record.nAddrCode = 5;
             CameraParam core;
             ASSERT_TRUE(ConvertObjToCameraParam(&record, core));
             EXPECT_EQ(std::make_tuple(core.nDevIndex, core.nCameraType, core.nControlPort, core.nBaudRate, core.nAddrCode),
                       std::make_tuple(1, 2, 3, 9600, 5));
             PrivatetalkInfoObj talk;
             ASSERT_TRUE(ConvertPrivateTalkToObj(0xFFFFFFFFu, 2, 3, 4, &talk));
             EXPECT_EQ(std::make_tuple(talk.dwOptUserID, talk.dwStateUserID, talk.dwDstUserID, talk.bPrivateTalkState),
                       std::make_tuple(0xFFFFFFFFull, 2ull, 3ull, uint8_t(4)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

std::string Repeat(const char* piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Texts into the fixed fields of the core: each keeps its terminator and is cut at a character
// boundary.
TEST(RecordConverterTest, FixedCoreFieldsKeepTheirTerminatorAndWholeCharacters) {
    struct Case {
        const char* name;
        std::string text;
        size_t hostBytes, userBytes;       // proxy host (32-byte field), user name and password (64)
        size_t extChars, nameChars, urlChars;  // file extension (16), file name (1040), address (512)
        size_t linkBytes;                  // address link (512 bytes)
        size_t conditionBytes;             // condition buffer (1024)
    };
    const Case cases[] = {
        {"empty", "", 0, 0, 0, 0, 0, 0, 0},
        {"ascii that fits", "abc", 3, 3, 3, 3, 3, 3, 3},
        {"255 two-byte characters", Repeat("\xC3\xA9", 255), 30, 62, 15, 255, 255, 510, 510},
        {"300 two-byte characters", Repeat("\xC3\xA9", 300), 30, 62, 15, 260, 256, 510, 600},
        {"exactly the fields' sizes in ascii", Repeat("a", 1024), 31, 63, 15, 260, 256, 511, 1023},
        {"three-byte characters", Repeat("\xE2\x82\xAC", 400), 30, 63, 15, 260, 256, 510, 1023},
        {"four-byte characters", Repeat("\xF0\x9F\x98\x80", 300), 28, 60, 15, 260, 256, 508, 1020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkParamObj network;
        network.Proxy->szHost = network.Proxy->szUser = network.Proxy->szPassword = c.text;
        NetworkParam core;
        std::memset(core.Proxy.szHost, 'x', sizeof core.Proxy.szHost);
        std::memset(core.Proxy.szUser, 'x', sizeof core.Proxy.szUser);
        std::memset(core.Proxy.szPassword, 'x', sizeof core.Proxy.szPassword);
        ASSERT_TRUE(ConvertObjToNetworkParam(&network, core));
        EXPECT_EQ(std::string(core.Proxy.szHost), c.text.substr(0, c.hostBytes));
        EXPECT_EQ(std::string(core.Proxy.szUser), c.text.substr(0, c.userBytes));
        EXPECT_EQ(std::string(core.Proxy.szPassword), c.text.substr(0, c.userBytes));

        std::wstring wide;
        ASSERT_TRUE(ConvertUtf8ToWString(c.text, &wide));
        FileListItemObj item;
        item.strFileExName = item.strFileName = item.strFileDisplayName = item.strFileUrl = c.text;
        item.strFileServerAddrLink = c.text;
        auto core_item = std::make_unique<WFILELISTITEM>();
        std::wmemset(core_item->strFileExName, L'x', 16);
        std::wmemset(core_item->strFileName, L'x', 1040);
        std::memset(core_item->strFileServerAddrLink, 'x', 512);
        ASSERT_TRUE(ConvertObjToFileListItem(&item, *core_item));
        EXPECT_EQ(std::wstring(core_item->strFileExName), wide.substr(0, c.extChars));
        EXPECT_EQ(std::wstring(core_item->strFileName), wide.substr(0, c.nameChars));
        EXPECT_EQ(std::wstring(core_item->strFileDisplayName), wide.substr(0, c.nameChars));
        EXPECT_EQ(std::wstring(core_item->strFileUrl), wide.substr(0, c.urlChars));
        EXPECT_EQ(std::string(core_item->strFileServerAddrLink), c.text.substr(0, c.linkBytes));

        FileListItemObj back;
        back.strFileName = "kept";
        ASSERT_TRUE(ConvertFileListItemToObj(*core_item, &back));
        std::string name;
        ConvertWStringToUtf8(wide.substr(0, c.nameChars), &name);
        EXPECT_EQ(back.strFileName, c.text.empty() ? "kept" : name);

        FeatureConfigCondition condition;
        condition.property = c.text;
        Condition buffers{};
        ASSERT_TRUE(ConvertObjToCondition(&condition, buffers));
        EXPECT_EQ(std::string(buffers.property), c.text.substr(0, c.conditionBytes));
        EXPECT_EQ(std::string(buffers.value), "");  // absent
        delete[] buffers.property;
        delete[] buffers.value;
    }
}

TEST(RecordConverterTest, HostileTextsFromTheCoreLeaveTheRecordText) {
    auto item = std::make_unique<WFILELISTITEM>();
    item->strFileName[0] = static_cast<wchar_t>(0xD800);  // no UTF-8 form
    item->strFileExName[0] = L'a';
    for (wchar_t& c : item->strFileExName)
        c = L'b';  // no terminator in the whole field
    std::memset(item->strFileServerAddrLink, 0xFF, sizeof item->strFileServerAddrLink);  // not UTF-8, no terminator
    item->guidFile = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    FileListItemObj record;
    record.strFileName = "name";
    record.strFileServerAddrLink = "link";
    record.guidFile = "x";
    ASSERT_TRUE(ConvertFileListItemToObj(*item, &record));
    EXPECT_EQ(record.strFileName, "name");
    EXPECT_EQ(record.strFileExName, std::string(16, 'b'));
    EXPECT_EQ(record.strFileServerAddrLink, "link");
    EXPECT_EQ(record.guidFile, "x00000001,0002,0003,04,05,06,07,08,09,0a,0b");  // appended

    // A record text that is not UTF-8 reaches a wide field only up to where it stops being so.
    FileListItemObj bad;
    bad.strFileName = "ab\xFF" "cd";
    auto out = std::make_unique<WFILELISTITEM>();
    ASSERT_TRUE(ConvertObjToFileListItem(&bad, *out));
    EXPECT_EQ(std::wstring(out->strFileName).find(L'c'), std::wstring::npos);

    NetworkParam core;
    std::memset(core.Proxy.szUser, 'u', sizeof core.Proxy.szUser);  // no terminator
    NetworkParamObj network;
    ASSERT_TRUE(ConvertNetworkParamToObj(core, &network));
    EXPECT_EQ(network.Proxy->szUser, std::string(64, 'u'));
}

TEST(RecordConverterTest, NullRecordsWriteNothing) {
    // Each converter to the core, from a null record, must leave a patterned target as it was
    // and answer false.
    struct Case {
        const char* name;
        std::function<std::pair<bool, bool>()> run;  // answer, target unchanged
    };
    auto toCore = [](auto convert, auto target) {
        return [convert, target]() mutable {
            Fill(target, 5, true);
            auto before = Dump(target);
            bool answer = convert(nullptr, target);
            return std::make_pair(answer, Dump(target) == before);
        };
    };
    const Case cases[] = {
        {"room", toCore([](const RoomInfoObj* r, RoomInfo& c) { return ConvertObjToRoomInfo(r, c); }, RoomInfo{})},
        {"user", toCore([](const RoomUserInfoObj* r, RoomUserInfo& c) { return ConvertObjToRoomUserInfo(r, c); }, RoomUserInfo{})},
        {"audio channel", toCore([](const AudioChannelObj* r, AudioChannel& c) { return ConvertObjToAudioChannel(r, c); }, AudioChannel{})},
        {"video channel", toCore([](const VideoChannelObj* r, VideoChannel& c) { return ConvertObjToVideoChannel(r, c); }, VideoChannel{})},
        {"layout", toCore([](const RoomWndStateObj* r, MeetingWndState& c) { return ConvertObjToWndState(r, c); }, MeetingWndState{})},
        {"video", toCore([](const VideoParamObj* r, VideoParam& c) { return ConvertObjToVideoParam(r, c); }, VideoParam{})},
        {"audio", toCore([](const AudioParamObj* r, AudioParam& c) { return ConvertObjToAudioParam(r, c); }, AudioParam{})},
        {"rights", toCore([](const OperateRightsDataObj* r, OperateRightsData& c) { return ConvertObjToOperateRightsData(r, c); }, OperateRightsData{})},
        {"caption", toCore([](const CaptionParamObj* r, CaptionParam& c) { return ConvertObjToCaptionParam(r, c); }, CaptionParam{})},
        {"room configuration", toCore([](const RoomConfigObj* r, RoomConfig& c) { return ConvertObjToRoomConfig(r, c); }, RoomConfig{})},
        {"client configuration", toCore([](const ClientConfigObj* r, ClientConfig& c) { return ConvertObjToClientConfig(r, c); }, ClientConfig{})},
        {"network", toCore([](const NetworkParamObj* r, NetworkParam& c) { return ConvertObjToNetworkParam(r, c); }, NetworkParam{})},
        {"login", toCore([](const LoginParamObj* r, LoginParam& c) { return ConvertObjToLoginParam(r, c); }, LoginParam{})},
        {"invitation", toCore([](const InviteDataObj* r, onlinemanager::InviteData& c) { return ConvertObjToInviteData(r, c); }, onlinemanager::InviteData{})},
        {"user's channels", toCore([](const VideoChannelMgrAdaptor* r, CVideoChannelManager& c) { return ConvertObjToVideoChannelManager(r, c); }, CVideoChannelManager{})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [answer, unchanged] = c.run();
        EXPECT_FALSE(answer);
        EXPECT_TRUE(unchanged);
    }

    // A null record inside a record is skipped, the rest still converted.
    RoomUserInfoObj user;
    user.audioChannel = nullptr;
    user.vclMgr = nullptr;
    user.strNickName = "n";
    RoomUserInfo core;
    core.audioChannel.strName = "kept";
    ASSERT_TRUE(ConvertObjToRoomUserInfo(&user, core));
    EXPECT_EQ(core.strNickName, "n");
    EXPECT_EQ(core.audioChannel.strName, "kept");
    ASSERT_TRUE(ConvertRoomUserInfoToObj(core, &user));  // and made again on the way in
    ASSERT_NE(user.audioChannel, nullptr);
    ASSERT_NE(user.vclMgr, nullptr);
    EXPECT_NE(user.vclMgr->videoChannelManager(), nullptr);

    RoomWndStateObj layout;
    layout.tabArea = nullptr;
    MeetingWndState state;
    state.tabArea.style = 7;
    ASSERT_TRUE(ConvertObjToWndState(&layout, state));
    EXPECT_EQ(state.tabArea.style, 7);
    ASSERT_TRUE(ConvertWndStateToObj(state, &layout));
    ASSERT_NE(layout.tabArea, nullptr);
    EXPECT_EQ(layout.tabArea->style, 7);

    NetworkParamObj network;
    network.Proxy = nullptr;
    NetworkParam net;
    std::strcpy(net.Proxy.szUser, "kept");
    ASSERT_TRUE(ConvertObjToNetworkParam(&network, net));
    EXPECT_EQ(net.Proxy.nType, 0u);
    EXPECT_EQ(net.Proxy.nPort, 0);
    EXPECT_STREQ(net.Proxy.szUser, "kept");

    // To-record converters answer false for a null record; the always-true ones true.
    EXPECT_FALSE(ConvertRoomInfoToObj(RoomInfo{}, nullptr));
    EXPECT_FALSE(ConvertRoomUserInfoToObj(RoomUserInfo{}, nullptr));
    EXPECT_FALSE(ConvertFileListItemToObj(WFILELISTITEM{}, nullptr));
    EXPECT_FALSE(ConvertUserOnlineInfoToObj(onlinemanager::UserOnlineInfo{}, nullptr));
    EXPECT_FALSE(ConvertRoomInfoListToArray({}, nullptr));
    EXPECT_TRUE(ConvertChatProxyUserToObj(ChatProxyUser{}, nullptr));
    Condition buffers{};
    EXPECT_TRUE(ConvertObjToCondition(nullptr, buffers));
    EXPECT_STREQ(buffers.property, "");
    EXPECT_STREQ(buffers.value, "");
    delete[] buffers.property;
    delete[] buffers.value;
}

TEST(RecordConverterTest, InMeetingFollowsTheTerminalsStatusTexts) {
    struct Case {
        const char* name;
        uint64_t status;
        std::vector<std::string> texts;
        bool inMeeting;
    };
    const Case cases[] = {
        {"offline with a terminal in a meeting", 0, {"1"}, false},
        {"the third terminal is in a meeting", 1, {"", "2", "3"}, true},
        {"no terminal is", 1, {"", "2"}, false},
        {"no terminals", 1, {}, false},
        {"any non-zero status", 0x80000000ull, {"1"}, true},
        {"texts that are no number", 1, {"-1", "x1", "99999999999999999999"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserOnlineInfoObj user;
        user.status = c.status;
        user.terminalInfos.push_back(nullptr);
        for (const std::string& text : c.texts) {
            auto terminal = std::make_shared<UserTerminalInfoObj>();
            terminal->customInfo = text;
            user.terminalInfos.push_back(terminal);
        }
        EXPECT_EQ(user.isInMeeting(), c.inMeeting);
    }
}

}  // namespace
