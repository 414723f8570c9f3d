#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Pairs two clicks on one control into a double-click by the control's own coordinates, where
    JUCE did not pair them.

    JUCE 7 pairs clicks by their screen positions. On Linux, a window embedded in a host's
    window takes its screen position from one value that every embedded window of the process
    shares, brought up to date when the pointer enters a window or a button is released, not
    when one is pressed. With several editors open (one per instance of a group), a press can
    be placed in another editor's frame on the screen: JUCE then takes the click for a drag
    (press and release lie far apart on the screen) and does not pair it with the next one, so
    a double-click counts as two single clicks and no mouseDoubleClick comes. Positions in the
    control's own frame are right at the press and at the release, so this pairs clicks by
    them, with JUCE's own timeout and tolerance.

    Message thread only.
*/
class TaJuceClickPairing
{
public:
    /** Call at every press on the control. */
    void pressed (const juce::MouseEvent& press) noexcept;

    /** Call at the release of that press. True when it ends the second of two clicks that
        JUCE did not count as a double-click; the caller then does what its mouseDoubleClick
        does. A release that JUCE counted as a double-click (it calls mouseDoubleClick itself),
        or one away from its press, starts over. */
    bool isUnpairedDoubleClick (const juce::MouseEvent& release) noexcept;

    /** JUCE's tolerance for the clicks of one double-click, in pixels either way. */
    static constexpr float positionTolerance = 8.0f;

private:
    static bool near (juce::Point<float> a, juce::Point<float> b) noexcept;

    juce::Time m_pressTime;
    juce::Point<float> m_pressPosition;
    bool m_hasFirst = false;
    juce::Time m_firstTime;
    juce::Point<float> m_firstPosition;
};
