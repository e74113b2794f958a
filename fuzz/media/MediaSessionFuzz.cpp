// Reads arbitrary bytes as what a media server sends to logged-in media senders and receivers, in
// both message forms: each input is cut into messages (a 2-byte little-endian length before each)
// and every message goes to a TLV and a V0 sender and a TLV and a V0 receiver, each of audio or
// video (the first byte chooses), with their real QoS clients behind them. Every message is also
// handed to the receivers as a frame from their QoS client (the header conversions for the
// devices).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "ZODudu/avqostransfer/TlvPacket.h"
#include "ZODudu/wmultiavmp/AVAutoAdjustParam.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/MediaReceiver.h"
#include "ZODudu/wmultiavmp/MediaSender.h"
#include "ZODudu/wmultiavmp/SSProtocol.h"
#include "tests/support/FakeConfigCenter.h"
#include "tests/support/StandaloneSessionManager.h"

using namespace wmultiavmp;

namespace {

// Hands out sessions and takes every message.
class Manager : public zmtest::StandaloneSessionManager {
public:
    uint16_t CreateSession2(const char*, SESSIONTYPE, uint16_t, WBASE_NOTIFY*, uint32_t) override { return 1; }
    HRESULT Send(uint16_t, unsigned char*, uint32_t) override { return S_OK; }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO* info) override {
        info->bTcp = 0;
        return S_OK;
    }
};

struct Rig {
    Manager manager;
    zmtest::FakeConfigCenter config;
    CGlobalInterface global;
    Rig() {
        CAVAutoAdjustParam::InitParam();
        config.bools["avcore.trans.qos.bwadp"] = true;
        config.bools["avcore.trans.qos.bwest"] = true;
        global.m_pSessionManager = &manager;
        global.m_pConfigCenter = &config;
    }
};

template <typename Session>
std::unique_ptr<Session> LoggedIn(Rig& rig, bool tlv, uint8_t mediaType) {
    const bool send = std::is_same_v<Session, CMediaSender>;
    auto s = std::make_unique<Session>(SESSIONTYPE_1);
    s->SetGlobalInterface(&rig.global);
    s->SetClientVersion(tlv);
    s->m_mediaType = mediaType;
    s->m_channelCheckCode = 1;
    s->SetStreamServerInfo("12", "t", "c", "", send);
    s->CreateSession(1, "UDP:127.0.0.1:1", 0, WBASE_NOTIFY{});
    s->OnSessionCreated(s->GetSessionID());
    std::vector<uint8_t> reply;
    if (tlv) {
        avqos_transfer::CTlvPacket p;
        p.PutZbUint8(SS_TAG_MSG_TYPE, send ? SS_MSG_SEND_LOGIN_REP : SS_MSG_RECV_LOGIN_REP);
        p.PutZbUint8(SS_TAG_RESULT, 0);
        p.Serialize();
        reply.assign(p.GetSerializedBuffer(), p.GetSerializedBuffer() + p.GetSerializedLength());
    } else {
        reply = {uint8_t(send ? V0_MSG_SEND_LOGIN_REP : V0_MSG_RECV_LOGIN_REP), 0, 0, 0, 0, 0};
    }
    s->OnSessionData(reply.data(), uint32_t(reply.size()), s->GetSessionID());
    return s;
}

// An exact-size heap copy, so that a read past the message is caught.
std::unique_ptr<uint8_t[]> Copy(const uint8_t* data, size_t length) {
    std::unique_ptr<uint8_t[]> message(new uint8_t[length ? length : 1]);
    if (length) std::memcpy(message.get(), data, length);
    return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    if (size < 1) return 0;
    const uint8_t mediaType = (data[0] & 1) ? MEDIA_TYPE_VIDEO : MEDIA_TYPE_AUDIO;
    std::unique_ptr<CMediaSession> sessions[4] = {
        LoggedIn<CMediaSender>(rig, true, mediaType), LoggedIn<CMediaSender>(rig, false, mediaType),
        LoggedIn<CMediaReceiver>(rig, true, mediaType), LoggedIn<CMediaReceiver>(rig, false, mediaType)};
    size_t pos = 1;
    while (pos + 2 <= size) {
        const size_t length = std::min<size_t>(size - pos - 2, size_t(data[pos]) | size_t(data[pos + 1]) << 8);
        pos += 2;
        for (auto& s : sessions) {
            auto message = Copy(data + pos, length);
            s->OnSessionData(message.get(), uint32_t(length), s->GetSessionID());
        }
        for (int i = 2; i < 4; ++i) {
            auto* r = static_cast<CMediaReceiver*>(sessions[i].get());
            auto audio = Copy(data + pos, length);
            r->OnAudioSample(audio.get(), uint32_t(length), "", "");
            auto video = Copy(data + pos, length);
            r->OnVideoSample(video.get(), uint32_t(length), "", "");
        }
        pos += length;
    }
    for (auto& s : sessions) s->Stop();
    return 0;
}
