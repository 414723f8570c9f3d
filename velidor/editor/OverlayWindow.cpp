/*
 * Shows the no-correlation report as a shade, a centred panel, the report text and a Close button.
 * Every change to visibility, layout or text runs through withRenderLock, so a frame never sees
 * half an update. setReportedTracks composes the text outside the lock and swaps it in under the
 * lock. Clicking the shade or Close hides the overlay and clears the owning processor's report
 * flag.
 */
#include "velidor/editor/OverlayWindow.h"

#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "velidor/VelidorProcessor.h"
#include "velidor/editor/VelidorTheme.h"

OverlayWindow::OverlayWindow()
    : juce::Component ("Overlay Pop-up"),
      TaOglChildComponent ("Overlay Pop-up")
{
}

OverlayWindow::~OverlayWindow()
{
    // The buttons and the overlay itself are detached under the lock, so a frame in progress
    // cannot reach members that are being destroyed.
    withRenderLock ([this]
    {
        removeChildComponent (&m_btnClose);
        removeChildComponent (&m_btnMainPanel);
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);
    });
}

void OverlayWindow::withRenderLock (const std::function<void()>& f)
{
    auto* surface = m_oglComponent.get();
    // The lock is taken only for a surface that exists and is still live; otherwise f runs
    // unlocked.
    if (surface != nullptr && TaOglComponent::isLiveSurface (surface))
    {
        const juce::ScopedLock lock (surface->m_renderLock);
        f();
    }
    else
    {
        f();
    }
}

void OverlayWindow::setOwner (TaOglEditorInterface* owner)
{
    TaOglComponentUser::setOwner (owner);
    m_btnMainPanel.setOwner (owner);
    m_btnClose.setOwner (owner);
    m_btnClose.addListener (this);
}

void OverlayWindow::placePanel()
{
    // Example: in an overlay of 800 x 600 the panel lies at (250, 200, 300, 200), and Close goes
    // to (502, 371), 5 px in from the panel's bottom-right corner.
    m_panelBounds = { (getWidth() - m_panelWidth) / 2, (getHeight() - m_panelHeight) / 2, m_panelWidth, m_panelHeight };
    m_btnMainPanel.setBounds (m_panelBounds);
    m_btnClose.setTopLeftPosition (m_panelBounds.getX() + m_panelWidth - m_closeWidth - m_margin,
                                   m_panelBounds.getY() + m_panelHeight - m_closeHeight - m_margin);
}

void OverlayWindow::updateLayout()
{
    withRenderLock ([this]
    {
        placePanel();

        m_btnMainPanel.setBackgroundColours (m_colourPanel, m_colourPanel, m_colourPanel, m_colourPanel);
        m_btnMainPanel.updateColours (true);
        m_btnMainPanel.toFront (false);
        m_btnMainPanel.setVisible (true);
        addChildComponent (m_btnMainPanel, -1);

        if (auto* surface = m_oglComponent.get())
            m_btnClose.setFont (surface->getFont (2));
        m_btnClose.setBackgroundColours (VelidorTheme::accentColour, VelidorTheme::accentColour,
                                         VelidorTheme::accentColourLight, VelidorTheme::accentColourLight);
        m_btnClose.updateColours (true);
        m_btnClose.setText ("Close", 4);
        m_btnClose.setSize (m_closeWidth, m_closeHeight);
        placePanel();
        m_btnClose.toFront (false);
        m_btnClose.setVisible (true);
        addChildComponent (m_btnClose, -1);
    });
}

void OverlayWindow::setShown (bool show)
{
    withRenderLock ([this, show]
    {
        // Re-centred on every show, in case the overlay's size has changed since the last layout.
        if (show)
            placePanel();
        setVisible (show);
    });
}

juce::String OverlayWindow::composeReportText (const juce::StringArray& names)
{
    juce::String text (heading);
    for (int i = 0; i < names.size(); ++i)
    {
        // Nine names give six name lines followed by "And 3 others".
        if (i == 6)
        {
            text << "And " << juce::String (names.size() - 6) << " others";
            break;
        }
        text << names[i] << "\n";
    }
    return text;
}

void OverlayWindow::setReportedTracks (const juce::StringArray& names)
{
    // Identical names neither rebuild the text nor ask for a frame.
    if (names == m_reportedTracks)
        return;

    // The text is built before the lock is taken, so the lock is held only for the swap.
    auto text = composeReportText (names);
    withRenderLock ([&]
    {
        m_reportedTracks = names;
        m_reportText = std::move (text);
    });
    requestFrame();
}

void OverlayWindow::paintOgl (juce::uint32)
{
    // Without a surface nothing is drawn.
    if (m_oglComponent.get() == nullptr)
        return;

    // The shade over the whole editor.
    fillRectColour (getLocalBoundsAtOrigin(), juce::Colours::black.withAlpha (0.5f));
}

void OverlayWindow::paintOglOverChildren()
{
    // The text is laid out within the panel's rectangle and drawn over the child buttons.
    drawMultiLineText (m_panelBounds, m_reportText, m_colourText, 0);
}

void OverlayWindow::dismiss()
{
    withRenderLock ([this] { setVisible (false); });

    // The flag is cleared only when the editor's processor is a VelidorProcessor.
    if (auto* editor = m_editor.get())
        if (auto* processor = dynamic_cast<VelidorProcessor*> (editor->getProcessor()))
            processor->setShowNoCorrelationReport (false);
}

// A click anywhere on the shade dismisses the overlay.
void OverlayWindow::mouseDown (const juce::MouseEvent&)
{
    dismiss();
}

void OverlayWindow::controlValueChanged (TaJuceControl* control)
{
    if (control == &m_btnClose)
        dismiss();
}
