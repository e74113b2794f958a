// Base64 with the standard alphabet and "=" padding (RFC 4648).
#pragma once

class CBase64 {
public:
    // Characters the encoded form of n bytes takes (without terminator).
    static int GetEncodeLen(int n);

    // Encodes n bytes into out and terminates the text. Needs GetEncodeLen(n) + 1 bytes of out.
    // Returns the number of characters written; 0 when n is below 1; -1 (nothing written) when
    // out is null or too small.
    static int EncodeBase64(const unsigned char* in, int n, unsigned char* out, int size);

    // Decodes the whole groups of 4 characters of in (a trailing partial group is ignored).
    // Needs n * 3 / 4 bytes of out; a terminator follows the bytes when room remains. Returns the
    // number of bytes written; 0 when n is below 1; -1 when out is null or too small, or for a
    // character outside the alphabet or padding anywhere but at the end of the last group.
    static int DecodeBase64(const unsigned char* in, int n, unsigned char* out, int size);
};
