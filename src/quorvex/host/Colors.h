#pragma once
#include <cstdint>
// Colours are 32-bit: 0x00BBGGRR for a plain colour, or 0x800000nn for the system colour nn.
namespace qvkm::color {
inline constexpr std::int32_t WindowBackground = static_cast<std::int32_t>(0x80000005u);
inline constexpr std::int32_t WindowText = static_cast<std::int32_t>(0x80000008u);
inline constexpr std::int32_t ButtonFace = static_cast<std::int32_t>(0x8000000Fu);
inline constexpr std::int32_t ButtonText = static_cast<std::int32_t>(0x80000012u);
inline constexpr bool isSystem(std::int32_t c) { return (static_cast<std::uint32_t>(c) & 0xFF000000u) == 0x80000000u; }
} // namespace qvkm::color
