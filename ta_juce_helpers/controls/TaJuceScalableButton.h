#pragma once

#include "ta_juce_helpers/controls/TaJuceButton.h"
#include "ta_juce_helpers/opengl/gradients/TaJuceMultiGradientHelper.h"

#include <atomic>
#include <vector>

/** A button whose state images are stretched to any size as nine-patch meshes (corners keep
    their pixel size) with per-vertex colours: the state colour, or a gradient per state.

    Meshes are built on the message thread (on resize and colour changes) and handed to the
    render thread through one atomic slot per state: a frame takes the mesh out of its slot
    while it draws and puts it back unless a newer one arrived; reference counting frees a
    replaced mesh on whichever thread lets go of it last.
*/
class TaJuceScalableButton : public TaJuceButton
{
public:
    /** One built mesh: quads of four vertices (position, texture coordinate, colour). */
    struct ImageInfo : public juce::ReferenceCountedObject
    {
        struct Vertex { float x, y, u, v; juce::Colour colour; };
        std::vector<Vertex> vertices;   // four per quad
        using Ptr = juce::ReferenceCountedObjectPtr<ImageInfo>;
    };

    explicit TaJuceScalableButton (const juce::String& componentName = {});
    ~TaJuceScalableButton() override;

    virtual juce::String getResizableTypeName()    { return "ResizableButton"; }

    /** The mesh of a state for the button's size, images, border and colours (message thread).
        Without an image (or with a zero-sized one) the mesh is empty. */
    ImageInfo::Ptr buildMesh (int state) const;
    /** The mesh currently in a state's slot (tests; message thread). */
    ImageInfo::Ptr getMesh (int state) const;

    /** Turns a gradient on for a state (the helper's stops and direction) and rebuilds. */
    void setStateGradient (int state, const TaJuceMultiGradientHelper& gradient, bool fourStop = true);

    //==============================================================================
    juce::String getTypeName() override            { return "TaJuceScalableButton"; }
    void renderHoverOverlay (bool buttonIsOff) override;
    void renderText (const juce::String& text, const juce::Colour* colour) override;
    void setStateColour (const juce::Colour& colour, int state) override;
    void renderStateImage() override;
    void paintStateImage (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    int m_borderWidth = 4, m_borderHeight = 4;
    TaJuceMultiGradientHelper m_gradients[4];
    bool m_useGradient[4] {};
    TaRelaxed<bool> m_alwaysDrawText { false };
    bool m_renderingOverlay = false;                 // render thread
    TaRelaxed<bool> m_wireframe { false };
    bool m_fourStopGradient[4] { true, true, true, true };

private:
    void rebuildMesh (int state);
    void drawMesh (int state, float alpha);

    std::atomic<ImageInfo*> m_meshSlots[4] {};   // each holds one reference

    JUCE_DECLARE_NON_COPYABLE (TaJuceScalableButton)
};
