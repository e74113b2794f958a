// The record converters over whole structures: what each carries both ways and what it leaves,
// the asymmetries callers rely on, the fixed core fields, and null records.

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <map>
#include <set>
#include <string>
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
                                                       {"edition", "wEntranceSrvAppID", "bCameraVerticalMode",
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

}  // namespace
