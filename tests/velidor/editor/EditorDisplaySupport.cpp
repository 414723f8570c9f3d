/*
 * Installs a test clock and drives shown editors with synthetic mouse, wheel and key input.
 * ManualControlClock makes the control clock read a shared atomic time that tests move forward
 * with advance. ShownEditor creates the processor's editor, puts it on the desktop, and routes
 * every mouse event through send, which sets JUCE's current modifiers and gives each event a
 * timestamp. ShownGroup keeps one editor slot per processor in its rig, places shown editors side
 * by side, and settle waits for their processors' refresh flags to clear before waiting for
 * frames.
 */
#include "EditorDisplaySupport.h"

#include "support/XlibTestSetUp.h"
#include "ta_juce_helpers/controls/TaJuceControlClock.h"

#include <atomic>

namespace edtest
{
namespace
{
// Shared by every ManualControlClock, so advancing one moves them all, and the time reached is
// kept after a clock is destroyed.
std::atomic<juce::int64> manualNow { 1000000 };
juce::int64 readManualClock() noexcept { return manualNow.load(); }
}

ManualControlClock::ManualControlClock()     { ta::setControlClockForTesting (&readManualClock); }
ManualControlClock::~ManualControlClock()    { ta::setControlClockForTesting (nullptr); }
void ManualControlClock::advance (juce::int64 ms) { manualNow.fetch_add (ms); }

//==============================================================================
ShownEditor::ShownEditor (VelidorProcessor& processor, juce::Point<int> topLeft)
    : m_time (juce::Time::currentTimeMillis())
{
    editor.reset (dynamic_cast<VelidorEditor*> (processor.createEditor()));
    if (editor == nullptr)
    {
        ADD_FAILURE() << "createEditor did not make the alignment editor";
        // The rest of the helper dereferences editor, so the failure is recorded and the run stops
        // here.
        std::abort();
    }
    probe = std::make_unique<FrameProbe> (*editor->getOglComponent());
    editor->setOpaque (true);
    editor->setTopLeftPosition (topLeft.x, topLeft.y);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // Waits for three frames so the editor has drawn before any input is sent.
    EXPECT_TRUE (frames (3));
}

ShownEditor::~ShownEditor()
{
    // Clears modifiers left over from the last press so they do not reach later events.
    juce::ModifierKeys::currentModifiers = {};
    // The probe is built on the editor's OpenGL component, so it is released before the editor.
    probe.reset();
    editor.reset();
}

juce::ComponentPeer& ShownEditor::peer() const
{
    auto* p = editor->getPeer();
    jassert (p != nullptr);
    return *p;
}

void ShownEditor::send (juce::Point<int> p)
{
    // Keyboard modifiers reach mouse events through JUCE's current modifiers, which the
    // platform layer sets from each event before it hands the event to the peer.
    juce::ModifierKeys::currentModifiers = m_buttons;
    // Each event is 20 ms after the previous one; the four events of a doubleClick span 60 ms.
    m_time += 20;
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), m_buttons,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, m_time);
}

void ShownEditor::move (juce::Point<int> p)
{
    m_buttons = m_buttons.withoutMouseButtons();
    send (p);
}

void ShownEditor::press (juce::Point<int> p, juce::ModifierKeys mods)
{
    // A move with the modifiers but no button comes first, so the peer sees the pointer arrive
    // before the button goes down.
    m_buttons = mods.withoutMouseButtons();
    send (p);
    m_buttons = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    send (p);
}

void ShownEditor::dragTo (juce::Point<int> p)
{
    // Keeps the modifiers given to press and holds the left button.
    m_buttons = m_buttons.withFlags (juce::ModifierKeys::leftButtonModifier);
    send (p);
}

void ShownEditor::release (juce::Point<int> p)
{
    m_buttons = m_buttons.withoutMouseButtons();
    send (p);
}

void ShownEditor::click (juce::Point<int> p, juce::ModifierKeys mods)
{
    press (p, mods);
    release (p);
}

void ShownEditor::doubleClick (juce::Point<int> p)
{
    click (p);
    click (p);
}

void ShownEditor::wheel (juce::Point<int> p, int notches)
{
    move (p);
    juce::MouseWheelDetails details;
    details.deltaX = 0.0f;
    // Each notch sends one event of plus or minus 50/256; with zero notches only the move is sent.
    details.deltaY = notches > 0 ? 50.0f / 256.0f : -50.0f / 256.0f;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;

    for (int i = 0; i < std::abs (notches); ++i)
    {
        m_time += 20;
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), m_time, details);
    }
}

void ShownEditor::type (juce::TextEditor& textEditor, const juce::String& text)
{
    auto* window = textEditor.getPeer();
    ASSERT_NE (window, nullptr);
    for (auto c : text)
        window->handleKeyPress (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
}

void ShownEditor::pressKey (juce::TextEditor& textEditor, int keyCode)
{
    auto* window = textEditor.getPeer();
    ASSERT_NE (window, nullptr);
    window->handleKeyPress (juce::KeyPress (keyCode));
}

//==============================================================================
ShownGroup::ShownGroup()
{
    ta_test::parkPointerAwayFromWindows();
}

ShownGroup::~ShownGroup()
{
    shown.clear();
}

VelidorProcessor& ShownGroup::add (int channels, int group, const juce::String& trackName)
{
    // The empty slot keeps shown aligned by index with rig.processors until show fills it.
    shown.emplace_back();
    return rig.add (channels, group, trackName);
}

ShownEditor& ShownGroup::show (size_t i)
{
    shown[i] = std::make_unique<ShownEditor> (*rig.processors[i], juce::Point<int> (nextX, 0));
    // Editors are laid out left to right with a 10 px gap: a 400 px editor at x 0 puts the next
    // one at x 410.
    nextX += shown[i]->editor->getWidth() + 10;
    return *shown[i];
}

bool ShownGroup::settle (int frames)
{
    // Every editor's flags are seen by its ticks, then its frames show the result.
    const bool refreshed = waitUntil ([&]
    {
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i] != nullptr)
            {
                auto& p = *rig.processors[i];
                if (p.needsGuiRefresh.load() || p.getChannelListChanged() || p.getChannelValuesChanged())
                    return false;
            }
        return true;
    });
    bool drawn = true;
    for (auto& s : shown)
        if (s != nullptr)
            drawn = s->frames (frames) && drawn;
    return refreshed && drawn;
}
} // namespace edtest
