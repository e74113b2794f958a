// Records every send of the session layer and answers with a scripted socket-layer result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framecore/sessionmanager/SessionNetworkClient.h"

struct FakeSend {
    std::string call;  // "TCP_Send", "TCP_SendOOB" or "UDP_Send"
    uint32_t socket = 0;
    std::vector<uint8_t> bytes;
    uint32_t ip = 0;
    uint16_t port = 0;
};

class FakeSessionNetwork : public zmsession::ISessionNetwork {
public:
    uint32_t result = zmsession::kNetResultOk;
    std::vector<FakeSend> sends;

    uint32_t TCP_Send(uint32_t id, const char* data, int32_t length) override {
        return Record("TCP_Send", id, data, length, 0, 0);
    }
    uint32_t TCP_SendOOB(uint32_t id, const char* data, int32_t length) override {
        return Record("TCP_SendOOB", id, data, length, 0, 0);
    }
    uint32_t UDP_Send(uint32_t id, const char* data, int32_t length, uint32_t ip, uint16_t port) override {
        return Record("UDP_Send", id, data, length, ip, port);
    }

private:
    uint32_t Record(const char* call, uint32_t id, const char* data, int32_t length, uint32_t ip, uint16_t port) {
        FakeSend s;
        s.call = call;
        s.socket = id;
        s.bytes.assign(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + length);
        s.ip = ip;
        s.port = port;
        sends.push_back(std::move(s));
        return result;
    }
};
