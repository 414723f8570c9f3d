#pragma once

#include "ta_juce_helpers/opengl/TaOglChildComponent.h"
#include "ta_juce_helpers/opengl/TaOglStepClock.h"
#include "ta_juce_helpers/opengl/grid/TaJuceGridComponent.h"

/** The grid drawn inside the editor's OpenGL surface: its gliding, background and decorations
    are drawn in paintOgl on the render thread, under gridLock. Gliding takes its steps 60 times
    a second of the frames' elapsed time (the first frame of a glide takes none), and asks for
    frames until every content arrived. Every edit of its cells, children
    or their bounds takes the surface's render lock and then gridLock itself (the render lock is
    recursive: a caller may hold it already), so frames never walk a half-edited cell table or
    child array. Never take gridLock without the render lock: frames take them in that order.
    An OpenGL child placed in it (component, decoration or background) gets the grid's owner.
*/
class TaJuceOglGridComponent : public TaOglChildComponent,
                               public TaJuceGridComponent
{
public:
    TaJuceOglGridComponent();
    ~TaJuceOglGridComponent() override;

    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override          { return "TaJuceOglGridComponent"; }

    bool setCellComponent (int col, int row, juce::Component* component) override;
    void setCellDecoration (int col, int row, juce::Component* decoration, bool owned, bool visible) override;
    void setBackground (juce::Component* background, bool owned, bool visible) override;

    /** Gives the grid's owner to the OpenGL children already placed, then sets its own. */
    void setOwner (TaOglEditorInterface* owner) override;

    using TaOglComponentUser::setColour;
    using juce::Component::setColour;

    juce::CriticalSection gridLock;

protected:
    void beginEdit() override;
    void endEdit() override;
    /** The glide's clock starts, and frames are asked for while it lasts. */
    void glidingStarted() override;

private:
    void giveOwner (juce::Component* content);
    void paintBackgroundTree (juce::Component* content, juce::uint32 elapsedMs);
    void paintOutlines();

    std::vector<TaOglComponent*> m_editSurfaces;   // the render lock each open edit took (message thread)
    TaOglStepClock m_glideClock;                   // gliding steps by the frames' elapsed time
};
