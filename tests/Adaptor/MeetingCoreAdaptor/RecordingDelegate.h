// One delegate for every adaptor of the conference core: each message it gets is recorded as
// "name args" (numbers in decimal, texts as they came, a list as [a|b], rooms as id:name), and
// each query answers `answer`. `after` runs once after a message was recorded, with its text
// (a test releases things from there).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ClientUpdateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/EntranceConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/LoginExStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/LoginStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/NoneStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/SelectRoomStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/StartUpRoomStateAdaptor.h"
#include "Classes/records/RoomRecords.h"

namespace adaptortest {

// What a recording delegate heard.
class Record {
public:
    bool Has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
    // The calls that start with a prefix.
    std::vector<std::string> Only(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    static std::string List(const std::vector<std::string>& texts) {
        std::string out = "[";
        for (size_t i = 0; i < texts.size(); ++i) out += (i ? "|" : "") + texts[i];
        return out + "]";
    }

    std::vector<std::string> calls;
    bool answer = false;
    std::function<void(const std::string&)> after;

protected:
    void Add(const std::string& call) {
        calls.push_back(call);
        if (after) {
            auto run = std::move(after);
            after = nullptr;
            run(call);
        }
    }
};

// The delegate of the state adaptors and of the entrance request.
class RecordingDelegate : public Record,
                          public NoneStateDelegate,
                          public LoginStateDelegate,
                          public LoginExStateDelegate,
                          public SelectRoomStateDelegate,
                          public StartupRoomStateDelegate,
                          public EntranceConfigDelegate {
public:
    using Rooms = std::vector<std::shared_ptr<RoomInfoObj>>;

    void enterIntoLoginView() override { Add("enterIntoLoginView"); }
    void OnActionResult(int64_t r) override { Add("OnActionResult " + std::to_string(r)); }
    void OnSessionClosed() override { Add("OnSessionClosed"); }
    void OnSessionCreateFailed() override { Add("OnSessionCreateFailed"); }
    bool OnNotNeedUpdate() override {
        Add("OnNotNeedUpdate");
        return answer;
    }
    bool OnNeedUpdate(bool force, const std::string& version, const std::vector<std::string>& urls) override {
        Add("OnNeedUpdate " + std::to_string(force) + " " + version + " " + List(urls));
        return answer;
    }
    void OnLoadRoomList(const Rooms& rooms) override { Add("OnLoadRoomList " + RoomText(rooms)); }
    void OnLoadRoomFailed(int64_t r) override { Add("OnLoadRoomFailed " + std::to_string(r)); }
    void LoadRoomList(const Rooms& rooms) override { Add("LoadRoomList " + RoomText(rooms)); }
    void ResetRoomList() override { Add("ResetRoomList"); }
    void OnUserCancel() override { Add("OnUserCancel"); }
    void OnState(int64_t s) override { Add("OnState " + std::to_string(s)); }
    bool InputRoomPassword() override {
        Add("InputRoomPassword");
        return answer;
    }
    void OnEntranceConfigRep(const std::string& type, const std::string& version, const std::string& addr) override {
        Add("OnEntranceConfigRep [" + type + "] [" + version + "] [" + addr + "]");
    }
    void OnEntranceConfigFailed(int64_t r) override { Add("OnEntranceConfigFailed " + std::to_string(r)); }

    static std::string RoomText(const Rooms& rooms) {
        std::string out = "[";
        for (size_t i = 0; i < rooms.size(); ++i)
            out += (i ? "|" : "") + (rooms[i] ? std::to_string(rooms[i]->dwRoomID) + ":" + rooms[i]->strRoomName : "null");
        return out + "]";
    }
};

// The delegate of the update check.
class UpdateRecorder : public Record, public ClientUpdateDelegate {
public:
    void OnNotNeedUpdate() override { Add("OnNotNeedUpdate"); }
    void OnNeedUpdate(bool force, const std::string& version, const std::vector<std::string>& urls) override {
        Add("OnNeedUpdate " + std::to_string(force) + " " + version + " " + List(urls));
    }
    void OnCheckUpdateFail(int64_t r) override { Add("OnCheckUpdateFail " + std::to_string(r)); }
};

}  // namespace adaptortest
