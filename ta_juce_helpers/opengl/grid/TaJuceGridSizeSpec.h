#pragma once

#include <cstdint>
#include <vector>

/** The size record of one grid row or column. */
struct TaJuceGridSizeSpec
{
    bool fixed = false;               // size in pixels when set, a weight when clear
    std::int32_t size = 100;          // pixels or weight
    std::int32_t computedSize = -1;   // pixels given by the last layout, -1 until then
    std::int32_t minSize = -1;        // minimum pixels; 0 or less means none
    std::int32_t maxSize = -1;        // maximum pixels; -1 means none (0 caps nothing but takes no leftover)
    std::int32_t defaultPlacement = 0;// placement of cells that have none; 0 = none
    bool hidden = false;              // 0 pixels and no gap
};

/** Distributes 'available' pixels over the records (see TaJuceGridComponent): fixed and zero
    sizes first, then weights with minimums and maximums, then the leftover pixels by mode.
    Returns where the first entry starts: the leftover for modes 0 and 2, half of it for 5, else
    0. 'pinned' is the caller's working set (its size is kept, so a layout allocates nothing once
    it is large enough). */
int distributeSizes (TaJuceGridSizeSpec* records, int count, int available, int mode, std::vector<bool>& pinned);
