#include "ZODudu/rfb/SecTypes.h"

#include <strings.h>

#include <string>

namespace rfb {

namespace {

struct SecTypeName {
    int num;
    const char* name;
};

const SecTypeName names[] = {{secTypeNone, "None"}, {secTypeVncAuth, "VncAuth"}, {secTypeRA2, "RA2"},
                             {secTypeRA2ne, "RA2ne"}, {secTypeSSPI, "SSPI"},      {secTypeSSPIne, "SSPIne"}};

}  // namespace

int secTypeNum(const char* name) {
    if (!name) return secTypeInvalid;
    for (const SecTypeName& n : names)
        if (strcasecmp(name, n.name) == 0) return n.num;
    return secTypeInvalid;
}

const char* secTypeName(int num) {
    for (const SecTypeName& n : names)
        if (n.num == num) return n.name;
    return "[unknown secType]";
}

std::list<rdr::U8> parseSecTypes(const char* types) {
    std::list<rdr::U8> result;
    if (!types) return result;
    std::string all(types);
    size_t start = 0;
    while (start <= all.size()) {
        size_t comma = all.find(',', start);
        if (comma == std::string::npos) comma = all.size();
        int n = secTypeNum(all.substr(start, comma - start).c_str());
        if (n != secTypeInvalid) result.push_back(rdr::U8(n));
        start = comma + 1;
    }
    return result;
}

}  // namespace rfb
