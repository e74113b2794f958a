#include "peers/mediaserver/MediaServer.h"

#include <algorithm>
#include <chrono>

#include "ZODudu/avqostransfer/TlvPacket.h"
#include "ZODudu/wmultiavmp/SSProtocol.h"
#include "framecore/sessionmanager/SessionEvent.h"

namespace zmpeer {

using namespace wmultiavmp;

namespace {

uint32_t BE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

std::vector<uint8_t> Serialized(avqos_transfer::CTlvPacket& p) {
    if (!p.Serialize()) return {};
    return std::vector<uint8_t>(p.GetSerializedBuffer(), p.GetSerializedBuffer() + p.GetSerializedLength());
}

// The data element of a TLV message of that type, or the bytes after a V0 message's type.
std::vector<std::vector<uint8_t>> Payloads(const std::vector<MediaServer::Message>& messages, uint16_t session,
                                           uint8_t tlvType, uint8_t tag, uint8_t v0Type) {
    std::vector<std::vector<uint8_t>> out;
    avqos_transfer::CTlvPacket p;
    for (const auto& m : messages) {
        if (m.session != session || m.bytes.empty()) continue;
        if (m.bytes[0] == SS_TAG_MSG_TYPE) {
            uint8_t type = 0;
            const uint8_t* data = nullptr;
            uint32_t length = 0;
            if (p.Parse(m.bytes.data(), uint32_t(m.bytes.size())) && p.GetZbUint8(SS_TAG_MSG_TYPE, type) &&
                type == tlvType && p.GetBytesPtr(tag, data, length))
                out.emplace_back(data, data + length);
        } else if (m.bytes[0] == v0Type) {
            out.emplace_back(m.bytes.begin() + 1, m.bytes.end());
        }
    }
    return out;
}

}  // namespace

MediaServer::MediaServer(SessionStack& stack, uint64_t seed, uint16_t appId)
    : m_server(stack, [this](const SessionEvent& e) { OnEvent(e); }), m_appId(appId), m_random(seed) {}

MediaServer::~MediaServer() {
    Stop();
}

bool MediaServer::Start() {
    m_pump = std::thread([this] { Pump(); });
    return m_server.Start(m_appId, 0);
}

void MediaServer::Stop() {
    {
        std::lock_guard<std::mutex> g(m_heldLock);
        m_stopping = true;
    }
    m_heldCond.notify_all();
    if (m_pump.joinable()) m_pump.join();
    m_server.Stop();
}

void MediaServer::ScriptLogins(std::vector<LoginAnswer> answers) {
    std::lock_guard<std::mutex> g(m_lock);
    m_script.assign(answers.begin(), answers.end());
}

void MediaServer::SetStage(Stage stage) {
    std::lock_guard<std::mutex> g(m_lock);
    m_stage = stage;
}

std::vector<MediaServer::Message> MediaServer::Messages() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_messages;
}

std::vector<MediaServer::Login> MediaServer::Logins() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_logins;
}

std::vector<std::vector<uint8_t>> MediaServer::AvUnits(uint16_t session) {
    return Payloads(Messages(), session, SS_MSG_AV_DATA, SS_TAG_AV_DATA, V0_MSG_AV_DATA);
}

std::vector<std::vector<uint8_t>> MediaServer::QosPayloads(uint16_t session) {
    return Payloads(Messages(), session, SS_MSG_QOS_DATA, SS_TAG_QOS_DATA, V0_MSG_QOS_DATA);
}

std::vector<std::vector<uint8_t>> MediaServer::VncData(uint16_t session) {
    return Payloads(Messages(), session, SS_MSG_VNC_DATA, SS_TAG_VNC_DATA, 0xFF);
}

uint16_t MediaServer::PublisherOf(const std::string& stream) {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& [id, peer] : m_peers)
        if (peer.publisher && peer.stream == stream) return id;
    return 0;
}

