// The one-dimensional Modified Huffman code of group 3 fax: terminating codes (runs 0-63) and
// make-up codes (64-1728) for white and for black, and the extended make-up codes (1792-2560)
// shared by both colours. Codes are kept with their first transmitted bit in bit 0, the bit
// order of SFF line data, and compared under a mask of their length.
#pragma once

#include <cstdint>

namespace kx {

struct TMHCode {
    std::uint16_t Code = 0; // first bit in bit 0
    std::uint8_t Length = 0;
};

// The codes of a run: run 0-63 for the terminating codes, a multiple of 64 from 64 to 2560 for
// the make-up codes (1792 and up are the extended ones).
TMHCode MHTerminationCode(int run, bool black);
TMHCode MHMakeUpCode(int run, bool black);

// code is a 16-bit look-ahead whose bit 0 is the next bit of the line. The first entry whose
// code equals the look-ahead under its length's mask gives the code's length in bits and its run.
bool MHSearchTerminationCode(std::uint16_t code, int& length, int& run, bool black);
bool MHSearchMakeUp(std::uint16_t code, int& length, int& run, bool black);

} // namespace kx
