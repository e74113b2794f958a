#include "platform/foundation/KeyedArchive.h"

#include <cstring>

namespace zmplatform {

namespace {

constexpr char kArchiveMagic[4] = {'z', 'm', 'k', 'a'};

enum ArchiveTag : uint8_t {
    kTagNull = 0,
    kTagFalse = 1,
    kTagTrue = 2,
    kTagInt = 3,
    kTagUInt = 4,
    kTagDouble = 5,
    kTagText = 6,
    kTagBytes = 7,
    kTagArray = 8,
    kTagRecord = 9,
};

void PutNumber(Value::Bytes& out, uint64_t n) {
    do {
        uint8_t byte = n & 0x7f;
        n >>= 7;
        out.push_back(n ? byte | 0x80 : byte);
    } while (n);
}

void PutFixed(Value::Bytes& out, uint64_t bits) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void PutChunk(Value::Bytes& out, const void* data, size_t size) {
    PutNumber(out, size);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

void PutValue(Value::Bytes& out, const Value& value) {
    switch (value.type()) {
        case Value::Type::Null: out.push_back(kTagNull); break;
        case Value::Type::Bool: out.push_back(value.asBool() ? kTagTrue : kTagFalse); break;
        case Value::Type::Int:
            out.push_back(kTagInt);
            PutFixed(out, static_cast<uint64_t>(value.asInt()));
            break;
        case Value::Type::UInt:
            out.push_back(kTagUInt);
            PutFixed(out, value.asUInt());
            break;
        case Value::Type::Double: {
            out.push_back(kTagDouble);
            double d = value.asDouble();
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            PutFixed(out, bits);
            break;
        }
        case Value::Type::Text:
            out.push_back(kTagText);
            PutChunk(out, value.asText().data(), value.asText().size());
            break;
        case Value::Type::Bytes:
            out.push_back(kTagBytes);
            PutChunk(out, value.asBytes().data(), value.asBytes().size());
            break;
        case Value::Type::Array:
            out.push_back(kTagArray);
            PutNumber(out, value.size());
            for (const Value& element : value.asArray())
                PutValue(out, element);
            break;
        case Value::Type::Dict:
            out.push_back(kTagRecord);
            PutNumber(out, value.size());
            for (const auto& [key, member] : value.asDict()) {
                PutChunk(out, key.data(), key.size());
                PutValue(out, member);
            }
            break;
    }
}

class ArchiveReader {
public:
    ArchiveReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    std::optional<Value> Read(Error* error) {
        if (m_size < sizeof kArchiveMagic || std::memcmp(m_data, kArchiveMagic, sizeof kArchiveMagic) != 0)
            return Fail(error, KeyedUnarchiver::NotAnArchive, "not a keyed archive");
        m_pos = sizeof kArchiveMagic;
        if (m_pos == m_size)
            return Fail(error, KeyedUnarchiver::Truncated, "archive truncated before its version");
        if (m_data[m_pos] == 0 || m_data[m_pos] > KeyedArchiver::kVersion)
            return Fail(error, KeyedUnarchiver::UnsupportedVersion,
                        "archive version " + std::to_string(m_data[m_pos]) + " is not supported");
        ++m_pos;
        Value root;
        if (!ReadValue(root, 0))
            return Fail(error, m_code, m_why);
        if (m_pos != m_size)
            return Fail(error, KeyedUnarchiver::Malformed, "bytes after the archive's value");
        return root;
    }

private:
    std::optional<Value> Fail(Error* error, int64_t code, const std::string& why) {
        if (error) {
            Value::Dict info;
            info.emplace(Error::kLocalizedDescriptionKey, Value(why + " (at byte " + std::to_string(m_pos) + ")"));
            *error = Error(KeyedUnarchiver::kErrorDomain, code, std::move(info));
        }
        return std::nullopt;
    }

    bool Stop(int64_t code, const char* why) {
        m_code = code;
        m_why = why;
        return false;
    }

    bool Number(uint64_t& n) {
        n = 0;
        for (int shift = 0; shift < 70; shift += 7) {
            if (m_pos == m_size)
                return Stop(KeyedUnarchiver::Truncated, "archive truncated in a length");
            uint8_t byte = m_data[m_pos++];
            if (shift == 63 && byte > 1)
                return Stop(KeyedUnarchiver::Malformed, "length out of range");
            n |= static_cast<uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return true;
        }
        return Stop(KeyedUnarchiver::Malformed, "length out of range");
    }

    bool Fixed(uint64_t& bits) {
        if (m_size - m_pos < 8)
            return Stop(KeyedUnarchiver::Truncated, "archive truncated in a number");
        bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= static_cast<uint64_t>(m_data[m_pos + i]) << (8 * i);
        m_pos += 8;
        return true;
    }

    bool Chunk(const uint8_t*& start, size_t& size) {
        uint64_t n;
        if (!Number(n))
            return false;
        if (n > m_size - m_pos)
            return Stop(KeyedUnarchiver::Truncated, "archive truncated in a text or bytes");
        start = m_data + m_pos;
        size = static_cast<size_t>(n);
        m_pos += size;
        return true;
    }

    // A count of values, each taking at least one byte.
    bool Count(uint64_t& n) {
        if (!Number(n))
            return false;
        if (n > m_size - m_pos)
            return Stop(KeyedUnarchiver::Truncated, "archive truncated in an array or record");
        return true;
    }

    bool ReadValue(Value& out, int depth) {
        if (m_pos == m_size)
            return Stop(KeyedUnarchiver::Truncated, "archive truncated before a value");
        const uint8_t tag = m_data[m_pos++];
        uint64_t bits;
        const uint8_t* start;
        size_t size;
        switch (tag) {
            case kTagNull: out = Value(); return true;
            case kTagFalse: out = Value(false); return true;
            case kTagTrue: out = Value(true); return true;
            case kTagInt:
                if (!Fixed(bits)) return false;
                out = Value(static_cast<int64_t>(bits));
                return true;
            case kTagUInt:
                if (!Fixed(bits)) return false;
                out = Value(bits);
                return true;
            case kTagDouble: {
                if (!Fixed(bits)) return false;
                double d;
                std::memcpy(&d, &bits, sizeof d);
                out = Value(d);
                return true;
            }
            case kTagText:
                if (!Chunk(start, size)) return false;
                out = Value(std::string(reinterpret_cast<const char*>(start), size));
                return true;
            case kTagBytes:
                if (!Chunk(start, size)) return false;
                out = Value(Value::Bytes(start, start + size));
                return true;
            case kTagArray:
            case kTagRecord:
                return ReadContainer(out, tag == kTagRecord, depth + 1);
            default:
                --m_pos;
                return Stop(KeyedUnarchiver::Malformed, "unknown value tag");
        }
    }

    bool ReadContainer(Value& out, bool record, int depth) {
        if (depth > KeyedUnarchiver::kMaxDepth)
            return Stop(KeyedUnarchiver::Malformed, "archive nested too deeply");
        uint64_t count;
        if (!Count(count))
            return false;
        Value::Array array;
        Value::Dict dict;
        for (uint64_t i = 0; i < count; ++i) {
            Value element;
            if (!record) {
                if (!ReadValue(element, depth))
                    return false;
                array.push_back(std::move(element));
                continue;
            }
            const uint8_t* start;
            size_t size;
            if (!Chunk(start, size))
                return false;
            std::string key(reinterpret_cast<const char*>(start), size);
            if (dict.count(key))
                return Stop(KeyedUnarchiver::Malformed, "key repeated in a record");
            if (!ReadValue(element, depth))
                return false;
            dict.emplace(std::move(key), std::move(element));
        }
        out = record ? Value(std::move(dict)) : Value(std::move(array));
        return true;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    int64_t m_code = 0;
    std::string m_why;
};

bool AcceptsBool(const Value& v) { return v.type() == Value::Type::Bool; }
bool AcceptsNumber(const Value& v) { return v.isNumber(); }
bool AcceptsText(const Value& v) { return v.type() == Value::Type::Text; }
bool AcceptsBytes(const Value& v) { return v.type() == Value::Type::Bytes; }
bool AcceptsRecord(const Value& v) { return v.type() == Value::Type::Dict; }
bool AcceptsArray(const Value& v) { return v.type() == Value::Type::Array; }

bool AcceptsRecords(const Value& v) {
    if (!AcceptsArray(v))
        return false;
    for (const Value& element : v.asArray()) {
        if (!AcceptsRecord(element))
            return false;
    }
    return true;
}

}  // namespace

void KeyedArchiver::encodeRecords(const std::string& key, const std::vector<KeyedArchiver>& records) {
    Value::Array array;
    array.reserve(records.size());
    for (const KeyedArchiver& record : records)
        array.emplace_back(record.m_record);
    m_record[key] = Value(std::move(array));
}

Value::Bytes KeyedArchiver::archive(const Value& root) {
    Value::Bytes out(kArchiveMagic, kArchiveMagic + sizeof kArchiveMagic);
    out.push_back(kVersion);
    PutValue(out, root);
    return out;
}

std::optional<Value> KeyedUnarchiver::unarchive(const uint8_t* data, size_t size, Error* error) {
    return ArchiveReader(data, size).Read(error);
}

std::optional<KeyedUnarchiver> KeyedUnarchiver::forData(const Value::Bytes& data, Error* error) {
    std::optional<Value> root = unarchive(data, error);
    if (!root)
        return std::nullopt;
    if (root->type() != Value::Type::Dict) {
        if (error) {
            Value::Dict info;
            info.emplace(Error::kLocalizedDescriptionKey, Value("the archive's root is not a record"));
            *error = Error(kErrorDomain, WrongType, std::move(info));
        }
        return std::nullopt;
    }
    return KeyedUnarchiver(root->asDict());
}

const Value* KeyedUnarchiver::lookUp(const std::string& key, bool (*accepts)(const Value&), const char* wanted) {
    auto it = m_record.find(key);
    if (it == m_record.end())
        return nullptr;
    if (accepts(it->second))
        return &it->second;
    if (!m_failed) {
        m_failed = true;
        Value::Dict info;
        info.emplace(Error::kLocalizedDescriptionKey, Value("the value for \"" + key + "\" is not " + wanted));
        m_error = Error(kErrorDomain, WrongType, std::move(info));
    }
    return nullptr;
}

bool KeyedUnarchiver::decodeBool(const std::string& key) {
    const Value* v = lookUp(key, AcceptsBool, "a boolean");
    return v && v->asBool();
}

int64_t KeyedUnarchiver::decodeInt(const std::string& key) {
    const Value* v = lookUp(key, AcceptsNumber, "a number");
    return v ? v->asInt() : 0;
}

uint64_t KeyedUnarchiver::decodeUInt(const std::string& key) {
    const Value* v = lookUp(key, AcceptsNumber, "a number");
    return v ? v->asUInt() : 0;
}

double KeyedUnarchiver::decodeDouble(const std::string& key) {
    const Value* v = lookUp(key, AcceptsNumber, "a number");
    return v ? v->asDouble() : 0.0;
}

std::optional<std::string> KeyedUnarchiver::decodeText(const std::string& key) {
    const Value* v = lookUp(key, AcceptsText, "a text");
    return v ? std::optional<std::string>(v->asText()) : std::nullopt;
}

std::optional<Value::Bytes> KeyedUnarchiver::decodeBytes(const std::string& key) {
    const Value* v = lookUp(key, AcceptsBytes, "bytes");
    return v ? std::optional<Value::Bytes>(v->asBytes()) : std::nullopt;
}

std::optional<KeyedUnarchiver> KeyedUnarchiver::decodeRecord(const std::string& key) {
    const Value* v = lookUp(key, AcceptsRecord, "a record");
    return v ? std::optional<KeyedUnarchiver>(KeyedUnarchiver(v->asDict())) : std::nullopt;
}

std::optional<std::vector<KeyedUnarchiver>> KeyedUnarchiver::decodeRecords(const std::string& key) {
    const Value* v = lookUp(key, AcceptsRecords, "an array of records");
    if (!v)
        return std::nullopt;
    std::vector<KeyedUnarchiver> records;
    for (const Value& element : v->asArray())
        records.emplace_back(element.asDict());
    return records;
}

std::optional<Value::Array> KeyedUnarchiver::decodeArray(const std::string& key) {
    const Value* v = lookUp(key, AcceptsArray, "an array");
    return v ? std::optional<Value::Array>(v->asArray()) : std::nullopt;
}

}  // namespace zmplatform
