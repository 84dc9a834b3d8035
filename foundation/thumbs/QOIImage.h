#pragma once
// The QOI ("Quite OK Image") format: a small lossless RGB/RGBA format that no WIC decoder reads.
// Portable (no <windows.h>): the decoder is fuzzed natively.
#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes a whole QOI file. Pixels: Width*Height*4 bytes, top-down, B, G, R, A order, straight
// alpha (A = 255 for RGB files). False for anything that is not a complete, sane QOI picture
// (pictures over 400 million pixels are refused).
bool DecodeQOI(const std::uint8_t* Data, std::size_t Size, int& Width, int& Height, std::vector<std::uint8_t>& Pixels);
