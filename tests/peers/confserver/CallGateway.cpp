#include "tests/peers/confserver/CallGateway.h"

#include <tinyxml.h>

namespace zmpeer {

namespace {

constexpr uint16_t kCallInvitation = 6741;
constexpr uint16_t kHangup = 6743;

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Val(const char* name, const std::string& value) {
    return std::string("<") + name + " val=\"" + Escape(value) + "\"/>";
}

std::string State(const std::string& number, int state) {
    return "<cmd id=\"6745\">" + Val("CallType", "1") + Val("CallState", std::to_string(state)) +
           Val("ReleaseCause", "0") + Val("CalleeNum", number) + "</cmd>";
}

}  // namespace

std::vector<std::string> AnswerCallRequest(uint16_t id, const std::string& text, const CallGatewayAnswer& answer) {
    if (id != kCallInvitation && id != kHangup) return {};
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    const TiXmlElement* root = doc.RootElement();
    if (!root) return {};
    std::vector<std::string> numbers;
    if (id == kCallInvitation) {
        for (const TiXmlElement* e = root->FirstChildElement("ReqCallInfo"); e; e = e->NextSiblingElement("ReqCallInfo")) {
            const TiXmlElement* num = e->FirstChildElement("CalleeNum");
            const char* val = num ? num->Attribute("val") : nullptr;
            if (val) numbers.push_back(val);
        }
        if (numbers.empty()) return {};
        std::string rep = "<cmd id=\"6742\">" + Val("CallType", "1") + Val("OprResult", std::to_string(answer.invitationResult));
        for (const std::string& n : numbers)
            rep += "<ReqCallInfo>" + Val("CalleeUserID", "0") + Val("CalleeNum", n) + "</ReqCallInfo>";
        rep += "</cmd>";
        std::vector<std::string> out{rep};
        if (answer.invitationResult == 0)
            for (const std::string& n : numbers) out.push_back(State(n, answer.callState));
        return out;
    }
    const TiXmlElement* list = root->FirstChildElement("ReqCallList");
    for (const TiXmlElement* e = list ? list->FirstChildElement("CalleeNum") : nullptr; e;
         e = e->NextSiblingElement("CalleeNum")) {
        const char* val = e->Attribute("val");
        if (val) numbers.push_back(val);
    }
    std::vector<std::string> out;
    for (const std::string& n : numbers) {
        out.push_back("<cmd id=\"6744\">" + Val("CallType", "1") + Val("OprResult", "0") + Val("CalleeNum", n) + "</cmd>");
        out.push_back(State(n, 6));
    }
    return out;
}

}  // namespace zmpeer
