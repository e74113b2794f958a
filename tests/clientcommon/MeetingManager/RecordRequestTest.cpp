// Recording pages, sharing and product-log reports: builders and the page reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientcommon/MeetingManager/MeetingMgrRespondProcess.h"
#include "tests/clientcommon/MeetingManager/RequestTestUtil.h"

using namespace meetingmanager;
using reqtest::Ok;

namespace {

CMeetingMgrRespondProcess* Rp() { return CMeetingMgrRespondProcess::GetInstance(); }

TEST(RecordBuilders, JsonBodies) {
    struct Case {
        const char* what;
        RequestParam param;
        std::string json;
    };
    const std::vector<Case> cases = {
        {"page only", RequestParam().BuildForQueryRecordFile(1, -1), R"({"page":1})"},
        {"page and state", RequestParam().BuildForQueryRecordFile(1, 7), R"({"page":1,"recordState":7})"},
        {"state 0", RequestParam().BuildForQueryRecordFile(3, 0), R"({"page":3,"recordState":0})"},
        {"negative state", RequestParam().BuildForQueryRecordFile(3, -2), R"({"page":3,"recordState":-2})"},
        {"largest page", RequestParam().BuildForQueryRecordFile(4294967295u, -1), R"({"page":4294967295})"},
        {"share bare", RequestParam().BuildForShareRecordFile(12, {}, {}), R"({"fromUserId":12})"},
        {"share all", RequestParam().BuildForShareRecordFile(12, {1, 2}, {3}),
         R"({"fromUserId":12,"rescIds":[1,2],"toUserIds":[3]})"},
        {"share receivers only", RequestParam().BuildForShareRecordFile(12, {}, {3}),
         R"({"fromUserId":12,"toUserIds":[3]})"},
        // User ids are unsigned: the largest stays itself.
        {"share large ids", RequestParam().BuildForShareRecordFile(4294967295u, {4294967295u}, {2147483648u}),
         R"({"fromUserId":4294967295,"rescIds":[4294967295],"toUserIds":[2147483648]})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.param.jsonText, c.json) << c.what;
        EXPECT_EQ(c.param.urlSuffix, "") << c.what;
        EXPECT_EQ(c.param.paramId, 0u) << c.what;
    }
}

TEST(RecordBuilders, ProductLogSendsEveryFieldIntact) {
    ProductLogParam empty;
    RequestParam p;
    p.paramId = 5;
    p.BuildForReportProductLog(empty);
    EXPECT_EQ(p.paramId, 0u);
    EXPECT_EQ(p.formText,
              "userName=&productName=&productVersion=&devId=&userId=0&displayName=&roomId=0&downloadUrl=&logName="
              "&logType=0&createTime=");

    ProductLogParam log;
    log.userName = "a&b=c";
    log.productName = "Meet+";
    log.productVersion = "1.2 beta";
    log.devId = "dev%41";
    log.userId = 4294967295u;
    log.displayName = "Tom & Jerry = friends";
    log.roomId = 3000000000u;
    log.downloadUrl = "https://h/f?x=1&y=2#z";
    log.logName = "日志.zip";
    log.logType = 2;
    log.createTime = "2026-12-14 09:00:00";
    p.BuildForReportProductLog(log);
    EXPECT_EQ(p.paramId, 4294967295u);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"userName", log.userName},       {"productName", log.productName}, {"productVersion", log.productVersion},
        {"devId", log.devId},             {"userId", "4294967295"},         {"displayName", log.displayName},
        {"roomId", "3000000000"},         {"downloadUrl", log.downloadUrl}, {"logName", log.logName},
        {"logType", "2"},                 {"createTime", log.createTime}};
    bool ok = false;
    EXPECT_EQ(reqtest::DecodeForm(p.formText, &ok), want) << p.formText;
    EXPECT_TRUE(ok) << p.formText;
}

std::vector<int32_t> Ids(const PageRecordFileList& page) {
    std::vector<int32_t> out;
    for (const auto& f : page.recordFileInfoList) out.push_back(f.rescId);
    return out;
}

