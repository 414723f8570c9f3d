#pragma once

/** True while one of JUCE's windows has a software paint under way (its shared-memory image
    sent, its completion not yet taken by JUCE's loop): JUCE takes its X lock at every blank of
    such a window (tests). Message thread. */
bool areJucesWindowPaintsUnderWay();
