#include "platform/foundation/PropertyList.h"

#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "platform/foundation/Base64Text.h"

namespace zmplatform {

namespace {

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A private-use character put before every run of character data inside an element.
constexpr std::string_view kTextMark = "\xEE\x80\x80";

// TinyXML condenses the whitespace of texts and drops texts of whitespace only (a process-wide
// setting others rely on). So the whitespace of character data inside elements is turned into
// character references before parsing, which it keeps, and every such run starts with
// kTextMark, so that none is all whitespace; TextOf takes the mark off again. A line feed is
// followed by a comment holding one, so that the lines TinyXML counts are those of the
// original.
class ProtectedXml {
public:
    explicit ProtectedXml(std::string_view xml) {
        size_t i = 0;
        bool inText = false;
        while (i < xml.size()) {
            if (xml[i] != '<') {
                if (m_depth <= 0) {
                    Literal(xml[i++]);
                    continue;
                }
                if (!inText)
                    m_out += kTextMark;
                inText = true;
                Text(xml[i], i + 1 < xml.size() ? xml[i + 1] : '\0');
                ++i;
                continue;
            }
            inText = false;
            if (xml.compare(i, 4, "<!--") == 0) {
                i = CopyThrough(xml, i, "-->");
            } else if (xml.compare(i, 9, "<![CDATA[") == 0) {
                i = CopyThrough(xml, i, "]]>");
            } else {
                i = CopyMarkup(xml, i);
            }
        }
    }

    const std::string& text() const { return m_out; }
    // The line of the first element opened deeper than a property list's values may go (TinyXML
    // builds its tree recursively, so such a document is never handed to it); 0 when none is.
    int tooDeepLine() const { return m_tooDeepLine; }

private:
    void Literal(char c) { m_out += c; }

    void Text(char c, char next) {
        switch (c) {
            case ' ': m_out += "&#x20;"; break;
            case '\t': m_out += "&#x9;"; break;
            case '\n':
                m_out += "&#xA;<!--\n-->";
                m_out += kTextMark;
                break;
            // A line end written as CR LF or CR reads as one line feed, as XML wants.
            case '\r': if (next != '\n') m_out += "&#xA;"; break;
            default: m_out += c;
        }
    }

    size_t CopyThrough(std::string_view xml, size_t i, std::string_view end) {
        size_t stop = xml.find(end, i);
        stop = stop == std::string_view::npos ? xml.size() : stop + end.size();
        for (; i < stop; ++i)
            Literal(xml[i]);
        return i;
    }

    // A tag or the XML declaration up to its first '>' outside quotes, any other markup (a
    // DOCTYPE, an instruction) up to its first '>': where TinyXML ends each of them.
    size_t CopyMarkup(std::string_view xml, size_t i) {
        const size_t start = i;
        const char kind = start + 1 < xml.size() ? xml[start + 1] : '>';
        const bool quoted = (kind != '!' && kind != '?') || xml.compare(start, 5, "<?xml") == 0;
        char quote = 0;
        for (; i < xml.size(); ++i) {
            const char c = xml[i];
            Literal(c);
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (quoted && (c == '"' || c == '\'')) {
                quote = c;
            } else if (c == '>') {
                if (kind == '/') {
                    // An end tag with nothing open (TinyXML reads one before the root as an
                    // unknown node) closes nothing, so it cannot hide later depth.
                    if (m_depth > 0)
                        --m_depth;
                } else if (kind != '!' && kind != '?' && kind != '>' && xml[i - 1] != '/' &&
                           ++m_depth > kMaxOpenElements) {
                    NoteAt(m_tooDeepLine, xml, start);
                }
                return i + 1;
            }
        }
        return i;
    }

