#pragma once

#include "ta_juce_helpers/opengl/TaOglChildComponent.h"
#include "ta_juce_helpers/opengl/grid/TaJuceGridComponent.h"

/** The grid drawn inside the editor's OpenGL surface: its gliding, background and decorations
    are drawn in paintOgl on the render thread, and its ten editing operations hold gridLock, as
    does every frame it draws, so the render thread never walks a half-edited cell table. An
    OpenGL child placed in it (component, decoration or background) gets the grid's owner.
*/
class TaJuceOglGridComponent : public TaOglChildComponent,
                               public TaJuceGridComponent
{
public:
    TaJuceOglGridComponent();
    ~TaJuceOglGridComponent() override;

    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override          { return "TaJuceOglGridComponent"; }

    bool insertRow (int index) override;
    bool insertColumn (int index) override;
    bool removeRow (int index) override;
    bool removeColumn (int index) override;
    bool setCellComponent (int col, int row, juce::Component* component) override;
    void setCellDecoration (int col, int row, juce::Component* decoration, bool owned, bool visible) override;
    void setBackground (juce::Component* background, bool owned, bool visible) override;
    void setCellSpan (int col, int row, int numCols, int numRows) override;
    void resetAllSpans() override;
    void resetSpans (int col, int row, int numCols, int numRows) override;

    /** Gives the grid's owner to the OpenGL children already placed, then sets its own. */
    void setOwner (TaOglEditorInterface* owner) override;

    using TaOglComponentUser::setColour;
    using juce::Component::setColour;

    juce::CriticalSection gridLock;

private:
    void giveOwner (juce::Component* content);
    void paintBackgroundTree (juce::Component* content, juce::uint32 elapsedMs);
    void paintOutlines();
};
