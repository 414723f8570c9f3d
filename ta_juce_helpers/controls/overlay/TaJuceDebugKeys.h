#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The developer views' switches, process-wide (every editor of the loaded plug-in file shares
    them), and the function keys that step them. Each key acts once per press: while it is up
    its latch is set; when it is down and the latch is set, the latch is cleared and its action
    runs. Without the debug switch ("ShowDebugFeatures") no key acts and no latch changes; views
    already on stay on.

    Keys are sampled on the message thread (the editor's tick): the render thread only reads
    the modes below.
*/
namespace TaJuceDebugKeys
{
/** The keys, in latch order. */
enum Key { f1, f2, f3, f4, f6, f7, f8, f9, numKeys };

/** The JUCE key code of each key. */
int keyCode (Key key);

/** The keys whose action runs now (bit k for Key k), for the keys that are down now; the
    process-wide latches are updated. With 'enabled' false: 0, latches untouched. */
int step (const bool (&down)[numKeys], bool enabled);

/** All latches set again (tests). */
void resetLatches();

/** 0 off, 1 outlines and text, 2 outlines only (F1). */
inline std::atomic<int> mouseViewMode { 0 };
/** Grid tree box (F2). */
inline std::atomic<bool> gridTreeShown { false };
/** Audio settings box (F4). */
inline std::atomic<bool> audioInfoShown { false };
/** 0 off, 1 linear, 2 logarithmic CPU-load histogram (F8). */
inline std::atomic<int> histogramMode { 0 };
} // namespace TaJuceDebugKeys
