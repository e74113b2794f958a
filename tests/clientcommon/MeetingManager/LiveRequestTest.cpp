// Live streaming replies: the records read from "data", members of the wrong kind or range
// passed over one by one, and replies without "data".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientcommon/MeetingManager/MeetingMgrRespondProcess.h"
#include "tests/clientcommon/MeetingManager/RequestTestUtil.h"

using namespace meetingmanager;
using reqtest::Ok;

namespace {

CMeetingMgrRespondProcess* Rp() { return CMeetingMgrRespondProcess::GetInstance(); }

template <class T>
T Read(const std::string& reply) {
    T record;
    RespondErrorInfo err;
    EXPECT_TRUE(Rp()->OnRecord(reply, &record, &err));
    return record;
}

TEST(LiveRoom, ReadsEveryMember) {
    LiveRoomInfo r = Read<LiveRoomInfo>(Ok(R"("data":{"liveRoom":{"id":7,"liveName":"Town hall","status":2,
        "verifyMode":1,"companyId":99,"liveUri":"rtmp://x/y?a=1&b=2","anchorName":"Ann","liveInfo":"info",
        "startTime":1700000000000,"endTime":18446744073709551615,"confRoomId":501,"confRoomName":"R",
        "depId":3,"depName":"D","pushStreamType":"CLIENT"}})"));
    EXPECT_EQ(r.rep.resCode, 1);
    EXPECT_EQ(r.id, 7);
    EXPECT_EQ(r.liveName, "Town hall");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.verifyMode, 1);
    EXPECT_EQ(r.companyId, 99);
    EXPECT_EQ(r.liveUri, "rtmp://x/y?a=1&b=2");
    EXPECT_EQ(r.anchorName, "Ann");
    EXPECT_EQ(r.liveInfo, "info");
    EXPECT_EQ(r.startTime, 1700000000000ull);
    EXPECT_EQ(r.endTime, 18446744073709551615ull);
    EXPECT_EQ(r.confRoomId, 501);
    EXPECT_EQ(r.confRoomName, "R");
    EXPECT_EQ(r.depId, 3);
    EXPECT_EQ(r.depName, "D");
    EXPECT_EQ(r.isClientPush, 1u);
}

TEST(LiveRoom, WrongKindsAndShapes) {
    // A negative time, a fraction, a text number: those members are skipped, the rest read.
    LiveRoomInfo r = Read<LiveRoomInfo>(Ok(R"("data":{"liveRoom":{"id":"7","liveName":5,"status":2.5,
        "startTime":-5,"endTime":1.0,"confRoomId":2147483648,"depId":-3,"depName":"D","pushStreamType":"client"}})"));
    EXPECT_EQ(r.rep.resCode, 1);
    EXPECT_EQ(r.id, 0);
    EXPECT_EQ(r.liveName, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.startTime, 0u);
    EXPECT_EQ(r.endTime, 0u);
    EXPECT_EQ(r.confRoomId, 0);
    EXPECT_EQ(r.depId, -3);
    EXPECT_EQ(r.depName, "D");
    EXPECT_EQ(r.isClientPush, 0u);

    struct Case {
        const char* what;
        std::string reply;
        int32_t resCode;
    };
    const std::vector<Case> cases = {
        {"no data", Ok(R"("result":{"liveRoom":{"id":1}})"), -1},
        {"data null", Ok(R"("data":null)"), 1},
        {"data array", Ok(R"("data":[{"liveRoom":{"id":1}}])"), 1},
        {"no liveRoom", Ok(R"("data":{"id":1})"), 1},
        {"liveRoom text", Ok(R"("data":{"liveRoom":"x"})"), 1},
        {"no push type", Ok(R"("data":{"liveRoom":{"id":0}})"), 1},
        {"failure", R"({"resCode":40,"resMessage":"gone","data":{"liveRoom":{"id":1}}})", 40},
        {"message missing", R"({"resCode":1,"data":{"liveRoom":{"id":1}}})", -1},
    };
    for (const auto& c : cases) {
        LiveRoomInfo info = Read<LiveRoomInfo>(c.reply);
        EXPECT_EQ(info.rep.resCode, c.resCode) << c.what;
        EXPECT_EQ(info.id, 0) << c.what;
        EXPECT_EQ(info.isClientPush, 0u) << c.what;
    }
}

TEST(LiveStatusReader, ExistsOnlyForAnObject) {
    struct Case {
        const char* what;
        std::string reply;
        int32_t resCode;
        uint32_t exists, clientPush;
        int32_t liveRoomId;
        uint64_t activeTime;
    };
    const std::vector<Case> cases = {
        {"full", Ok(R"("data":{"liveRoomId":4,"confRoomId":5,"liveNo":"L9","pushStatus":1,"activeTime":123,
                               "pushStreamType":"CLIENT"})"),
         1, 1, 1, 4, 123},
        {"empty object", Ok(R"("data":{})"), 1, 1, 0, 0, 0},
        {"lower-case push type", Ok(R"("data":{"pushStreamType":"client","activeTime":-1})"), 1, 1, 0, 0, 0},
        {"null data", Ok(R"("data":null)"), 1, 0, 0, 0, 0},
        {"text data", Ok(R"("data":"live")"), 1, 0, 0, 0, 0},
        {"no data", Ok(""), -1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        LiveStatus s = Read<LiveStatus>(c.reply);
        EXPECT_EQ(s.rep.resCode, c.resCode) << c.what;
        EXPECT_EQ(s.liveExists, c.exists) << c.what;
        EXPECT_EQ(s.isClientPush, c.clientPush) << c.what;
        EXPECT_EQ(s.liveRoomId, c.liveRoomId) << c.what;
        EXPECT_EQ(s.activeTime, c.activeTime) << c.what;
    }
    LiveStatus s = Read<LiveStatus>(cases[0].reply);
    EXPECT_EQ(s.confRoomId, 5);
    EXPECT_EQ(s.liveNo, "L9");
    EXPECT_EQ(s.pushStatus, 1);
}

