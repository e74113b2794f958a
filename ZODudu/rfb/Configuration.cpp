#include "ZODudu/rfb/Configuration.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/HexStream.h"
#include "ZODudu/rfb/LogWriter.h"
#include "ZODudu/rfb/StringUtil.h"

namespace rfb {

static LogWriter configLog("Config");

Configuration::Configuration(const char* name) : name(strDup(name ? name : "")) {}

Configuration::~Configuration() {
    // Parameters that outlive their configuration no longer point at it.
    std::lock_guard<std::mutex> g(lock);
    for (VoidParameter* p = first; p; p = p->next_) p->conf = nullptr;
    strFree(name);
}

Configuration* Configuration::global() {
    static Configuration* conf = new Configuration("Global");
    return conf;
}

VoidParameter* Configuration::head() {
    std::lock_guard<std::mutex> g(lock);
    return first;
}

void Configuration::add(VoidParameter* p) {
    std::lock_guard<std::mutex> g(lock);
    p->next_ = first;
    first = p;
}

void Configuration::remove(VoidParameter* p) {
    std::lock_guard<std::mutex> g(lock);
    for (VoidParameter** link = &first; *link; link = &(*link)->next_) {
        if (*link == p) {
            *link = p->next_;
            return;
        }
    }
}

// -- VoidParameter

VoidParameter::VoidParameter(const char* name, const char* desc, Configuration* conf)
    : name(name), description(desc), conf(conf ? conf : Configuration::global()) {
    this->conf->add(this);
}

VoidParameter::~VoidParameter() {
    if (conf) conf->remove(this);
}

bool VoidParameter::setParam() { return false; }
bool VoidParameter::isBool() const { return false; }
void VoidParameter::setImmutable() { immutable.store(true); }

// -- BoolParameter

BoolParameter::BoolParameter(const char* name, const char* desc, bool v, Configuration* conf)
    : VoidParameter(name, desc, conf), value(v), defValue(v) {}

bool BoolParameter::setParam(const char* v) {
    if (isImmutable()) return true;
    if (v && (*v == '\0' || strcasecmp(v, "1") == 0 || strcasecmp(v, "on") == 0 ||
              strcasecmp(v, "true") == 0 || strcasecmp(v, "yes") == 0)) {
        setParam(true);
    } else if (v && (strcasecmp(v, "0") == 0 || strcasecmp(v, "off") == 0 ||
                     strcasecmp(v, "false") == 0 || strcasecmp(v, "no") == 0)) {
        setParam(false);
    } else {
        configLog.error("Bool parameter %s: invalid value '%s'", getName(), v ? v : "<null>");
        return false;
    }
    return true;
}

bool BoolParameter::setParam() {
    setParam(true);
    return true;
}

void BoolParameter::setParam(bool b) {
    if (isImmutable()) return;
    value.store(b, std::memory_order_relaxed);
}

bool BoolParameter::exchange(bool b) {
    if (isImmutable()) return value.load(std::memory_order_relaxed);
    return value.exchange(b, std::memory_order_relaxed);
}

char* BoolParameter::getDefaultStr() const { return strDup(defValue ? "1" : "0"); }
char* BoolParameter::getValueStr() const { return strDup(bool(*this) ? "1" : "0"); }
bool BoolParameter::isBool() const { return true; }

// -- IntParameter

IntParameter::IntParameter(const char* name, const char* desc, int v, int minValue, int maxValue,
                           Configuration* conf)
    : VoidParameter(name, desc, conf), value(v), defValue(v), minValue(minValue), maxValue(maxValue) {}

bool IntParameter::setParam(const char* v) {
    if (isImmutable()) return true;
    if (!v) return false;
    // atoi's reading, without its undefined result for numbers beyond the range of int: those
    // are refused as out of range.
    errno = 0;
    long long n = std::strtoll(v, nullptr, 10);
    if (errno == ERANGE || n < minValue || n > maxValue) return false;
    return setParam(int(n));
}

bool IntParameter::setParam(int v) {
    if (isImmutable()) return true;
    if (v < minValue || v > maxValue) return false;
    value.store(v, std::memory_order_relaxed);
    return true;
}

static char* intText(int v) {
    char* s = new char[16];
    std::snprintf(s, 16, "%d", v);
    return s;
}

char* IntParameter::getDefaultStr() const { return intText(defValue); }
char* IntParameter::getValueStr() const { return intText(int(*this)); }

// -- StringParameter

static const char* nonNullDefault(const char* v, const char* name) {
    if (!v) {
        std::fprintf(stderr, "Default value <null> for %s not allowed\n", name);
        throw rdr::Exception("Default value <null> not allowed");
    }
    return v;
}

StringParameter::StringParameter(const char* name, const char* desc, const char* v, Configuration* conf)
    : VoidParameter(name, desc, conf), value(strDup(nonNullDefault(v, name))), defValue(v) {}

StringParameter::~StringParameter() { strFree(value); }

bool StringParameter::setParam(const char* v) {
    if (isImmutable()) return true;
    if (!v) throw rdr::Exception("setParam(<null>) not allowed");
    char* copy = strDup(v);
    std::lock_guard<std::mutex> g(lock);
    strFree(value);
    value = copy;
    return true;
}

char* StringParameter::getDefaultStr() const { return strDup(defValue); }

char* StringParameter::getValueStr() const {
    std::lock_guard<std::mutex> g(lock);
    return strDup(value);
}

// -- BinaryParameter

static char* copyBytes(const void* v, int len) {
    if (!v || len <= 0) return nullptr;
    char* r = new char[size_t(len)];
    std::memcpy(r, v, size_t(len));
    return r;
}

BinaryParameter::BinaryParameter(const char* name, const char* desc, const void* v, int len, Configuration* conf)
    : VoidParameter(name, desc, conf), defValue(static_cast<const char*>(v)), defLength(v && len > 0 ? len : 0) {
    value = copyBytes(v, len);
    length = value ? len : 0;
}

BinaryParameter::~BinaryParameter() { delete[] value; }

bool BinaryParameter::setParam(const char* v) {
    if (isImmutable()) return true;
    char* bytes = nullptr;
    int len = 0;
    if (!v || !rdr::HexInStream::hexStrToBin(v, &bytes, &len)) return false;
    std::lock_guard<std::mutex> g(lock);
    delete[] value;
    value = bytes;
    length = len;
    return true;
}

void BinaryParameter::setParam(const void* v, int len) {
    if (isImmutable()) return;
    char* bytes = copyBytes(v, len);
    std::lock_guard<std::mutex> g(lock);
    delete[] value;
    value = bytes;
    length = bytes ? len : 0;
}

char* BinaryParameter::getDefaultStr() const { return rdr::HexOutStream::binToHexStr(defValue, defLength); }

char* BinaryParameter::getValueStr() const {
    std::lock_guard<std::mutex> g(lock);
    return rdr::HexOutStream::binToHexStr(value, length);
}

void BinaryParameter::getData(void** data, int* len) const {
    std::lock_guard<std::mutex> g(lock);
    if (len) *len = length;
    if (data) *data = copyBytes(value, length);
}

}  // namespace rfb
