#pragma once

// Shared pieces of the alignment editor's tests: instances of the product made as a host makes
// them, their editors made through createEditor (the alignment editor's factory is linked in),
// ticks of the editors' and processors' timers run by hand, and mouse events made by hand.
// The registry and the group names live for the whole test process: every rig starts from an
// empty registry and leaves the default names behind.

#include "support/AlignmentRig.h"
#include "velidor/editor/VelidorEditor.h"
#include "velidor/editor/VelidorEditorLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace edtest
{
using tatest::ProcessorPtr;

inline void putInGroup (VelidorProcessor& p, int group)
{
    p.setParameterValue (VelidorParam::MyGroupID, ta::encodeParamChoice (group), false);
}

inline float valueOf (const VelidorProcessor& p, int index)
{
    return p.getParamRecord (index).value;
}

/** A mouse event on a component as JUCE makes one (positions in the component's frame). */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {},
                                 juce::Point<float> mouseDown = {}, int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, now, mouseDown, now, clicks, dragged);
}

/** A press and release on a control, as a click without movement. */
inline void click (juce::Component& c)
{
    const juce::Point<float> p { 2.0f, 2.0f };
    c.mouseDown (mouseAt (c, p, {}, p));
    c.mouseUp (mouseAt (c, p, {}, p));
}

/** The bounds of a component in the coordinates of the editor that shows it. */
inline juce::Rectangle<int> boundsIn (juce::Component& editor, juce::Component& c)
{
    return editor.getLocalArea (&c, c.getLocalBounds());
}

inline juce::Rectangle<int> toJuce (const VelidorLayout::Rect& r)
{
    return { r.x, r.y, r.w, r.h };
}

/** Instances of the product in groups, with editors opened on demand. Editors are ticked by
    hand (their timers never fire: the message loop is not run), as are the processors. */
class EditorRig
{
public:
    EditorRig()
    {
        tatest::ensureMessageManager();
        EXPECT_TRUE (VelidorProcessor::getRegisteredInstances().isEmpty()) << "an earlier test left instances";
    }

    ~EditorRig()
    {
        editors.clear();
        processors.clear();
        for (int g = 0; g < VelidorProcessor::numGroups; ++g)
            VelidorProcessor::setGroupNameByIndex (g, {});
    }

    /** A mono (1) or stereo (2) instance in a group. */
    VelidorProcessor& add (int channels, int group = 0, const juce::String& trackName = {})
    {
        processors.push_back (tatest::makeProcessor (channels, 48000.0, 512));
        editors.emplace_back();
        auto& p = *processors.back();
        putInGroup (p, group);
        if (trackName.isNotEmpty())
            p.setTrackName (trackName);
        return p;
    }

    /** Opens instance i's editor as a host does (createEditor). */
    VelidorEditor& open (size_t i)
    {
        auto* made = processors[i]->createEditor();
        auto* editor = dynamic_cast<VelidorEditor*> (made);
        if (editor == nullptr)
        {
            delete made;
            ADD_FAILURE() << "createEditor did not make the alignment editor";
            std::abort();
        }
        editors[i].reset (editor);
        return *editor;
    }

    void close (size_t i)          { editors[i].reset(); }

    /** Destroys instance i (its editor first). */
    void remove (size_t i)
    {
        editors[i].reset();
        processors[i].reset();
    }

    VelidorProcessor& operator[] (size_t i) { return *processors[i]; }
    VelidorEditor& editor (size_t i)        { return *editors[i]; }

    /** One 30 ms tick of every open editor. */
    void tickEditors()
    {
        for (auto& e : editors)
            if (e != nullptr)
                e->timerCallback();
    }

    /** Ticks every open editor until none asks for another refresh (a change that reaches one
        editor may raise flags for the others). */
    void settle()
    {
        for (int round = 0; round < 6; ++round)
            tickEditors();
    }

    /** One 50 ms tick of every instance. */
    void tickProcessors()
    {
        for (auto& p : processors)
            if (p != nullptr)
                p->timerCallback();
    }

    std::vector<ProcessorPtr> processors;
    std::vector<std::unique_ptr<VelidorEditor>> editors;
};
} // namespace edtest
