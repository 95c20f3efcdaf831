#pragma once

class CSkinListCtrl;

// The look the main window gives its picker's drop-down: the skin, the window's
// blue ground with dark-blue text, report view with grid lines, full-row selection
// and info tips, the five network columns and the skinned header.
void ConfigureDropList(CSkinListCtrl& list);