TEST(LiveConfigReader, NumbersAndLayouts) {
    LiveConfig c = Read<LiveConfig>(Ok(R"("data":{"videoCount":4,"videoQuality":2,"videoWidth":1280,
        "videoHeight":720,"videoKbps":800.0,"layoutConfig":{
        "videoLayoutConfig":{"direction":1,"layout":2,"position":3},
        "videoAndShareLayoutConfig":{"direction":4,"layout":5,"position":"6"}}})"));
    EXPECT_EQ(c.rep.resCode, 1);
    EXPECT_EQ(c.videoCount, 4);
    EXPECT_EQ(c.videoQuality, 2);
    EXPECT_EQ(c.videoWidth, 1280);
    EXPECT_EQ(c.videoHeight, 720);
    EXPECT_FLOAT_EQ(c.videoKbps, 800.0f);
    EXPECT_EQ(c.videoLayoutConfig.direction, 1);
    EXPECT_EQ(c.videoLayoutConfig.layout, 2);
    EXPECT_EQ(c.videoLayoutConfig.position, 3);
    EXPECT_EQ(c.videoAndShareLayoutConfig.direction, 4);
    EXPECT_EQ(c.videoAndShareLayoutConfig.layout, 5);
    EXPECT_EQ(c.videoAndShareLayoutConfig.position, 0);

    struct Kbps {
        const char* text;
        float value;
    };
    for (const Kbps& k : std::vector<Kbps>{{"800", 0}, {"1.5e3", 1500}, {"-2.5", -2.5f}, {"1e39", 0}, {"\"800\"", 0}}) {
        LiveConfig cfg = Read<LiveConfig>(Ok(std::string(R"("data":{"videoKbps":)") + k.text + "}"));
        EXPECT_FLOAT_EQ(cfg.videoKbps, k.value) << k.text;
    }

    LiveConfig onlyVideo = Read<LiveConfig>(
        Ok(R"("data":{"layoutConfig":{"videoLayoutConfig":{"direction":1,"layout":1,"position":1}}})"));
    EXPECT_EQ(onlyVideo.videoLayoutConfig.layout, 1);
    EXPECT_EQ(onlyVideo.videoAndShareLayoutConfig.layout, 0);
    LiveConfig onlyBoth = Read<LiveConfig>(
        Ok(R"("data":{"layoutConfig":{"videoAndShareLayoutConfig":{"direction":1,"layout":1,"position":1},
                                      "videoLayoutConfig":[]}})"));
    EXPECT_EQ(onlyBoth.videoLayoutConfig.layout, 0);
    EXPECT_EQ(onlyBoth.videoAndShareLayoutConfig.layout, 1);

    EXPECT_EQ(Read<LiveConfig>(Ok("")).rep.resCode, -1);
    LiveConfig nullData = Read<LiveConfig>(Ok(R"("data":null)"));
    EXPECT_EQ(nullData.rep.resCode, 1);
    EXPECT_EQ(nullData.videoCount, 0);
}

TEST(LivePushUrlReader, OnlyATextCounts) {
    struct Case {
        const char* what;
        std::string reply;
        int32_t resCode;
        std::string url;
    };
    const std::vector<Case> cases = {
        {"text", Ok(R"("data":"rtmp://push/a?k=v&x=y")"), 1, "rtmp://push/a?k=v&x=y"},
        {"number", Ok(R"("data":5)"), 1, ""},
        {"null", Ok(R"("data":null)"), 1, ""},
        {"missing", Ok(""), 1, ""},
        {"nul inside", Ok(R"("data":"rtmp://a\u0000evil")"), 1, "rtmp://a"},
        {"not json", "rtmp://a", -1, ""},
    };
    for (const auto& c : cases) {
        LivePushUrl u = Read<LivePushUrl>(c.reply);
        EXPECT_EQ(u.rep.resCode, c.resCode) << c.what;
        EXPECT_EQ(u.pushUrl, c.url) << c.what;
    }
}

TEST(LiveProduct, Figures) {
    LiveProductInfo p = Read<LiveProductInfo>(Ok(R"("data":{"masterStatus":1,"dataFlow":5000000000,
        "roomCount":3,"clientRoomCount":"2","duration":-7})"));
    EXPECT_EQ(p.rep.resCode, 1);
    EXPECT_EQ(p.masterStatus, 1);
    EXPECT_EQ(p.dataFlow, 5000000000ull);
    EXPECT_EQ(p.roomCount, 3);
    EXPECT_EQ(p.clientRoomCount, 0);
    EXPECT_EQ(p.duration, 0u);
    EXPECT_EQ(Read<LiveProductInfo>(Ok(R"("result":{})")).rep.resCode, -1);
    EXPECT_EQ(Read<LiveProductInfo>(Ok(R"("data":[])")).rep.resCode, 1);
}

}  // namespace
