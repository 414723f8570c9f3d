#pragma once

// Where the display gallery's editor puts each display: plain constants (no JUCE types), so
// that the test host, which links no framework code, finds every display on the screen.
// Each display lies in a cell of a 3 x 3 grid under a title strip of its own.

namespace GalleryLayout
{
constexpr int margin = 10;                 // around the grid and between cells
constexpr int cellWidth = 380;
constexpr int cellHeight = 260;            // the title strip and the display
constexpr int titleHeight = 18;
constexpr int columns = 3, rows = 3;

constexpr int editorWidth = margin + columns * (cellWidth + margin);
constexpr int editorHeight = margin + rows * (cellHeight + margin);

/** A display's area in the editor (below its title) and its name (screenshot labels). */
struct DisplayArea
{
    const char* name;
    const char* title;
    int x, y, width, height;
};

constexpr DisplayArea cell (const char* name, const char* title, int column, int row)
{
    return { name, title, margin + column * (cellWidth + margin), margin + row * (cellHeight + margin) + titleHeight,
             cellWidth, cellHeight - titleHeight };
}

/** Every display of the toolkit, in the order the editor builds them. */
enum Index
{
    gridMeters, fittedMeter, correlationMeter,
    compositeGraph, stereoGraph, correlationGraph,
    dynamicDisplay, elevationDisplay, panelDisplay,
    numDisplays
};

constexpr DisplayArea displays[numDisplays] =
{
    cell ("grid-meters",        "Grid meters: peak of L R C LFE Ls Rs",   0, 0),
    cell ("fitted-meter",       "Fitted meter and scale: RMS of (L+R)/2", 1, 0),
    cell ("correlation-meter",  "Correlation meter: L / R",               2, 0),
    cell ("composite-graph",    "Composite graph: L and R",               0, 1),
    cell ("stereo-graph",       "Stereo graph: L against R",              1, 1),
    cell ("correlation-graph",  "Correlation by frequency: L / R",        2, 1),
    cell ("dynamic-display",    "Surround dynamic display (5.1)",         0, 2),
    cell ("elevation-display",  "Surround front view (5.1)",              1, 2),
    cell ("panel-display",      "Surround panel (5.1)",                   2, 2),
};

/** The editor's background (0xAARRGGBB), which every display covers in places. */
constexpr unsigned int backgroundColour = 0xff181c24;
} // namespace GalleryLayout
