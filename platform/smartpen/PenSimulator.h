// Pens for the smart-pen kit on a desktop: pens come into range with a name and an answer to a
// connect request (connects, fails, never answers), carry a battery, and draw point traces.
//
// Nothing is in range unless put there. A connected pen does not advertise: scans see it again
// once it is disconnected. A pen's identifier is "pen-<n>" (n counts from 1 per
// simulator reset) and its MAC address "00:1A:7D:DA:71:<n as two hex digits>".
//
// Traces are what a pen wrote on its paper: points whose x and y are fractions (0-1) of the
// paper's width and height, scaled by the kit to the scene size the app set. A trace file has
// one point a line, "<touch> <x> <y>", the touch being down, move, up (or its number 0-4);
// "#" starts a comment line and blank lines are skipped. A NaN coordinate parses (the app
// drops such points); a finite one outside 0-1, a missing field or a word that is not a
// number does not, nor does a trace of more than kMaxTracePoints points or one that cannot be
// read.
//
// Main-thread-only, like the kit.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/smartpen/PenKit.h"

namespace zmplatform::pen {

class PenSimulator {
public:
    enum class Answer { Connects, Fails, Silent };

    struct TracePoint {
        int32_t touchState = kPenTouchMove;
        float x = 0;
        float y = 0;
    };

    static PenSimulator& shared();

    // A pen name the kit takes: 1-64 bytes, no control characters.
    static bool acceptableName(const std::string& name);
    // Puts a pen in range (a running scan reports it); its identifier, or "" when the name is
    // not acceptable (why says so).
    std::string addPen(const std::string& name, Answer answer = Answer::Connects, int32_t batteryStep = 6,
                       std::string* why = nullptr);
    // Takes a pen out of range (switched off); a connected pen is then reported disconnected.
    bool removePen(const std::string& identifier);
    // The pen's battery step; a connected pen also sends the storage-and-battery report with
    // raw as its battery value.
    bool setBattery(const std::string& identifier, int32_t batteryStep, int32_t raw);
    // "fail" → Fails, "silent" → Silent, "" → Connects; false for any other word.
    static bool answerOfWord(const std::string& word, Answer& answer);

    // One point of the connected pen, x and y as fractions of the paper; false when no pen is
    // connected.
    bool penPoint(int32_t touchState, float x, float y);
    // Every point of a trace is reported at once, so a trace has at most this many.
    static constexpr size_t kMaxTracePoints = 100000;

    // A whole trace of the connected pen; false (why says so) when none is connected.
    bool draw(const std::vector<TracePoint>& trace, std::string* why = nullptr);
    static bool parseTrace(std::istream& in, std::vector<TracePoint>& out, std::string* why);

    // Raw reports, whatever their values (a faulty kit or pen).
    void reportDeviceState(int64_t state);
    void reportPoint(const PenOptimizedPoint& point);

    // The connected pen's identifier, "" when none.
    const std::string& connectedIdentifier() const { return m_connected; }
    const std::string& connectingIdentifier() const { return m_connecting; }
    // The current name of a pen in range, "" when there is no such pen.
    std::string penName(const std::string& identifier) const;
    // How long a pen takes to answer a connect request (300 ms at start).
    void setAnswerDelayMs(uint32_t ms) { m_answerDelayMs = ms; }

    // No pen in range, none connected, the kit reset (tests).
    void reset();

private:
    friend class PenKit;
    struct Pen {
        std::shared_ptr<CBPeripheral> peripheral;
        std::string macAddress;
        Answer answer = Answer::Connects;
        int32_t batteryStep = 6;
    };
    PenSimulator() = default;

    PenDeviceRef recordOf(const std::string& identifier) const;
    void reportFound(const std::string& identifier);
    // Kit side.
    void connect(const std::string& identifier);
    void disconnect();
    void rename(const std::string& name);

    std::map<std::string, Pen> m_pens;  // in range, by identifier
    std::vector<std::string> m_order;   // identifiers in the order they came into range
    int m_next = 1;
    std::string m_connected;
    std::string m_connecting;
    uint64_t m_attempt = 0;  // a pending answer of an older attempt does nothing
    uint32_t m_answerDelayMs = 300;
};

}  // namespace zmplatform::pen
