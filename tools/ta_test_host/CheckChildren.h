#pragma once

// Checks that run this program again as a child per case, one after another (the children
// share the screen and the plug-in's log), each within its own bounds.

#include "Checks.h"

#include "support/ProcessEndWatch.h"

#include <functional>
#include <string>
#include <vector>

namespace tahost
{

/** What each child of a check may take, as tests/host/CMakeLists.txt counts them for the
    check's limit. */
struct ChildBounds
{
    long long startLimitMs;     // from its start to its end mark
    long long endBoundMs;       // from its end mark to its end (then it is killed)
    long long checksOwnMs;      // the check's own part: the host started, the plug-in found
};

/** One child: this program with the check's plug-in and format, and `args` for its case;
    `copies` of it side by side, sharing the case's start limit. */
struct ChildCase
{
    const char* name;
    std::vector<std::string> args;
    int copies = 1;
};

/** How one child ended: its run, when it started (steady clock, ms) and what it added to the
    plug-in's log (with its case's other copies). */
struct EndedChild
{
    tatest::ProcessEndRun run;
    long long startedAt = 0;
    juce::String log;
};

/** Runs `children` one after another (a case's copies side by side) and hands each one's end to
    `judge` (with its case's index).
    Fails the check at once, running none, when its time limit is below what the children and
    the check may take within their bounds, or when there is no display for their windows. */
void runChildrenOneAfterAnother (CheckContext& ctx, const std::vector<ChildCase>& children, const ChildBounds& bounds,
                                 const std::function<void (size_t, const EndedChild&)>& judge);

} // namespace tahost
