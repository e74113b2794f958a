// What the last QQ or WeChat login left for the account-binding screens: the login type, the
// binding token and the open id the web service answered.
#pragma once

#include <cstdint>
#include <string>

class BindInfoObj {
public:
    static constexpr uint64_t kTypeWeChat = 3;
    static constexpr uint64_t kTypeQQ = 4;

    uint64_t type = 0;  // kTypeQQ or kTypeWeChat; 0 before any open-id login
    std::string bindingToken;
    std::string bindingOpenId;
};
