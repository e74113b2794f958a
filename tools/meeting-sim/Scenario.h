// What the fake meeting service holds: accounts, rooms, schedules, instant meetings, recordings,
// and web replies given per API key.
//
// A scenario is a JSON object:
//   {"accounts": [{"userName", "password", "displayName", "userId", "userLevel", "sex", "depName",
//                  "companyId"}],
//    "rooms": [{"roomId", "name", "password" (none: open), "missing" (reported not found)}],
//    "schedules": [...], "instantMeetings": [...], "recordings": [...],   (handed out as they are)
//    "web": {"<API key>": <reply body>}}                                (replaces the built-in reply)
// Every member is optional; a member of the wrong type is refused with a message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace meetingsim {

struct Account {
    std::string userName;
    std::string password;
    std::string displayName;
    int64_t userId = 0;
    std::string userLevel = "1";
    std::string sex = "0";
    std::string depName;
    int64_t companyId = 0;  // 0: none given
};

struct Room {
    uint32_t roomId = 0;
    std::string name;
    std::string password;  // empty: open
    bool missing = false;  // the front server reports it not found
};

struct Scenario {
    std::vector<Account> accounts;
    std::vector<Room> rooms;
    zmplatform::Value schedules = zmplatform::Value::Array();
    zmplatform::Value instantMeetings = zmplatform::Value::Array();
    zmplatform::Value recordings = zmplatform::Value::Array();
    zmplatform::Value web = zmplatform::Value::Dict();

    const Account* accountNamed(const std::string& userName) const;
    const Room* room(uint32_t roomId) const;

    // The scenario the program runs without --scenario.
    static Scenario builtIn();
    // Reads a scenario's JSON text; nullopt with *error set when it is not one.
    static std::optional<Scenario> parse(const std::string& json, std::string* error);
};

}  // namespace meetingsim
