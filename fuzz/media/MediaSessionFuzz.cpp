// Reads arbitrary bytes as what a media server sends to a logged-in media sender, in both message
// forms: each input is cut into messages (a 2-byte little-endian length before each) and every
// message goes to a TLV sender and a V0 sender, each of audio or video (the first byte chooses)
// with its real QoS client and congestion controller behind it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ZODudu/avqostransfer/TlvPacket.h"
#include "ZODudu/wmultiavmp/AVAutoAdjustParam.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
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

std::unique_ptr<CMediaSender> LoggedIn(Rig& rig, bool tlv, uint8_t mediaType) {
    auto s = std::make_unique<CMediaSender>(SESSIONTYPE_1);
    s->SetGlobalInterface(&rig.global);
    s->SetClientVersion(tlv);
    s->m_mediaType = mediaType;
    s->m_channelCheckCode = 1;
    s->SetStreamServerInfo("12", "t", "c", "", true);
    s->CreateSession(1, "UDP:127.0.0.1:1", 0, WBASE_NOTIFY{});
    s->OnSessionCreated(s->GetSessionID());
    std::vector<uint8_t> reply;
    if (tlv) {
        avqos_transfer::CTlvPacket p;
        p.PutZbUint8(SS_TAG_MSG_TYPE, SS_MSG_SEND_LOGIN_REP);
        p.PutZbUint8(SS_TAG_RESULT, 0);
        p.Serialize();
        reply.assign(p.GetSerializedBuffer(), p.GetSerializedBuffer() + p.GetSerializedLength());
    } else {
        reply = {V0_MSG_SEND_LOGIN_REP, 0, 0, 0, 0, 0};
    }
    s->OnSessionData(reply.data(), uint32_t(reply.size()), s->GetSessionID());
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    if (size < 1) return 0;
    const uint8_t mediaType = (data[0] & 1) ? MEDIA_TYPE_VIDEO : MEDIA_TYPE_AUDIO;
    auto tlv = LoggedIn(rig, true, mediaType);
    auto v0 = LoggedIn(rig, false, mediaType);
    size_t pos = 1;
    while (pos + 2 <= size) {
        const size_t length = std::min<size_t>(size - pos - 2, size_t(data[pos]) | size_t(data[pos + 1]) << 8);
        pos += 2;
        // An exact-size heap copy, so that a read past the message is caught.
        for (CMediaSender* s : {tlv.get(), v0.get()}) {
            std::unique_ptr<uint8_t[]> message(new uint8_t[length ? length : 1]);
            if (length) std::memcpy(message.get(), data + pos, length);
            s->OnSessionData(message.get(), uint32_t(length), s->GetSessionID());
        }
        pos += length;
    }
    tlv->Stop();
    v0->Stop();
    return 0;
}
