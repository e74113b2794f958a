// A media sender as a screen-share host in media mode sees it: the host is its video source.
// Attach registers the sender as the host's data sink (user value 77, which the host does not
// echo), as the real sender does once its media login succeeded, after the host was started; the host's packets are recorded in order, or refused with 0x8000000A while the test
// holds the window full (a refused packet is not recorded). Up, Down, Deliver and SendReady make
// the media session's reports 4097, 4099, 4100 (the viewers' bytes) and 4103 to the host.
//
// The host calls OnVideoData on its own thread; the test reads the packets on its thread, so the
// record is locked (m_lock, a leaf: nothing is called while it is held).
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "ZODudu/WAVDevice/IEncSource.h"

namespace mediapeer {

class FakeMediaSender : public IVideoDataSink {
public:
    static constexpr uint64_t kUserValue = 77;

    // Registers with source; the source must outlive the sender's use (Detach).
    void Attach(IVideoEncSource* source);
    void Detach();

    // The media session's reports.
    HRESULT Up();
    HRESULT Down();
    HRESULT Deliver(const std::vector<uint8_t>& bytes);
    HRESULT SendReady();

    // While set, packets are refused with 0x8000000A.
    void SetWindowFull(bool full);

    // Takes the packets recorded so far, oldest first.
    std::deque<std::vector<uint8_t>> Take();
    size_t Count();
    // Calls the host made (sent and refused), and the user values it passed.
    uint32_t Calls();
    uint32_t Refused();
    bool AllUserValuesZero();

    HRESULT OnVideoData(uint64_t userData, unsigned char* data, uint32_t length, bool keyFrame) override;

private:
    IVideoEncSource* m_source = nullptr;
    std::mutex m_lock;
    std::deque<std::vector<uint8_t>> m_packets;
    bool m_full = false;
    uint32_t m_calls = 0;
    uint32_t m_refused = 0;
    bool m_userZero = true;
};

}  // namespace mediapeer
