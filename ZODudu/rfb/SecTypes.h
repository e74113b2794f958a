// RFB security type numbers and their names.
#pragma once

#include <list>

#include "ZODudu/rfb/RdrTypes.h"

namespace rfb {

const rdr::U8 secTypeInvalid = 0;
const rdr::U8 secTypeNone = 1;
const rdr::U8 secTypeVncAuth = 2;
const rdr::U8 secTypeRA2 = 5;
const rdr::U8 secTypeRA2ne = 6;
const rdr::U8 secTypeSSPI = 7;
const rdr::U8 secTypeSSPIne = 8;

// SecurityResult values.
const rdr::U32 secResultOK = 0;
const rdr::U32 secResultFailed = 1;
const rdr::U32 secResultTooMany = 2;

// The number of a name (any case); 0 for any other text.
int secTypeNum(const char* name);
// "None", "VncAuth", "RA2", "RA2ne", "SSPI", "SSPIne"; "[unknown secType]" for other numbers.
const char* secTypeName(int num);
// The numbers of the comma-separated names that secTypeNum knows, in order (unknown ones are
// dropped, repeats kept).
std::list<rdr::U8> parseSecTypes(const char* types);

}  // namespace rfb
