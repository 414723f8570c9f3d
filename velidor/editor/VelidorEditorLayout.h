#pragma once

/*  Where the alignment editor's controls lie, in editor coordinates (pixels, origin at the
    editor's top left, y down): the sizes its grids are built from and the rectangles that
    follow from them.

    Plain constants and constexpr arithmetic, no JUCE types: the editor builds its grids from
    these numbers, and the test host (which links no product code and has a JUCE of its own)
    includes this header to know where to click. The editor's tests check that the rectangles
    here are where the built editor puts its controls.

    The grids share what a row or column of weighted size gets the way the framework's grid
    does for equal weights: each of k weighted entries gets available / k, and the remainder r
    goes one pixel at a time to entry j whenever (j + 1) x r / k passes another whole number.

    The window is never wider than the usable width of its screen: when the strips would make
    it wider, it takes that width and the strips scroll between the headings column and the
    Bypass All column (the scroll arithmetic is the framework's, plain constexpr as well).
*/
#include "ta_juce_helpers/opengl/scroll/TaJuceScrollRange.h"

namespace VelidorLayout
{
struct Rect
{
    int x = 0, y = 0, w = 0, h = 0;

    constexpr int right() const noexcept   { return x + w; }
    constexpr int bottom() const noexcept  { return y + h; }
    constexpr int centreX() const noexcept { return x + w / 2; }
    constexpr int centreY() const noexcept { return y + h / 2; }
    constexpr bool contains (int px, int py) const noexcept { return px >= x && py >= y && px < x + w && py < y + h; }
    constexpr bool operator== (const Rect& o) const noexcept { return x == o.x && y == o.y && w == o.w && h == o.h; }
    constexpr bool operator!= (const Rect& o) const noexcept { return ! operator== (o); }
};

// Grid placement codes of the editor's cells (the framework grid's codes).
constexpr int placeCentred = 5;            // the control's own size, centred in its cell
constexpr int placeFullWidthMiddle = 12;   // the cell's width, the control's height, centred vertically

//==============================================================================
// The window
constexpr int defaultWidth = 430;
constexpr int defaultHeight = 350;
constexpr int maxStripsAtDefaultWidth = 4;
constexpr int wideStripWidth = 60;
constexpr int stripSpacing = 10;

// Main grid: rows (utility row, gap, control row, the channel area takes the rest) and the
// control row's columns, centred by two weighted margins.
constexpr int utilityRowHeight = 32;
constexpr int gapRowHeight = 10;
constexpr int controlRowHeight = 64;
constexpr int channelAreaTop = utilityRowHeight + gapRowHeight + controlRowHeight;   // 106
constexpr int renameColumnWidth = 24, renameGapWidth = 6, selectorColumnWidth = 86;
constexpr int selectorGapWidth = 34, alignColumnWidth = 86, alignGapWidth = 34;
constexpr int controlRowFixedWidth = renameColumnWidth + renameGapWidth + selectorColumnWidth
                                   + selectorGapWidth + alignColumnWidth + alignGapWidth;   // 270

// Sizes of the controls that keep their own size in their cells.
constexpr int buttonHeight = 24;
constexpr int renameButtonWidth = 24;
constexpr int selectorWidth = 86;
constexpr int alignButtonWidth = 86;
constexpr int cancelButtonWidth = 50;
constexpr int cancelGap = 5;
constexpr int titleButtonSize = 24;
constexpr int groupNameWidth = 86;
constexpr int groupNameMaxLength = 10;

// Utility row: margin, busy icon, weighted, logo, weighted, menu button, margin.
constexpr int utilityMargin = 10, busyIconColumnWidth = 30, logoColumnWidth = 200, titleColumnWidth = 30;
constexpr int utilityFixedWidth = 2 * utilityMargin + busyIconColumnWidth + logoColumnWidth + titleColumnWidth;   // 280

// Channel area: five weighted rows (reference, polarity, delay, bypass, name) and a bottom
// margin.
constexpr int channelRows = 5;
constexpr int channelBottomMargin = 20;
constexpr int stripControlHeight = 24;
constexpr int referenceButtonSize = 24;
constexpr int audioIconSize = 8;
constexpr int audioIconColumnWidth = 12;
constexpr int bypassAllWidth = 50, bypassAllHeight = 35;
constexpr int trackNameMaxLength = 15;
constexpr int stereoNameLength = trackNameMaxLength - 3;   // 12 characters and "[L]" or "[R]"
constexpr int maxStrips = 64;                               // the arithmetic below; more strips have no table here

// Scrolling strips: the bar lies in the bottom margin, under the strips; one wheel notch
// scrolls one strip and its spacer.
constexpr int scrollBarThickness = 6;
constexpr int scrollThumbMinLength = 24;
constexpr int scrollStep = wideStripWidth + stripSpacing;   // 70

// The correlation threshold control lies below the window, out of sight and reach.
constexpr Rect thresholdControl { 29, 390, 57, 22 };

// Report of channels without correlation: a panel centred in the editor, Close at its
// bottom right.
constexpr int reportPanelWidth = 300, reportPanelHeight = 200;
constexpr int closeButtonWidth = 43, closeButtonHeight = 24, reportMargin = 5;

// The group selector's list opens under the selector; rows are the 12 px font's height
// (13) + 2.
constexpr int selectorListRowHeight = 15;

//==============================================================================
/** What entry j of k equally weighted entries gets of `available` pixels (see above). */
constexpr int weightedShare (int available, int count, int j) noexcept
{
    if (count <= 0 || available <= 0)
        return 0;
    const int base = available / count, rest = available % count;
    return base + ((j + 1) * rest) / count - (j * rest) / count;
}

/** Width of a channel column for n strips: 100, 90, 80, 70, 60 for 0 to 4, then 60. */
constexpr int stripWidthFor (int numStrips) noexcept
{
    return numStrips > maxStripsAtDefaultWidth ? wideStripWidth
                                               : (10 * (10 - numStrips) > wideStripWidth ? 10 * (10 - numStrips) : wideStripWidth);
}

/** Editor width for n strips: 430 up to four, then 10 (n + 3) + 60 (n + 2). */
constexpr int editorWidthFor (int numStrips) noexcept
{
    return numStrips <= maxStripsAtDefaultWidth ? defaultWidth
                                                : stripSpacing * (numStrips + 3) + wideStripWidth * (numStrips + 2);
}

/** True when n strips need a window wider than maxWidth (0 or less: no limit), so that they
    scroll; the window is never made narrower than the default width. */
constexpr bool stripsScroll (int numStrips, int maxWidth) noexcept
{
    return maxWidth > 0 && editorWidthFor (numStrips) > (maxWidth > defaultWidth ? maxWidth : defaultWidth);
}

/** Editor width for n strips within maxWidth (0 or less: no limit; never below the default). */
constexpr int editorWidthFor (int numStrips, int maxWidth) noexcept
{
    return stripsScroll (numStrips, maxWidth) ? (maxWidth > defaultWidth ? maxWidth : defaultWidth)
                                              : editorWidthFor (numStrips);
}

/** The scrolled strips' content: a spacer, then each strip followed by a spacer. */
constexpr int scrolledContentWidth (int numStrips) noexcept
{
    return stripSpacing + numStrips * (wideStripWidth + stripSpacing);
}

/** Where strip i starts in the scrolled content. */
constexpr int scrolledStripX (int i) noexcept
{
    return stripSpacing + i * (wideStripWidth + stripSpacing);
}

//==============================================================================
// The fixed controls, for an editor `width` pixels wide (default height).

constexpr int controlRowLeft (int width) noexcept         { return weightedShare (width - controlRowFixedWidth, 2, 0); }
constexpr int controlRowTop() noexcept                    { return utilityRowHeight + gapRowHeight; }
constexpr int controlRowButtonY() noexcept                { return controlRowTop() + controlRowHeight / 2 - buttonHeight / 2; }

constexpr Rect renameButton (int width = defaultWidth) noexcept
{
    return { controlRowLeft (width) + renameColumnWidth / 2 - renameButtonWidth / 2, controlRowButtonY(), renameButtonWidth, buttonHeight };
}

constexpr Rect groupSelector (int width = defaultWidth) noexcept
{
    return { controlRowLeft (width) + renameColumnWidth + renameGapWidth + selectorColumnWidth / 2 - selectorWidth / 2,
             controlRowButtonY(), selectorWidth, buttonHeight };
}

/** The group name entry takes the selector's place while the group is renamed. */
constexpr Rect groupNameEntry (int width = defaultWidth) noexcept
{
    return { controlRowLeft (width) + renameColumnWidth + renameGapWidth + selectorColumnWidth / 2 - groupNameWidth / 2,
             controlRowButtonY(), groupNameWidth, buttonHeight };
}

constexpr Rect alignButton (int width = defaultWidth) noexcept
{
    return { controlRowLeft (width) + renameColumnWidth + renameGapWidth + selectorColumnWidth + selectorGapWidth
                 + alignColumnWidth / 2 - alignButtonWidth / 2,
             controlRowButtonY(), alignButtonWidth, buttonHeight };
}

constexpr Rect cancelButton (int width = defaultWidth) noexcept
{
    return { alignButton (width).right() + cancelGap, alignButton (width).y, cancelButtonWidth, buttonHeight };
}

/** Row k of the group selector's open list (k = 0 is the first group). */
constexpr Rect groupListRow (int k, int width = defaultWidth) noexcept
{
    return { groupSelector (width).x, groupSelector (width).bottom() + k * selectorListRowHeight, selectorWidth, selectorListRowHeight };
}

constexpr int utilityWeighted (int width, int j) noexcept   { return weightedShare (width - utilityFixedWidth, 2, j); }

constexpr Rect busyIcon() noexcept
{
    return { utilityMargin, 0, busyIconColumnWidth, utilityRowHeight };
}

constexpr Rect logo (int width = defaultWidth) noexcept
{
    return { utilityMargin + busyIconColumnWidth + utilityWeighted (width, 0), 0, logoColumnWidth, utilityRowHeight };
}

constexpr Rect titleButton (int width = defaultWidth) noexcept
{
    return { logo (width).right() + utilityWeighted (width, 1) + titleColumnWidth / 2 - titleButtonSize / 2,
             utilityRowHeight / 2 - titleButtonSize / 2, titleButtonSize, titleButtonSize };
}

constexpr Rect reportPanel (int width = defaultWidth, int height = defaultHeight) noexcept
{
    return { (width - reportPanelWidth) / 2, (height - reportPanelHeight) / 2, reportPanelWidth, reportPanelHeight };
}

constexpr Rect closeButton (int width = defaultWidth, int height = defaultHeight) noexcept
{
    return { reportPanel (width, height).x + reportPanelWidth - closeButtonWidth - reportMargin,
             reportPanel (width, height).y + reportPanelHeight - closeButtonHeight - reportMargin,
             closeButtonWidth, closeButtonHeight };
}

//==============================================================================
// The channel area.

/** Top and height of channel row r (0 reference, 1 polarity, 2 delay, 3 bypass, 4 name,
    5 bottom margin) for an editor of the default height. */
constexpr int channelRowHeight (int r) noexcept
{
    return r >= channelRows ? channelBottomMargin
                            : weightedShare (defaultHeight - channelAreaTop - channelBottomMargin, channelRows, r);
}

constexpr int channelRowTop (int r) noexcept
{
    int y = channelAreaTop;
    for (int k = 0; k < r; ++k)
        y += channelRowHeight (k);
    return y;
}

/** The columns of the channel area for n strips; bit i of `rightChannels` marks strip i as
    the right channel of a stereo instance (its spacer on the left is fixed at 10 pixels and
    holds the "-" separators). With a window limited to maxWidth the strips may scroll: then
    the columns are those at the scroll offset (clamped), and a strip may lie partly or wholly
    outside the scroll area (stripInView). */
struct ChannelColumns
{
    int numStrips = 0;
    int width = defaultWidth;     // the editor's
    int stripWidth = 0;
    int headingX = 0;
    int stripX[maxStrips] {};
    int separatorX[maxStrips] {};  // the spacer left of strip i
    int bypassAllX = 0;