void MediaServer::OnEvent(const SessionEvent& e) {
    if (e.code != SESSION_EVENT_DATA || e.data.empty()) return;
    const auto* b = reinterpret_cast<const uint8_t*>(e.data.data());
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_messages.push_back({e.session, std::vector<uint8_t>(b, b + e.data.size())});
    }
    if (b[0] == SS_TAG_MSG_TYPE) {
        avqos_transfer::CTlvPacket p;
        uint8_t type = 0;
        if (!p.Parse(b, uint32_t(e.data.size())) || !p.GetZbUint8(SS_TAG_MSG_TYPE, type)) return;
        if (type == SS_MSG_SEND_LOGIN_REQ || type == SS_MSG_RECV_LOGIN_REQ) {
            std::string stream, token, client;
            p.GetString(SS_TAG_STREAM_ID, stream);
            p.GetString(SS_TAG_STREAM_TOKEN, token);
            p.GetString(SS_TAG_CLIENT_TOKEN, client);
            OnLogin(e.session, true, type == SS_MSG_SEND_LOGIN_REQ, stream, token, client);
        } else if (type == SS_MSG_AV_DATA) {
            const uint8_t* unit = nullptr;
            uint32_t length = 0;
            if (p.GetBytesPtr(SS_TAG_AV_DATA, unit, length)) Relay(e.session, e.data, size_t(unit - b), length);
        } else if (type == SS_MSG_QOS_DATA) {
            Relay(e.session, e.data, 0, 0);
        }
        return;
    }
    switch (b[0]) {
        case V0_MSG_SEND_LOGIN_REQ:
        case V0_MSG_RECV_LOGIN_REQ:
            if (e.data.size() == kV0LoginBytes)
                OnLogin(e.session, false, b[0] == V0_MSG_SEND_LOGIN_REQ, std::to_string(BE32(b + 2)),
                        std::to_string(BE32(b + 6)));
            break;
        case V0_MSG_AV_DATA: Relay(e.session, e.data, 1, e.data.size() - 1); break;
        case V0_MSG_QOS_DATA: Relay(e.session, e.data, 0, 0); break;
        default: break;
    }
}

void MediaServer::OnLogin(uint16_t session, bool tlv, bool send, const std::string& stream,
                          const std::string& token, const std::string& clientToken) {
    LoginAnswer answer;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_logins.push_back({session, tlv, send, stream, token, clientToken});
        if (!m_script.empty()) {
            answer = m_script.front();
            m_script.pop_front();
        }
        Peer& peer = m_peers[session];
        peer.tlv = tlv;
        peer.known = true;
        if (answer.answer == Answer::Accept) {
            peer.publisher = send;
            peer.stream = stream;
        }
    }
    if (answer.answer == Answer::Silence) return;
    const uint8_t code = answer.answer == Answer::Accept ? 0 : answer.code;
    std::vector<uint8_t> reply;
    if (tlv) {
        avqos_transfer::CTlvPacket p;
        p.PutZbUint8(SS_TAG_MSG_TYPE, send ? SS_MSG_SEND_LOGIN_REP : SS_MSG_RECV_LOGIN_REP);
        if (answer.answer != Answer::NoResult) p.PutZbUint8(SS_TAG_RESULT, code);
        reply = Serialized(p);
    } else {
        reply = {uint8_t(send ? V0_MSG_SEND_LOGIN_REP : V0_MSG_RECV_LOGIN_REP), code, 0, 0, 0, 0};
    }
    SendTo(session, reply);
}

void MediaServer::Relay(uint16_t from, const std::string& bytes, size_t unitOffset, size_t unitLength) {
    std::vector<uint16_t> to;
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_peers.find(from);
        if (it == m_peers.end() || it->second.stream.empty()) {
            ++m_taken;
            return;
        }
        const Peer& sender = it->second;
        // A publisher's data goes to the subscribers, a subscriber's QoS data to the publisher.
        for (auto& [id, peer] : m_peers)
            if (id != from && peer.stream == sender.stream && peer.publisher != sender.publisher &&
                peer.tlv == sender.tlv)
                to.push_back(id);
    }
    for (uint16_t id : to) Forward(id, bytes, unitOffset, unitLength);
    ++m_taken;
}

