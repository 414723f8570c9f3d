#pragma once

#include "ta_juce_helpers/controls/TaJuceRoundedButton.h"
#include "ta_juce_helpers/opengl/TaOglChildComponent.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFontUser.h"

/** The report of the channels that found no correlation with their group's reference: a dark
    translucent shade over the whole editor, a translucent white panel with a heading, the
    track names (at most six, then "And n others") and a Close button. A click on the shade or
    on Close hides it and clears the report flag of every instance of the group, so that every
    editor of the group hides it at its next tick.

    Threads: the editor hands over the names on its tick (message thread) and shows, hides and
    lays out the overlay there, always under the surface's render lock; frames draw the shade
    and the text composed from those names, without asking the processor anything.
*/
class OverlayWindow : public TaOglChildComponent,
                      public TaJuceControl::Listener,
                      public TaJuceOglFontUser
{
public:
    OverlayWindow();
    ~OverlayWindow() override;

    /** The owner of the overlay and its two buttons; the overlay listens to Close. */
    void setOwner (TaOglEditorInterface* owner) override;

    /** One-time set-up of the panel and the Close button (needs an owner: the button's font
        comes from its surface). */
    void updateLayout();

    /** false: hidden. true: the panel is centred again for the overlay's size, Close moves
        with it, and the overlay shows. Message thread, under the render lock. */
    void setShown (bool show);

    /** The names to report (message thread, under the render lock: frames read the text). */
    void setReportedTracks (const juce::StringArray& names);
    juce::String getReportText() const    { return m_reportText; }

    /** The heading followed by one name per line, at most six; from seven names on a seventh
        line "And n others" (no line break after it). */
    static juce::String composeReportText (const juce::StringArray& names);

    void paintOgl (juce::uint32 elapsedMs) override;
    void paintOglOverChildren() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void controlValueChanged (TaJuceControl* control) override;

    using TaOglComponentUser::setColour;
    using juce::Component::setColour;

    static constexpr const char* heading =
        "\nNo correlation found between the reference channel and the following track(s). "
        "These channels have been reset to 0 delay:\n";

    TaJuceRoundedButton m_btnMainPanel { "Main Panel", 5, 0 };
    TaJuceRoundedButton m_btnClose { "Close Button", 5, 0 };
    juce::Rectangle<int> m_panelBounds;
    const juce::Colour m_colourPanel { (juce::uint8) 255, (juce::uint8) 255, (juce::uint8) 255, (juce::uint8) 200 };
    const juce::Colour m_colourText { (juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 255 };
    const int m_panelWidth = 300;
    const int m_panelHeight = 200;
    const int m_closeWidth = 43;
    const int m_closeHeight = 24;
    const int m_margin = 5;

private:
    /** Centres the panel for the overlay's size and moves Close with it. */
    void placePanel();
    /** Hides the overlay and clears the report flag of the owner's group. */
    void dismiss();
    void withRenderLock (const std::function<void()>& f);

    juce::String m_reportText { heading };
    juce::StringArray m_reportedTracks;

    JUCE_DECLARE_NON_COPYABLE (OverlayWindow)
};
