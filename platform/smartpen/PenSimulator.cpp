#include "platform/smartpen/PenSimulator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/dispatch/Dispatch.h"

namespace zmplatform::pen {

namespace {

// Each report in a later turn of the main loop, in the order they were made.
template <class F>
void Report(F f) {
    DispatchQueue::main().async([f] {
        if (auto delegate = PenKit::shared().delegate()) f(*delegate);
    });
}

void ReportState(int64_t state) {
    Report([state](PenKitDelegate& d) { d.penDeviceStateChanged(state); });
}

bool ParseFraction(const std::string& word, float& out) {
    if (word.empty()) return false;
    char* end = nullptr;
    const float v = std::strtof(word.c_str(), &end);
    if (end != word.c_str() + word.size()) return false;
    if (std::isfinite(v) && (v < 0 || v > 1)) return false;
    if (std::isinf(v)) return false;
    out = v;
    return true;
}

bool ParseTouch(const std::string& word, int32_t& out) {
    static const std::pair<const char*, int32_t> words[] = {{"down", kPenTouchDown}, {"move", kPenTouchMove},
                                                            {"up", kPenTouchUp},     {"0", 0},
                                                            {"1", 1},                {"2", 2},
                                                            {"3", 3},                {"4", 4}};
    for (const auto& w : words) {
        if (word == w.first) {
            out = w.second;
            return true;
        }
    }
    return false;
}

}  // namespace

PenSimulator& PenSimulator::shared() {
    static PenSimulator* sim = new PenSimulator;  // never destroyed, like the kit
    return *sim;
}

bool PenSimulator::acceptableName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

std::string PenSimulator::addPen(const std::string& name, Answer answer, int32_t batteryStep, std::string* why) {
    if (!acceptableName(name)) {
        if (why) *why = "a pen name has 1 to 64 bytes and no control characters";
        return std::string();
    }
    const int n = m_next++;
    const std::string id = "pen-" + std::to_string(n);
    char mac[32];
    std::snprintf(mac, sizeof mac, "00:1A:7D:DA:71:%02X", n & 0xFF);
    Pen pen;
    pen.peripheral = std::make_shared<CBPeripheral>(id, name);
    pen.macAddress = mac;
    pen.answer = answer;
    pen.batteryStep = batteryStep;
    m_pens[id] = pen;
    m_order.push_back(id);
    if (PenKit::shared().scanning() && CBCentralManager::deviceState() == CBManagerStatePoweredOn) reportFound(id);
    return id;
}

bool PenSimulator::removePen(const std::string& identifier) {
    if (m_pens.erase(identifier) == 0) return false;
    std::erase(m_order, identifier);
    if (m_connecting == identifier) {
        m_connecting.clear();
        ++m_attempt;
    }
    if (m_connected == identifier) {
        m_connected.clear();
        ReportState(kPenStateDisconnected);
    }
    return true;
}

bool PenSimulator::setBattery(const std::string& identifier, int32_t batteryStep, int32_t raw) {
    auto it = m_pens.find(identifier);
    if (it == m_pens.end()) return false;
    it->second.batteryStep = batteryStep;
    if (m_connected == identifier)
        Report([raw](PenKitDelegate& d) { d.penStorageAndBattery(0, raw, 0); });
    return true;
}

bool PenSimulator::answerOfWord(const std::string& word, Answer& answer) {
    if (word.empty()) {
        answer = Answer::Connects;
    } else if (word == "fail") {
        answer = Answer::Fails;
    } else if (word == "silent") {
        answer = Answer::Silent;
    } else {
        return false;
    }
    return true;
}

bool PenSimulator::penPoint(int32_t touchState, float x, float y) {
    if (m_connected.empty()) return false;
    const PenKitConfiguration& c = PenKit::shared().configuration();
    reportPoint(PenOptimizedPoint{x * c.sceneWidth, y * c.sceneHeight, touchState});
    return true;
}

bool PenSimulator::draw(const std::vector<TracePoint>& trace, std::string* why) {
    if (m_connected.empty()) {
        if (why) *why = "no pen is connected";
        return false;
    }
    for (const TracePoint& p : trace) penPoint(p.touchState, p.x, p.y);
    return true;
}

bool PenSimulator::parseTrace(std::istream& in, std::vector<TracePoint>& out, std::string* why) {
    std::vector<TracePoint> points;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty() || w[0][0] == '#') continue;
        TracePoint p;
        if (w.size() != 3 || !ParseTouch(w[0], p.touchState) || !ParseFraction(w[1], p.x) ||
            !ParseFraction(w[2], p.y)) {
            if (why)
                *why = "line " + std::to_string(number) +
                       ": a point is \"down|move|up|0-4 <x> <y>\" with x and y from 0 to 1";
            return false;
        }
        if (points.size() == kMaxTracePoints) {
            if (why) *why = "line " + std::to_string(number) + ": a trace has at most " + std::to_string(kMaxTracePoints) + " points";
            return false;
        }
        points.push_back(p);
    }
    if (in.bad()) {  // a folder, say: it opens but does not read
        if (why) *why = "cannot read the trace";
        return false;
    }
    out = std::move(points);
    return true;
}