    // Sets line, once, to the line of xml[at].
    static void NoteAt(int& line, std::string_view xml, size_t at) {
        if (line == 0)
            line = 1 + static_cast<int>(std::count(xml.begin(), xml.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    }

    // <plist>, the values nested up to the limit, and a <key> inside the deepest <dict>.
    static constexpr int kMaxOpenElements = PropertyList::kMaxDepth + 2;

    std::string m_out;
    int m_depth = 0;  // elements open
    int m_tooDeepLine = 0;
};

// The length of the valid UTF-8 sequence at text[i], or 0.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    if (lead < 0x80)
        return 1;
    size_t length;
    uint32_t cp;
    if ((lead & 0xE0) == 0xC0) { length = 2; cp = lead & 0x1F; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; cp = lead & 0x0F; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; cp = lead & 0x07; }
    else return 0;
    if (text.size() - i < length)
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (byte(i + k) & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

// The line of the first byte that is not valid UTF-8; 0 when all are.
int FirstInvalidUtf8Line(std::string_view text) {
    int line = 1;
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0)
            return line;
        if (text[i] == '\n')
            ++line;
        i += length;
    }
    return 0;
}

// The content of a text node: its mark taken off (CDATA sections have none).
std::string_view ContentOf(const TiXmlNode* node) {
    std::string_view text = node->Value();
    const TiXmlText* asText = node->ToText();
    if (asText && !asText->CDATA() && text.substr(0, kTextMark.size()) == kTextMark)
        text.remove_prefix(kTextMark.size());
    return text;
}

bool IsBlank(std::string_view text) {
    for (; !text.empty(); text.remove_prefix(1)) {
        if (!IsXmlSpace(text.front()))
            return false;
    }
    return true;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsXmlSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsXmlSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

class PlistReader {
public:
    explicit PlistReader(const ProtectedXml& xml) : m_xml(xml) {}

    std::optional<Value> Read(Error* error) {
        TiXmlDocument doc;
        doc.Parse(m_xml.text().c_str(), nullptr, TIXML_ENCODING_UTF8);
        if (doc.Error()) {
            Fail(doc.ErrorRow(), std::string("not well-formed XML (") + doc.ErrorDesc() + ")");
            return Done(error);
        }
        const TiXmlElement* root = doc.RootElement();
        if (!root || std::string_view(root->Value()) != "plist") {
            Fail(root ? root->Row() : 1, "the root element is not <plist>");
            return Done(error);
        }
        std::vector<const TiXmlElement*> values;
        if (!Elements(root, values))
            return Done(error);
        if (values.size() != 1) {
            Fail(root->Row(), "<plist> holds " + std::to_string(values.size()) + " values, not one");
            return Done(error);
        }
        Value value;
        if (!ReadValue(values[0], 1, value))
            return Done(error);
        return value;
    }

private:
    std::optional<Value> Done(Error* error) {
        if (error)
            *error = Error::atLine(PropertyList::kErrorDomain, 1, m_line, m_why);
        return std::nullopt;
    }

    bool Fail(int row, std::string why) {
        m_line = row < 1 ? 1 : row;
        m_why = std::move(why);
        return false;
    }

    // The element children of parent; false for text (other than whitespace) among them.
    bool Elements(const TiXmlElement* parent, std::vector<const TiXmlElement*>& out) {
        for (const TiXmlNode* child = parent->FirstChild(); child; child = child->NextSibling()) {
            if (const TiXmlElement* element = child->ToElement())
                out.push_back(element);
            else if (child->ToText() && !IsBlank(ContentOf(child)))
                return Fail(child->Row(), std::string("text where <") + parent->Value() + "> expects elements");
        }
        return true;
    }

    // The text content of element; false when it holds elements.
    bool TextOf(const TiXmlElement* element, std::string& text) {
        text.clear();
        for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling()) {
            if (child->ToText())
                text += ContentOf(child);
            else if (child->ToElement())
                return Fail(child->Row(), std::string("element inside <") + element->Value() + ">");
        }
        return true;
    }

    bool ReadInteger(const TiXmlElement* element, std::string_view text, Value& out) {
        std::string_view digits = Trimmed(text);
        bool negative = false;
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
            negative = digits[0] == '-';
            digits.remove_prefix(1);
        }
        int base = 10;
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            base = 16;
            digits.remove_prefix(2);
        }
        uint64_t magnitude = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
        const bool ok = !digits.empty() && ec == std::errc() && end == digits.data() + digits.size() &&
                        (!negative || magnitude <= uint64_t(std::numeric_limits<int64_t>::max()) + 1);
        if (!ok)
            return Fail(element->Row(), "bad integer \"" + std::string(Trimmed(text)) + "\"");
        if (negative)
            out = Value(magnitude == 0 ? int64_t(0) : static_cast<int64_t>(0 - magnitude));
        else if (magnitude <= uint64_t(std::numeric_limits<int64_t>::max()))
            out = Value(static_cast<int64_t>(magnitude));
        else
            out = Value(magnitude);
        return true;
    }

    bool ReadReal(const TiXmlElement* element, std::string_view text, Value& out) {
        std::string_view digits = Trimmed(text);
        if (!digits.empty() && digits[0] == '+')
            digits.remove_prefix(1);
        double d = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
            return Fail(element->Row(), "bad real \"" + std::string(Trimmed(text)) + "\"");
        out = Value(d);
        return true;
    }

    bool ReadData(const TiXmlElement* element, std::string_view text, Value& out) {
        std::string packed;
        for (char c : text) {
            if (!IsXmlSpace(c))
                packed += c;
        }
        Value::Bytes bytes;
        if (!Base64Decode(packed, bytes))
            return Fail(element->Row(), "bad base64 in <data>");
        out = Value(std::move(bytes));
        return true;
    }

    bool ReadDict(const TiXmlElement* element, int depth, Value& out) {
        std::vector<const TiXmlElement*> children;
        if (!Elements(element, children))
            return false;
        Value::Dict dict;
        for (size_t i = 0; i < children.size(); i += 2) {
            if (std::string_view(children[i]->Value()) != "key")
                return Fail(children[i]->Row(), std::string("<") + children[i]->Value() + "> where <dict> expects <key>");
            if (i + 1 == children.size())
                return Fail(children[i]->Row(), "<key> without a value");
            std::string key;
            Value member;
            if (!TextOf(children[i], key) || !ReadValue(children[i + 1], depth + 1, member))
                return false;
            dict[std::move(key)] = std::move(member);
        }
        out = Value(std::move(dict));
        return true;
    }

