#include "tools/meeting-sim/Scenario.h"

#include <limits>

#include "platform/foundation/Error.h"

namespace meetingsim {

namespace {

using zmplatform::Value;

const char* const kBuiltIn = R"({
  "accounts": [
    {"userName": "alice", "password": "alice-pass", "displayName": "Alice A", "userId": 1001,
     "userLevel": "1", "sex": "1", "depName": "Sales", "companyId": 7001},
    {"userName": "bob", "password": "bob-pass", "displayName": "Bob B", "userId": 2002,
     "userLevel": "1", "sex": "0", "depName": "Support"}
  ],
  "rooms": [
    {"roomId": 900, "name": "Room A"},
    {"roomId": 901, "name": "Board Room", "password": "2468"},
    {"roomId": 8473, "name": "Closed Room", "missing": true},
    {"roomId": 8001, "name": "Demo Room"}
  ],
  "schedules": [
    {"scheduleId": 31, "roomId": 900, "subject": "Weekly sync", "startTime": "2026-01-05 09:00:00",
     "endTime": "2026-01-05 10:00:00"}
  ],
  "instantMeetings": [
    {"meetingId": 41, "roomId": 900, "subject": "Quick call", "hostName": "Alice A"}
  ],
  "recordings": []
})";

bool TextMember(const Value& object, const char* name, std::string* out, std::string* error, const std::string& where) {
    const Value* v = object.find(name);
    if (v == nullptr)
        return true;
    if (v->type() != Value::Type::Text) {
        *error = where + "." + name + " is not a text";
        return false;
    }
    *out = v->asText();
    return true;
}

bool IntMember(const Value& object, const char* name, int64_t low, int64_t high, int64_t* out, std::string* error,
               const std::string& where) {
    const Value* v = object.find(name);
    if (v == nullptr)
        return true;
    if ((v->type() != Value::Type::Int && v->type() != Value::Type::UInt) || v->asInt() < low || v->asInt() > high ||
        (v->type() == Value::Type::UInt && v->asUInt() > static_cast<uint64_t>(high))) {
        *error = where + "." + name + " is not a whole number from " + std::to_string(low) + " to " +
                 std::to_string(high);
        return false;
    }
    *out = v->asInt();
    return true;
}

bool ArrayMember(const Value& root, const char* name, Value* out, std::string* error) {
    const Value* v = root.find(name);
    if (v == nullptr)
        return true;
    if (v->type() != Value::Type::Array) {
        *error = std::string(name) + " is not an array";
        return false;
    }
    *out = *v;
    return true;
}

}  // namespace

const Account* Scenario::accountNamed(const std::string& userName) const {
    for (const Account& a : accounts)
        if (a.userName == userName)
            return &a;
    return nullptr;
}

const Room* Scenario::room(uint32_t roomId) const {
    for (const Room& r : rooms)
        if (r.roomId == roomId)
            return &r;
    return nullptr;
}

Scenario Scenario::builtIn() {
    std::string error;
    return *parse(kBuiltIn, &error);
}

std::optional<Scenario> Scenario::parse(const std::string& json, std::string* error) {
    zmplatform::Error jsonError;
    std::optional<Value> root = Value::fromJson(json, &jsonError);
    if (!root) {
        *error = "not JSON: " + jsonError.localizedDescription();
        return std::nullopt;
    }
    if (root->type() != Value::Type::Dict) {
        *error = "not a JSON object";
        return std::nullopt;
    }
    Scenario s;
    Value accounts = Value::Array();
    Value rooms = Value::Array();
    if (!ArrayMember(*root, "accounts", &accounts, error) || !ArrayMember(*root, "rooms", &rooms, error) ||
        !ArrayMember(*root, "schedules", &s.schedules, error) ||
        !ArrayMember(*root, "instantMeetings", &s.instantMeetings, error) ||
        !ArrayMember(*root, "recordings", &s.recordings, error))
        return std::nullopt;
    for (size_t i = 0; i < accounts.size(); ++i) {
        const Value& a = accounts[i];
        const std::string where = "accounts[" + std::to_string(i) + "]";
        if (a.type() != Value::Type::Dict) {
            *error = where + " is not an object";
            return std::nullopt;
        }
        Account account;
        if (!TextMember(a, "userName", &account.userName, error, where) ||
            !TextMember(a, "password", &account.password, error, where) ||
            !TextMember(a, "displayName", &account.displayName, error, where) ||
            !TextMember(a, "userLevel", &account.userLevel, error, where) ||
            !TextMember(a, "sex", &account.sex, error, where) ||
            !TextMember(a, "depName", &account.depName, error, where) ||
            !IntMember(a, "userId", 0, std::numeric_limits<int64_t>::max(), &account.userId, error, where) ||
            !IntMember(a, "companyId", 0, std::numeric_limits<int32_t>::max(), &account.companyId, error, where))
            return std::nullopt;
        if (account.userName.empty()) {
            *error = where + " has no userName";
            return std::nullopt;
        }
        s.accounts.push_back(std::move(account));
    }
    for (size_t i = 0; i < rooms.size(); ++i) {
        const Value& r = rooms[i];
        const std::string where = "rooms[" + std::to_string(i) + "]";
        if (r.type() != Value::Type::Dict) {
            *error = where + " is not an object";
            return std::nullopt;
        }
        Room room;
        int64_t id = 0;
        if (!IntMember(r, "roomId", 1, std::numeric_limits<uint32_t>::max(), &id, error, where) ||
            !TextMember(r, "name", &room.name, error, where) ||
            !TextMember(r, "password", &room.password, error, where))
            return std::nullopt;
        if (id == 0) {
            *error = where + " has no roomId";
            return std::nullopt;
        }
        room.roomId = static_cast<uint32_t>(id);
        if (const Value* missing = r.find("missing")) {
            if (missing->type() != Value::Type::Bool) {
                *error = where + ".missing is not true or false";
                return std::nullopt;
            }
            room.missing = missing->asBool();
        }
        s.rooms.push_back(std::move(room));
    }
    if (const Value* web = root->find("web")) {
        if (web->type() != Value::Type::Dict) {
            *error = "web is not an object";
            return std::nullopt;
        }
        s.web = *web;
    }
    return s;
}

}  // namespace meetingsim
