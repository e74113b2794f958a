// Feeds arbitrary bytes to the web client as one HTTP reply. The first byte picks the record
// the body is read into; the rest is the reply: header lines up to the first empty line (each
// handed to the HTTP component's header callback as libcurl would, then read for the status),
// and the body, read by the envelope check and by the chosen record's reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "clientcommon/MeetingManager/MeetingMgrRespondProcess.h"
#include "clientcommon/MeetingManager/RequestTask.h"
#include "clientcommon/WebRequest/RequestOperate.h"

using namespace meetingmanager;

namespace {

template <class T>
void Read(const std::string& body) {
    T record{};
    ZBMMJsonToParam::Format(body, &record);
}

void ReadUsers(const std::string& body, ContactUserType type) {
    OnlineUserList list;
    ZBMMJsonToParam::Format(body, &list, type);
}

using Reader = void (*)(const std::string&);

const Reader kReaders[] = {
    &Read<RespondTokenInfo>,
    &Read<LiveRoomInfo>,
    &Read<LiveStatus>,
    &Read<LiveConfig>,
    &Read<LivePushUrl>,
    &Read<LiveProductInfo>,
    [](const std::string& b) { ReadUsers(b, ContactUserCollection); },
    [](const std::string& b) { ReadUsers(b, ContactUserDepartment); },
    &Read<GroupList>,
    &Read<DemoRoomInfo>,
    &Read<ProductInfo>,
    &Read<UserLevel>,
    &Read<UserFunction>,
    &Read<RemindMessage>,
    &Read<UserInfo>,
    &Read<BindInfo>,
    &Read<PaasAuthInfo>,
    &Read<PageRecordFileList>,
    &Read<DeptList>,
    &Read<PageUserList>,
    &Read<ScheduleList>,
    &Read<RoomList>,
    &Read<RoomDetailInfo>,
    &Read<RoomSampleInfo>,
    &Read<JoinMeetingInfo>,
    &Read<InstantRoomDetailInfo>,
    &Read<InstantRoomList>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Reader reader = kReaders[data[0] % (sizeof(kReaders) / sizeof(kReaders[0]))];
    const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);

    const size_t blank = reply.find("\r\n\r\n");
    const size_t headEnd = blank == std::string::npos ? 0 : blank + 4;
    webrequest::RequestCopy request;
    webrequest::CRequestOperateImp operation(1, &request);
    for (size_t at = 0; at < headEnd;) {
        const size_t eol = reply.find('\n', at);
        const size_t next = eol == std::string::npos || eol + 1 > headEnd ? headEnd : eol + 1;
        std::string line = reply.substr(at, next - at);  // its own copy, as libcurl hands each line
        if (webrequest::CRequestOperateImp::OnHeaderLine(line.data(), 1, line.size(), &operation) != line.size())
            break;
        at = next;
    }
    (void)StatusOfHeader(operation.ReplyHeader());

    const std::string body = reply.substr(headEnd);
    RespondInfo rep;
    RespondErrorInfo error;
    CMeetingMgrRespondProcess::GetInstance()->OnRespondInfo(body, &rep, &error);
    ZBMMJsonToParam::Format(body, &error);
    reader(body);
    return 0;
}
