#pragma once
// friendlycode: session numbers as pronounceable codes. 30 bits in five 6-bit syllables, a consonant
// (bits 3..5) and a vowel (bits 0..2) each; leading zero syllables are left out ("TROU" is 0).
#include <cstdint>
#include <string>

class friendlycode {
public:
    static std::string getsy(std::uint32_t v);  // syllable of a 6-bit value
    static std::string utofc(std::uint32_t u);
    // Reads a code (any case). An empty text gives true and 0xFFFFFFFF: callers test for empty first.
    static bool fctou(const std::string& text, std::uint32_t& n);
};