    bool ReadArray(const TiXmlElement* element, int depth, Value& out) {
        std::vector<const TiXmlElement*> children;
        if (!Elements(element, children))
            return false;
        Value::Array array;
        array.reserve(children.size());
        for (const TiXmlElement* child : children) {
            array.emplace_back();
            if (!ReadValue(child, depth + 1, array.back()))
                return false;
        }
        out = Value(std::move(array));
        return true;
    }

    bool ReadValue(const TiXmlElement* element, int depth, Value& out) {
        if (depth > PropertyList::kMaxDepth)
            return Fail(element->Row(), "nested deeper than " + std::to_string(PropertyList::kMaxDepth) + " levels");
        const std::string_view name = element->Value();
        if (name == "dict")
            return ReadDict(element, depth, out);
        if (name == "array")
            return ReadArray(element, depth, out);
        std::string text;
        if (!TextOf(element, text))
            return false;
        if (name == "string" || name == "date") {
            out = Value(std::move(text));
            return true;
        }
        if (name == "integer")
            return ReadInteger(element, text, out);
        if (name == "real")
            return ReadReal(element, text, out);
        if (name == "data")
            return ReadData(element, text, out);
        if (name == "true" || name == "false") {
            if (!IsBlank(text))
                return Fail(element->Row(), "text inside <" + std::string(name) + ">");
            out = Value(name == "true");
            return true;
        }
        return Fail(element->Row(), "unknown element <" + std::string(name) + ">");
    }

    const ProtectedXml& m_xml;
    int m_line = 1;
    std::string m_why;
};

bool AppendEscaped(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\r': out += "&#13;"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
                    return false;
                out += c;
        }
    }
    return true;
}

bool WriteValue(std::string& out, const Value& value, int depth) {
    if (depth > PropertyList::kMaxDepth)
        return false;
    const std::string indent(static_cast<size_t>(depth - 1), '\t');
    out += indent;
    switch (value.type()) {
        case Value::Type::Null:
            return false;
        case Value::Type::Bool:
            out += value.asBool() ? "<true/>\n" : "<false/>\n";
            return true;
        case Value::Type::Int:
            out += "<integer>" + std::to_string(value.asInt()) + "</integer>\n";
            return true;
        case Value::Type::UInt:
            out += "<integer>" + std::to_string(value.asUInt()) + "</integer>\n";
            return true;
        case Value::Type::Double: {
            const double d = value.asDouble();
            char buffer[64];
            auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
            out += "<real>" + std::string(buffer, result.ptr) + "</real>\n";
            return true;
        }
        case Value::Type::Text:
            out += "<string>";
            if (!AppendEscaped(out, value.asText()))
                return false;
            out += "</string>\n";
            return true;
        case Value::Type::Bytes:
            out += "<data>" + Base64Encode(value.asBytes()) + "</data>\n";
            return true;
        case Value::Type::Array:
            if (value.size() == 0) {
                out += "<array/>\n";
                return true;
            }
            out += "<array>\n";
            for (const Value& element : value.asArray()) {
                if (!WriteValue(out, element, depth + 1))
                    return false;
            }
            out += indent + "</array>\n";
            return true;
        case Value::Type::Dict:
            if (value.size() == 0) {
                out += "<dict/>\n";
                return true;
            }
            out += "<dict>\n";
            for (const auto& [key, member] : value.asDict()) {
                out += indent + "\t<key>";
                if (!AppendEscaped(out, key))
                    return false;
                out += "</key>\n";
                if (!WriteValue(out, member, depth + 1))
                    return false;
            }
            out += indent + "</dict>\n";
            return true;
    }
    return false;
}

}  // namespace

std::optional<Value> PropertyList::fromXml(std::string_view xml, Error* error) {
    // TinyXML takes a lead byte's length on trust, so what is not UTF-8 is refused first.
    if (const int line = FirstInvalidUtf8Line(xml)) {
        if (error)
            *error = Error::atLine(kErrorDomain, 1, line, "not UTF-8");
        return std::nullopt;
    }
    ProtectedXml protectedXml(xml);
    if (const int line = protectedXml.tooDeepLine()) {
        if (error)
            *error = Error::atLine(kErrorDomain, 1, line, "nested deeper than " + std::to_string(kMaxDepth) + " levels");
        return std::nullopt;
    }
    return PlistReader(protectedXml).Read(error);
}

std::optional<std::string> PropertyList::toXml(const Value& value) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    if (!WriteValue(out, value, 1))
        return std::nullopt;
    out += "</plist>\n";
    return out;
}

std::optional<Value> PropertyList::readFile(const std::string& path, Error* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) {
            Value::Dict info;
            info.emplace(Error::kLocalizedDescriptionKey, Value("cannot read " + path));
            *error = Error(kErrorDomain, 2, std::move(info));
        }
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return fromXml(text.str(), error);
}

}  // namespace zmplatform
