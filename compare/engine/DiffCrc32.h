#pragma once
// The CRC-32 of the line keys (reflected EDB88320, initial FFFFFFFF, final complement) over
// UTF-16 code units taken as little-endian bytes. Internal to the compare tools.
#include <cstddef>
#include <cstdint>

// CRC-32 of n code units.
std::uint32_t Crc32Units(const std::uint16_t* Units, std::size_t n);
// The same for units given as their low bytes only (every unit below 0x100).
std::uint32_t Crc32NarrowBytes(const std::uint8_t* Bytes, std::size_t n);
