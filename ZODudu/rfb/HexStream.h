// Hexadecimal text helpers (binary parameters are given and shown as hex text).
#pragma once

namespace rdr {

class HexOutStream {
public:
    // 0..15 to '0'..'9', 'a'..'f'; anything else throws "intToHex failed".
    static char intToHex(int i);
    // Lower-case hex of the bytes, high nibble first; the caller frees it (delete[]).
    static char* binToHexStr(const char* data, int length);
};

class HexInStream {
public:
    // Folds c to lower case; a hex digit shifts *v by 4 bits, adds its value and gives true.
    // Anything else gives false and leaves *v alone.
    static bool readHexAndShift(char c, int* v);
    // Decodes hex text (either case) into a new buffer in *data (delete[]) and its length. The old
    // *data is freed. "" gives a null buffer and length 0. An odd length or a bad digit gives
    // false with a null buffer and length 0.
    static bool hexStrToBin(const char* s, char** data, int* length);
};

}  // namespace rdr