std::vector<MediaServer::FecPacket> MediaServer::Packets(const uint8_t* unit, size_t length) {
    std::vector<FecPacket> out;
    if (length < 5 || (unit[0] & 0x0F) != 1 || (unit[0] >> 4) == 0) return out;
    const size_t count = unit[0] >> 4;
    const size_t each = (length - 4) / count;
    if (each < 2) return out;
    const int k = (unit[1] & 0x0F) + 1;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = unit + 4 + i * each;
        const uint16_t header = uint16_t(p[0] | p[1] << 8);
        out.push_back({uint16_t(header & 0x3FF), header >> 11, ((header >> 10) & 1) != 0, k});
    }
    return out;
}

bool MediaServer::DropUnit(uint16_t to, const std::vector<FecPacket>& packets) {
    if (packets.empty()) return false;
    StreamRecovery& stream = m_recovery[to];
    for (const FecPacket& f : packets) {
        auto it = stream.groups.find(f.group);
        const Group* group = it == stream.groups.end() ? nullptr : &it->second;
        const int repair = group != nullptr && group->n != 0 ? group->n - group->k : stream.lastRepair;
        if (f.last) {
            if (f.index + 1 - f.k <= (group != nullptr ? group->dropped : 0)) return false;
        } else if ((group != nullptr ? group->dropped : 0) >= repair) {
            return false;
        }
    }
    return true;
}

void MediaServer::Account(uint16_t to, const std::vector<FecPacket>& packets, bool delivered) {
    StreamRecovery& stream = m_recovery[to];
    for (const FecPacket& f : packets) {
        auto found = stream.groups.find(f.group);
        if (found == stream.groups.end()) {
            // Group numbers wrap at 1024: the group half the range away is long finished.
            stream.groups.erase(uint16_t((f.group + 512) & 0x3FF));
            found = stream.groups.emplace(f.group, Group{}).first;
        }
        Group& group = found->second;
        // A new FEC setting starts the groups anew.
        if (group.k != 0 && group.k != f.k) group = Group{};
        group.k = f.k;
        if (f.last) {
            group.n = f.index + 1;
            stream.lastRepair = group.n - group.k;
        }
        const bool again = !group.seen.insert(f.index).second;
        if (again) ++stream.counts.retransmitted;
        if (!delivered) {
            if (!again) {
                ++group.dropped;
                if (f.index < group.k) {
                    group.missing.insert(f.index);
                    ++stream.counts.lost;
                }
            }
            continue;
        }
        if (group.decodable || !group.arrived.insert(f.index).second) continue;
        if (again && group.missing.erase(f.index) != 0) ++stream.counts.byNack;
        if (int(group.arrived.size()) >= group.k) {
            group.decodable = true;
            stream.counts.byFec += uint32_t(group.missing.size());
            group.missing.clear();
        }
    }
}

MediaServer::Recovery MediaServer::Recovered(uint16_t session) {
    std::lock_guard<std::mutex> g(m_lock);
    Recovery sum;
    for (auto& [id, stream] : m_recovery) {
        if (session != 0 && id != session) continue;
        sum.lost += stream.counts.lost;
        sum.byFec += stream.counts.byFec;
        sum.byNack += stream.counts.byNack;
        sum.retransmitted += stream.counts.retransmitted;
    }
    return sum;
}

