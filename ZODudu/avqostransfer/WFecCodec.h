// Systematic Reed-Solomon erasure code over GF(2^8) (polynomial 0x11D) for the FEC of the media
// streams: k equal-length source packets are protected by up to n - k repair packets, and any k
// of the n packets of a group give the k sources back.
//
// The encoding matrix is a Vandermonde matrix of the points 0, alpha^0, alpha^1, ... turned
// systematic by multiplying it with the inverse of its top k x k block; rows 0..k-1 are the
// identity and row i >= k gives the coefficients of repair packet i. A repair row depends only
// on its index and on k, so repair packet i of a code (k, n) equals repair packet i of a code
// (k, m) for every i below both n and m; the FEC decoder relies on it.
//
// Problems are reported by a null record or a return value of 1, with one line on the standard
// error stream. A code record is immutable between wfec_new and wfec_free: any number of
// threads may encode and decode with it at once, each on its own buffers.
#pragma once

#include <cstdint>

namespace avqos_transfer {

struct wfec_code {
    uint64_t magic;        // k ^ n ^ 0xFECC0DEC ^ address of enc_matrix
    int k;                 // source packets of a group
    int n;                 // source and repair packets of a group
    uint8_t* enc_matrix;   // n rows of k bytes
};

// A code for k sources and n packets in all; null (with a line on stderr) unless
// 1 <= k <= n <= 256, or when memory runs out.
wfec_code* wfec_new(int k, int n);

// Packet index of the group into out (size bytes): a source (index < k) is copied, a repair
// packet (k <= index < n) computed from the k sources. Any other index, a null code or a null
// buffer writes nothing (a line on stderr).
void wfec_encode(const wfec_code* code, const uint8_t* const* src, uint8_t* out, int index, int size);

// packets: k buffers of size bytes; indices: the packet index each holds (distinct, below n).
// 0 on success: the arrays are reordered so that packets[i] holds source i for every i below
// k, and the buffers that held repair packets now hold the sources restored into them (their
// entries in indices keep the repair index). 1 for a null or bad argument, a repeated or
// out-of-range index, a set that cannot be solved, or no memory; the packet bytes are then
// unchanged (their order may not be).
int wfec_decode(const wfec_code* code, uint8_t** packets, int* indices, int size);

// Frees a record from wfec_new. A null record or one whose magic does not match is left alone
// ("bad parameters to wfec_free" on stderr).
void wfec_free(wfec_code* code);

// Inverts in place the k x k Vandermonde matrix whose row i is (p_i^0, p_i^1, ..., p_i^(k-1)).
// 0 on success (nothing to do for k = 1); 1 when memory runs out. The points must be distinct.
int winvert_vdm(uint8_t* matrix, int k);

// Inverts in place a k x k matrix by Gauss-Jordan elimination; 0 on success, 1 when it is
// singular or memory runs out (the matrix is then undefined).
int wfec_invert_matrix(uint8_t* matrix, int k);

}  // namespace avqos_transfer
