#pragma once

// The few system metrics the controls lay themselves out by, at the values the
// program's looks were designed around (the classic desktop's defaults). Kept in
// one place so that a border or scroll-bar width never differs between controls.
namespace ControlMetrics {
inline constexpr int SM_CXEDGE = 2;     // width of a sunken three-dimensional edge
inline constexpr int SM_CYEDGE = 2;     // height of a sunken three-dimensional edge
inline constexpr int SM_CXVSCROLL = 17; // width of a vertical scroll bar
inline constexpr int SM_CYHSCROLL = 17; // height of a horizontal scroll bar
} // namespace ControlMetrics
