#pragma once

// The desktop metrics our controls were laid out against: the values Windows
// reports at 96 DPI with its default theme. Every control reads them from here so
// that widths, strips and placements come out the same on any Linux desktop.
// The screen height is not in this table: it is always the real screen's.
namespace SystemMetrics {
inline constexpr int SM_CXEDGE = 2;     // width of a 3-D border edge
inline constexpr int SM_CYEDGE = 2;     // height of a 3-D border edge
inline constexpr int SM_CXHTHUMB = 17;  // width of a horizontal scroll bar's thumb
inline constexpr int SM_CXVSCROLL = 17; // width of a vertical scroll bar
inline constexpr int SM_CYHSCROLL = 17; // height of a horizontal scroll bar
inline constexpr int SM_CYCAPTION = 23; // height of a window caption
} // namespace SystemMetrics
