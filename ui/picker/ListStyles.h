#pragma once

#include <cstdint>

// Style bits of the skinned list, as the owner window sets them.
namespace ListStyles {
inline constexpr std::uint32_t LVS_REPORT = 0x0001; // report view: columns and a header

inline constexpr std::uint32_t LVS_EX_GRIDLINES = 0x0001;     // lines between rows and columns
inline constexpr std::uint32_t LVS_EX_CHECKBOXES = 0x0004;    // a check box row counts when sizing
inline constexpr std::uint32_t LVS_EX_FULLROWSELECT = 0x0020; // selection colours span the whole row
inline constexpr std::uint32_t LVS_EX_INFOTIP = 0x0400;       // tool tip with the text of a cut-off cell
} // namespace ListStyles
