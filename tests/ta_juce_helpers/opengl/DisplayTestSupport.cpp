/*
 * Shows a test editor on the desktop: construction places and shows it, show adds a drawn child
 * and turns rendering on, and destruction stops rendering and detaches the context before the
 * window leaves the desktop.
 */
#include "DisplayTestSupport.h"

#include "support/XlibTestSetUp.h"

// Xlib's set-up before JUCE opens its display: support/XlibTestSetUp.cpp.

ShownEditor::ShownEditor (int w, int h)
    : editor (w, h)
{
    editor.setOpaque (true);
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (0);
    editor.setVisible (true);
}

ShownEditor::~ShownEditor()
{
    editor.m_surface.stopRendering();
    editor.m_surface.detachOpenGLContext();
    editor.removeFromDesktop();
}

void ShownEditor::show (TaOglChildComponent& child)
{
    editor.addDrawnChild (child);
    editor.m_surface.m_renderingEnabled = true;
}


bool ShownEditor::waitForWindowEvents()
{
    // JUCE's own connection, as the render thread noted it.
    auto* display = editor.m_surface.getEventLoopWake().getDisplay();
    if (display == nullptr)
        return false;

    // Syncing first makes the server answer every request made so far, so an empty queue
    // afterwards means JUCE's loop has taken the events they caused.
    ta_test::syncDisplay (display);
    return waitUntil ([display] { return ta_test::countQueuedEvents (display) == 0; });
}