    // Scrolling strips (all 0 when they do not scroll)
    bool scrolls = false;
    int areaX = 0, areaWidth = 0;  // the scroll area, between the headings and Bypass All
    int contentWidth = 0;
    int scrollOffset = 0;

    constexpr TaJuceScrollRange scrollRange() const noexcept   { return { areaWidth, contentWidth, scrollOffset }; }
};

constexpr ChannelColumns channelColumns (int numStrips, unsigned long long rightChannels = 0, int maxWidth = 0,
                                         int scrollOffset = 0) noexcept
{
    ChannelColumns c;
    const int n = numStrips < 0 ? 0 : (numStrips > maxStrips ? maxStrips : numStrips);
    c.numStrips = n;
    c.width = editorWidthFor (n, maxWidth);
    c.stripWidth = stripWidthFor (n);

    if (stripsScroll (n, maxWidth))
    {
        // Margin, headings, the scroll area, Bypass All, margin; in the area every spacer is 10.
        c.scrolls = true;
        c.headingX = stripSpacing;
        c.areaX = stripSpacing + c.stripWidth;
        c.areaWidth = c.width - 2 * (stripSpacing + c.stripWidth);
        c.contentWidth = scrolledContentWidth (n);
        c.scrollOffset = c.scrollRange().clamp (scrollOffset);
        for (int i = 0; i < n; ++i)
        {
            c.stripX[i] = c.areaX + scrolledStripX (i) - c.scrollOffset;
            c.separatorX[i] = c.stripX[i] - stripSpacing;
        }
        c.bypassAllX = c.areaX + c.areaWidth;
        return c;
    }

    // Columns left to right: margin, headings, a spacer left of each strip (the first one left
    // of strip 0), the strips, the spacer after the last strip, Bypass All, the last margin.
    // Fixed: headings, strips, Bypass All and the spacers left of right channels; the others
    // share the rest, in column order.
    int fixedTotal = c.stripWidth * (n + 2);
    int weighted = n + 3;
    for (int i = 0; i < n; ++i)
        if (((rightChannels >> i) & 1ull) != 0)
        {
            fixedTotal += stripSpacing;
            --weighted;
        }
    const int available = c.width - fixedTotal;

    int j = 0;   // the next weighted entry
    int x = weightedShare (available, weighted, j++);
    c.headingX = x;
    x += c.stripWidth;
    for (int i = 0; i < n; ++i)
    {
        c.separatorX[i] = x;
        x += ((rightChannels >> i) & 1ull) != 0 ? stripSpacing : weightedShare (available, weighted, j++);
        c.stripX[i] = x;
        x += c.stripWidth;
    }
    x += weightedShare (available, weighted, j++);   // the spacer after the last strip (the only one for n = 0)
    c.bypassAllX = x;
    return c;
}

constexpr Rect referenceButton (const ChannelColumns& c, int i) noexcept
{
    return { c.stripX[i] + c.stripWidth / 2 - referenceButtonSize / 2,
             channelRowTop (0) + channelRowHeight (0) / 2 - referenceButtonSize / 2, referenceButtonSize, referenceButtonSize };
}

constexpr Rect stripControl (const ChannelColumns& c, int i, int row) noexcept
{
    return { c.stripX[i], channelRowTop (row) + channelRowHeight (row) / 2 - stripControlHeight / 2, c.stripWidth, stripControlHeight };
}

constexpr Rect polarityButton (const ChannelColumns& c, int i) noexcept  { return stripControl (c, i, 1); }
constexpr Rect delayReadout (const ChannelColumns& c, int i) noexcept    { return stripControl (c, i, 2); }
constexpr Rect bypassButton (const ChannelColumns& c, int i) noexcept    { return stripControl (c, i, 3); }

constexpr Rect trackName (const ChannelColumns& c, int i) noexcept
{
    return { c.stripX[i], channelRowTop (4) + channelRowHeight (4) / 2 - stripControlHeight / 2,
             c.stripWidth - audioIconColumnWidth, stripControlHeight };
}

constexpr Rect audioIcon (const ChannelColumns& c, int i) noexcept
{
    return { c.stripX[i] + c.stripWidth - audioIconColumnWidth + audioIconColumnWidth / 2 - audioIconSize / 2,
             channelRowTop (4) + channelRowHeight (4) / 2 - audioIconSize / 2, audioIconSize, audioIconSize };
}

constexpr Rect bypassAllButton (const ChannelColumns& c) noexcept
{
    return { c.bypassAllX + c.stripWidth / 2 - bypassAllWidth / 2,
             channelRowTop (1) + (channelRowHeight (1) + channelRowHeight (2)) / 2 - bypassAllHeight / 2,
             bypassAllWidth, bypassAllHeight };
}

/** The column headings "Reference", "Polarity", "Samples" (rows 0, 1, 2). */
constexpr Rect heading (const ChannelColumns& c, int row) noexcept
{
    return { c.headingX, channelRowTop (row), c.stripWidth, channelRowHeight (row) };
}

//==============================================================================
// Scrolling strips.

/** The scroll area: the channel rows and the bottom margin between headings and Bypass All. */
constexpr Rect scrollArea (const ChannelColumns& c) noexcept
{
    return c.scrolls ? Rect { c.areaX, channelAreaTop, c.areaWidth, defaultHeight - channelAreaTop } : Rect {};
}

/** True when strip i lies wholly inside the scroll area (always, when nothing scrolls). */
constexpr bool stripInView (const ChannelColumns& c, int i) noexcept
{
    return ! c.scrolls || c.scrollRange().isInView (scrolledStripX (i), c.stripWidth);
}

/** The offset that brings strip i into view with as little scrolling as needed. */
constexpr int offsetToShowStrip (const ChannelColumns& c, int i) noexcept
{
    return c.scrollRange().offsetToShow (scrolledStripX (i), c.stripWidth);
}

/** The scroll bar's track, in the middle of the bottom margin, and its thumb. */
constexpr Rect scrollTrack (const ChannelColumns& c) noexcept
{
    return c.scrolls ? Rect { c.areaX, channelRowTop (channelRows) + (channelBottomMargin - scrollBarThickness) / 2,
                              c.areaWidth, scrollBarThickness }
                     : Rect {};
}

constexpr Rect scrollThumb (const ChannelColumns& c) noexcept
{
    const auto track = scrollTrack (c);
    return c.scrolls ? Rect { track.x + c.scrollRange().thumbStart (track.w, scrollThumbMinLength), track.y,
                              c.scrollRange().thumbLength (track.w, scrollThumbMinLength), track.h }
                     : Rect {};
}

//==============================================================================
// The framework's in-plug-in menu in the default window: lines of the 300-pixel column centred
// on the window (links are narrowed to their text around the same centre), from 15 pixels
// below the panel's top, the heading's band first. Credits and Options is taller than the
// window and squeezed by 345 / 387 (TaJuceMenu::fitToHeight); its option buttons start at the
// centre. The product's editor tests check these against the built menu.
namespace MenuPage
{
constexpr int centreX = defaultWidth / 2;
constexpr Rect line (int y, int h) noexcept     { return { centreX - 150, y, 300, h }; }

// Main page
constexpr Rect creditsAndOptionsLink = line (127, 17);
constexpr Rect openManualLink        = line (147, 17);
constexpr Rect checkForUpdatesLink   = line (167, 17);
constexpr Rect closeLink             = line (206, 17);

// Credits and Options (squeezed)
constexpr Rect showProfilingButton   { centreX, 82, 30, 13 };
constexpr Rect exportSupportButton   { centreX, 96, 30, 13 };
constexpr Rect backLink              = line (327, 17);
} // namespace MenuPage
} // namespace VelidorLayout