TEST(RecordPage, PageShapes) {
    struct Case {
        const char* what;
        std::string reply;
        int32_t resCode;
        int32_t page, size, rows;
        std::vector<int32_t> ids;
    };
    const std::vector<Case> cases = {
        {"page", Ok(R"("result":{"page":2,"pageSize":10,"rowCount":11,"rescList":[{"rescId":5},{"rescId":"6"},
                       7,{"roomId":8},{"rescId":9.5},{"rescId":10}]})"),
         1, 2, 10, 11, {5, 10}},
        {"null list", Ok(R"("result":{"page":1,"pageSize":10,"rowCount":0,"rescList":null})"), 1, 1, 10, 0, {}},
        {"empty list", Ok(R"("result":{"page":1,"pageSize":10,"rowCount":0,"rescList":[]})"), 1, 1, 10, 0, {}},
        {"no list", Ok(R"("result":{"page":1,"pageSize":10,"rowCount":0})"), -1, 0, 0, 0, {}},
        {"page text", Ok(R"("result":{"page":"1","pageSize":10,"rowCount":0,"rescList":[]})"), -1, 0, 0, 0, {}},
        {"size missing", Ok(R"("result":{"page":1,"rowCount":0,"rescList":[]})"), -1, 0, 0, 0, {}},
        {"rows too large", Ok(R"("result":{"page":1,"pageSize":1,"rowCount":4294967296,"rescList":[]})"), -1, 0, 0,
         0, {}},
        {"negative rows", Ok(R"("result":{"page":1,"pageSize":1,"rowCount":-1,"rescList":[]})"), 1, 1, 1, -1, {}},
        {"result array", Ok(R"("result":[])"), -1, 0, 0, 0, {}},
        {"no result", Ok(""), 1, 0, 0, 0, {}},
        {"failure", R"({"resCode":2,"resMessage":"x","result":{"page":1,"pageSize":1,"rowCount":1,"rescList":[]}})",
         2, 0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        PageRecordFileList page;
        RespondErrorInfo err;
        EXPECT_TRUE(Rp()->OnRecord(c.reply, &page, &err)) << c.what;
        EXPECT_EQ(page.rep.resCode, c.resCode) << c.what;
        EXPECT_EQ(page.currentPage, c.page) << c.what;
        EXPECT_EQ(page.pageSize, c.size) << c.what;
        EXPECT_EQ(page.totalRowsAmount, c.rows) << c.what;
        EXPECT_EQ(Ids(page), c.ids) << c.what;
    }
}

TEST(RecordPage, EntryFields) {
    PageRecordFileList page;
    RespondErrorInfo err;
    Rp()->OnRecord(Ok(R"("result":{"page":1,"pageSize":10,"rowCount":2,"rescList":[
        {"rescId":5,"roomId":501,"roomName":"周会","rescTitle":"T","rescPath":"/r/5.mp4","nickname":"N",
         "deptName":"D","startTime":"2026-01-01 10:00:00","endTime":"2026-01-01 11:00:00","recordDuration":"01:00:00",
         "videoType":1,"taskState":2,"vedioDuration":3600,"recordUserType":3,"shareId":4,"fromUserId":77},
        {"rescId":6,"roomName":12,"videoDuration":60,"taskState":"2","shareId":2147483648}]})"),
                   &page, &err);
    ASSERT_EQ(page.recordFileInfoList.size(), 2u);
    const RecordFileInfo& a = page.recordFileInfoList[0];
    EXPECT_EQ(a.roomId, 501);
    EXPECT_EQ(a.roomName, L"周会");
    EXPECT_EQ(a.rescTitle, L"T");
    EXPECT_EQ(a.rescPath, L"/r/5.mp4");
    EXPECT_EQ(a.nickname, L"N");
    EXPECT_EQ(a.deptName, L"D");
    EXPECT_EQ(a.startTime, L"2026-01-01 10:00:00");
    EXPECT_EQ(a.endTime, L"2026-01-01 11:00:00");
    EXPECT_EQ(a.recordDuration, L"01:00:00");
    EXPECT_EQ(a.videoType, 1);
    EXPECT_EQ(a.taskState, 2);
    EXPECT_EQ(a.videoDuration, 3600);
    EXPECT_EQ(a.recordUserType, 3);
    EXPECT_EQ(a.shareId, 4);
    EXPECT_EQ(a.owner, 77);
    // Wrong kinds leave their fields empty; "videoDuration" is not the key read.
    const RecordFileInfo& b = page.recordFileInfoList[1];
    EXPECT_EQ(b.roomName, L"");
    EXPECT_EQ(b.videoDuration, 0);
    EXPECT_EQ(b.taskState, 0);
    EXPECT_EQ(b.shareId, 0);
}

}  // namespace
