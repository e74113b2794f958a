// Feeds the receiving QoS client of one stream straight from the input, at full speed: data units
// built from the input (FEC frames with chosen groups, indices, k, r and lengths, so that they
// reach the decoder's window, recovery, parameter changes and NACKs), raw QoS payloads, NACK,
// RTT, encoder-info and key-frame messages, and timer ticks on the test clock. The first byte
// chooses audio, video or SVC video, and NACK on or off. What it hands on must be no longer
// than a FEC frame (audio) or than the unpacker's largest sample (video).
//
// Each operation is one byte, then its arguments:
//   0  data unit: k, r, group (2 bytes), index, length (2 bytes), then that many payload bytes
//   1  data unit carrying the rest of the frame as it is: k, r, length (1 byte), frame bytes
//   2  raw QoS payload: length (1 byte), bytes
//   3  NACK request: count (1 byte), 4 bytes per item
//   4  RTT probe or echo: type, time (2 bytes, added to the clock's reading)
//   5  encoder info (50 bytes) or key-frame message (type, time)
//   6  timer: advance the clock by a byte x 4 ms, then the 10 ms timer
//   7  the NACK switch
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ZODudu/avqostransfer/AVQosClientR.h"
#include "ZODudu/avqostransfer/AVQosMsgParser.h"
#include "ZODudu/avqostransfer/WFecFrame.h"
#include "framecore/base/WTime.h"

using namespace avqos_transfer;

namespace {

class Input {
public:
    Input(const uint8_t* d, size_t n) : m_data(d), m_size(n) {}
    bool Empty() const { return m_pos >= m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t Word() { return uint16_t(Byte() | (Byte() << 8)); }
    std::vector<uint8_t> Bytes(size_t n) {
        n = std::min(n, m_size - std::min(m_pos, m_size));
        std::vector<uint8_t> out(m_data + m_pos, m_data + m_pos + n);
        m_pos += n;
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Keeps the last message a writer made.
class Keep : public IAVQosMsgCallback {
public:
    std::vector<uint8_t> bytes;
    void OnQosData(const uint8_t* d, uint32_t n, const char*, const char*) override { bytes.assign(d, d + n); }
    void OnDataUnit(uint8_t, const uint8_t* d, uint32_t n, const char*, const char*) override { bytes.assign(d, d + n); }
    void OnP2pRttMsg(const char*, uint32_t, uint16_t, uint8_t, const std::vector<uint16_t>&, const char*,
                     uint8_t) override {}
};

// Where the client's own messages and samples go.
class Sink : public IAVQosMsgCallback, public IAVQosSampleCallback {
public:
    void OnQosData(const uint8_t* d, uint32_t n, const char*, const char*) override { Touch(d, n); }
    void OnDataUnit(uint8_t, const uint8_t* d, uint32_t n, const char*, const char*) override { Touch(d, n); }
    void OnP2pRttMsg(const char*, uint32_t, uint16_t, uint8_t, const std::vector<uint16_t>&, const char*,
                     uint8_t) override {}
    void OnAudioSample(const uint8_t* d, uint32_t n, const char*, const char*) override {
        if (n > CAVQosClientR::kMaxFrameLen) std::abort();
        Touch(d, n);
    }
    void OnVideoSample(const uint8_t* d, uint32_t n, const char*, const char*) override {
        if (n >= 0x200000) std::abort();
        Touch(d, n);
    }

private:
    static void Touch(const uint8_t* d, uint32_t n) {
        volatile uint8_t x = 0;
        for (uint32_t i = 0; i < n; ++i) x = x ^ d[i];
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WBASELIB::TestClock::Install(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint8_t setup = in.Byte();
    const uint8_t media = (setup & 1) ? kQosVideo : kQosAudio;
    Sink sink;
    CAVQosClientR client(media, "c", "s", &sink, media == kQosVideo && (setup & 2));
    client.SetCallback(&sink, &sink);
    client.SetNackParam(setup & 4);
    Keep keep;
    CAVQosMsgParser writer;
    writer.SetCallback(&keep);
    uint16_t unitSeq = 0;
    bool nack = setup & 4;
    auto send = [&](bool unit) {
        if (keep.bytes.empty()) return;
        if (unit)
            client.WriteDataUnit(keep.bytes.data(), uint32_t(keep.bytes.size()));
        else
            client.WriteQosData(keep.bytes.data(), uint32_t(keep.bytes.size()));
        keep.bytes.clear();
    };
    for (int ops = 0; ops < 4096 && !in.Empty(); ++ops) {
        switch (in.Byte() % 8) {
            case 0: {
                const uint8_t k = uint8_t(1 + in.Byte() % 16), r = uint8_t(1 + in.Byte() % 16);
                const uint16_t group = in.Word();
                const uint8_t index = in.Byte();
                const size_t length = in.Word() % 1001;
                std::vector<uint8_t> frame(kFecHeaderSize);
                WriteFecFrame(frame.data(), MakeFecFrame(group, index % 32, index & 0x80));
                const std::vector<uint8_t> payload = in.Bytes(length);
                frame.insert(frame.end(), payload.begin(), payload.end());
                writer.WriteDataUnit(media, k, r, unitSeq++, frame.data(), 1, uint32_t(frame.size()), "c", "s");
                send(true);
                break;
            }
            case 1: {
                const uint8_t k = in.Byte(), r = in.Byte();
                const std::vector<uint8_t> frame = in.Bytes(in.Byte());
                if (frame.empty()) break;
                writer.WriteDataUnit(media, k, r, unitSeq++, frame.data(), 1, uint32_t(frame.size()), "c", "s");
                send(true);
                break;
            }
            case 2: {
                std::vector<uint8_t> raw = in.Bytes(in.Byte());
                if (!raw.empty()) client.WriteQosData(raw.data(), uint32_t(raw.size()));
                break;
            }
            case 3: {
                std::vector<NACK_MESSAGE> items(1 + in.Byte() % 64);
                for (auto& item : items) {
                    item.seqnum = in.Word();
                    item.mask = in.Word();
                }
                writer.WriteNackRequest(items.data(), uint32_t(items.size()), "c", "s");
                send(false);
                break;
            }
            case 4: {
                const AVQosRttMsg rtt{in.Byte(), WBASELIB::GetTickCount() - in.Word()};
                writer.WriteRttMsg(&rtt, "c", "s");
                send(false);
                break;
            }
            case 5: {
                if (in.Byte() & 1) {
                    AVQosEncoderInfoMsg info{};
                    const std::vector<uint8_t> b = in.Bytes(sizeof info);
                    if (!b.empty()) std::memcpy(&info, b.data(), b.size());  // an empty vector's data may be null
                    writer.WriteEncoderInfoMsg(&info, "c", "s");
                } else {
                    const AVQosKeyframeMsg key{in.Byte(), in.Word()};
                    writer.WriteKeyframeRequest(&key, "c", "s");
                }
                send(false);
                break;
            }
            case 6:
                WBASELIB::TestClock::Advance(uint64_t(in.Byte()) * 4);
                client.OnTimer();
                break;
            case 7:
                nack = !nack;
                client.SetNackParam(nack);
                break;
        }
    }
    // Everything still held is given up and handed on.
    WBASELIB::TestClock::Advance(2000);
    client.OnTimer();
    return 0;
}