void MediaServer::Forward(uint16_t to, std::string bytes, size_t unitOffset, size_t unitLength) {
    std::chrono::milliseconds hold{0};
    {
        std::lock_guard<std::mutex> g(m_lock);
        const std::vector<FecPacket> packets =
            Packets(reinterpret_cast<const uint8_t*>(bytes.data()) + unitOffset, unitLength);
        std::uniform_real_distribution<double> u(0, 1);
        bool drop = false;
        if (m_burstLeft > 0) {
            --m_burstLeft;
            drop = true;
        } else if (m_stage.burst > 0 && u(m_random) < m_stage.burst) {
            m_burstLeft = m_stage.burstLength > 0 ? m_stage.burstLength - 1 : 0;
            drop = true;
        } else if (m_stage.loss > 0 && u(m_random) < m_stage.loss) {
            drop = true;
        }
        if (drop && m_stage.withinRepair) drop = DropUnit(to, packets);
        if (drop) {
            ++m_dropped;
            Account(to, packets, false);
            return;
        }
        hold = std::chrono::milliseconds(m_stage.delayMs);
        if (m_stage.reorder > 0 && u(m_random) < m_stage.reorder) hold = hold * 2 + std::chrono::milliseconds(5);
        if (m_stage.jitterMs > 0)
            hold += std::chrono::milliseconds(std::uniform_int_distribution<uint32_t>(0, m_stage.jitterMs)(m_random));
        if (m_stage.rateBitsPerSecond > 0) {
            // The link sends one message after the other at its rate.
            const auto now = std::chrono::steady_clock::now();
            auto& free = m_linkFree[to];
            const auto start = std::max(now, free);
            free = start + std::chrono::microseconds(uint64_t(bytes.size()) * 8 * 1000000 / m_stage.rateBitsPerSecond);
            hold = std::max(hold, std::chrono::duration_cast<std::chrono::milliseconds>(free - now));
        }
        if (hold.count() == 0) Account(to, packets, true);
    }
    ++m_relayed;
    if (hold.count() == 0) {
        ++m_sentOn;
        m_server.Send(to, bytes);
        return;
    }
    ++m_staged;
    {
        std::lock_guard<std::mutex> g(m_heldLock);
        m_held.push_back({std::chrono::steady_clock::now() + hold, to, std::move(bytes), unitOffset, unitLength});
    }
    m_heldCond.notify_all();
}

void MediaServer::Deliver(uint16_t to, const std::string& bytes, size_t unitOffset, size_t unitLength) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        Account(to, Packets(reinterpret_cast<const uint8_t*>(bytes.data()) + unitOffset, unitLength), true);
    }
    ++m_sentOn;
    m_server.Send(to, bytes);
}

void MediaServer::Pump() {
    std::unique_lock<std::mutex> l(m_heldLock);
    while (!m_stopping) {
        const auto now = std::chrono::steady_clock::now();
        std::vector<Held> due;
        auto next = now + std::chrono::milliseconds(50);
        for (auto it = m_held.begin(); it != m_held.end();) {
            if (it->due <= now) {
                due.push_back(std::move(*it));
                it = m_held.erase(it);
            } else {
                next = std::min(next, it->due);
                ++it;
            }
        }
        if (!due.empty()) {
            l.unlock();
            for (auto& h : due) {
                Deliver(h.session, h.bytes, h.unitOffset, h.unitLength);
                --m_staged;
            }
            l.lock();
            continue;
        }
        m_heldCond.wait_until(l, next);
    }
}

bool MediaServer::SendTo(uint16_t session, const std::vector<uint8_t>& bytes) {
    return m_server.Send(session, std::string(bytes.begin(), bytes.end())) == S_OK;
}

bool MediaServer::InjectQos(uint16_t session, const std::vector<uint8_t>& payload) {
    bool tlv = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_peers.find(session);
        if (it == m_peers.end()) return false;
        tlv = it->second.tlv;
    }
    if (!tlv) {
        std::vector<uint8_t> m{V0_MSG_QOS_DATA};
        m.insert(m.end(), payload.begin(), payload.end());
        return SendTo(session, m);
    }
    avqos_transfer::CTlvPacket p;
    p.PutZbUint8(SS_TAG_MSG_TYPE, SS_MSG_QOS_DATA);
    p.PutBytes(SS_TAG_QOS_DATA, payload.data(), uint32_t(payload.size()), true);
    return SendTo(session, Serialized(p));
}

bool MediaServer::InjectVnc(uint16_t session, const std::vector<uint8_t>& data) {
    avqos_transfer::CTlvPacket p;
    p.PutZbUint8(SS_TAG_MSG_TYPE, SS_MSG_VNC_DATA);
    p.PutBytes(SS_TAG_VNC_DATA, data.data(), uint32_t(data.size()), true);
    return SendTo(session, Serialized(p));
}

}  // namespace zmpeer