void PenSimulator::reportDeviceState(int64_t state) { ReportState(state); }

void PenSimulator::reportPoint(const PenOptimizedPoint& point) {
    Report([point](PenKitDelegate& d) { d.penOptimizedPoint(point); });
}

std::string PenSimulator::penName(const std::string& identifier) const {
    auto it = m_pens.find(identifier);
    return it == m_pens.end() ? std::string() : it->second.peripheral->name();
}

void PenSimulator::reset() {
    m_pens.clear();
    m_order.clear();
    m_next = 1;
    m_connected.clear();
    m_connecting.clear();
    ++m_attempt;
    m_answerDelayMs = 300;
    PenKit::shared().reset();
}

PenDeviceRef PenSimulator::recordOf(const std::string& identifier) const {
    auto it = m_pens.find(identifier);
    if (it == m_pens.end()) return nullptr;
    auto record = std::make_shared<PenDevice>();
    record->identifier = identifier;
    record->peripheral = it->second.peripheral;
    record->macAddress = it->second.macAddress;
    record->batteryStep = it->second.batteryStep;
    return record;
}

void PenSimulator::reportFound(const std::string& identifier) {
    PenDeviceRef record = recordOf(identifier);
    if (record) Report([record](PenKitDelegate& d) { d.penDeviceFound(record); });
}

void PenSimulator::connect(const std::string& identifier) {
    if (!m_connected.empty()) disconnect();
    const uint64_t attempt = ++m_attempt;
    m_connecting = identifier;
    ReportState(kPenStateConnecting);
    auto it = m_pens.find(identifier);
    if (it == m_pens.end() || CBCentralManager::deviceState() != CBManagerStatePoweredOn) {
        m_connecting.clear();
        ReportState(kPenStateConnectFailed);
        return;
    }
    const Answer answer = it->second.answer;
    if (answer == Answer::Silent) return;
    DispatchQueue::main().after(m_answerDelayMs, [this, attempt, identifier, answer] {
        if (attempt != m_attempt || m_connecting != identifier) return;
        m_connecting.clear();
        if (answer == Answer::Connects && CBCentralManager::deviceState() == CBManagerStatePoweredOn) {
            m_connected = identifier;
            if (auto delegate = PenKit::shared().delegate()) delegate->penDeviceStateChanged(kPenStateConnected);
        } else if (auto delegate = PenKit::shared().delegate()) {
            delegate->penDeviceStateChanged(kPenStateConnectFailed);
        }
    });
}

void PenSimulator::disconnect() {
    const bool had = !m_connected.empty() || !m_connecting.empty();
    const std::string was = m_connected;
    m_connected.clear();
    m_connecting.clear();
    ++m_attempt;
    if (had) ReportState(kPenStateDisconnected);
    // Free again, it advertises: a running scan sees it.
    if (!was.empty() && PenKit::shared().scanning() && CBCentralManager::deviceState() == CBManagerStatePoweredOn)
        reportFound(was);
}

void PenSimulator::rename(const std::string& name) {
    if (m_connected.empty() || !acceptableName(name)) return;
    auto it = m_pens.find(m_connected);
    if (it != m_pens.end()) it->second.peripheral->setName(name);
}

}  // namespace zmplatform::pen
