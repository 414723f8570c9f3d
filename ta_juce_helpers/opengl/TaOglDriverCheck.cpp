#include "ta_juce_helpers/opengl/TaOglDriverCheck.h"

#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

using namespace juce::gl;

namespace
{
std::atomic<bool> openGLChecked { false };
std::atomic<bool> checkedDriverReady { false };
std::atomic<bool> warningShown { false };

/** Written once by the check (in a frame), before checkedDriverReady. */
juce::String& checkedDriver()
{
    static juce::String driver;
    return driver;
}

/** The warning box, shown without a modal state: JUCE's VST2 wrapper, asked to close an editor
    while a modal component is shown, keeps the editor and deletes it later, after the host
    has taken its window away (JUCE's X calls on that window then fail, and the errors reach
    the host's X error handler). It closes from its button (Return, Escape) or the window's
    close button, and goes at the latest with JUCE's other objects (DeletedAtShutdown). */
class WarningBox final : public juce::AlertWindow,
                         private juce::DeletedAtShutdown
{
public:
    WarningBox()
        : juce::AlertWindow (TaOglDriverCheck::warningTitle, TaOglDriverCheck::warningText,
                             juce::MessageBoxIconType::WarningIcon)
    {
        addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
        // The button would end a modal state: it closes the box instead.
        for (auto* child : getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                button->onClick = [this] { close(); };

        addToDesktop (getDesktopWindowStyleFlags());
        setVisible (true);
        toFront (true);
    }

    void userTriedToCloseWindow() override      { close(); }

private:
    void close()
    {
        setVisible (false);
        // Deleted once the click that closed it has returned.
        juce::MessageManager::callAsync ([box = juce::Component::SafePointer<WarningBox> (this)]
        {
            delete box.getComponent();
        });
    }
};

juce::String glText (GLenum name)
{
    const auto* text = TaOglGL::glGetString (name);
    return text != nullptr ? juce::String (reinterpret_cast<const char*> (text)) : juce::String();
}
}

bool TaOglDriverCheck::needsOpenGLWarning (const juce::String& versionString, const juce::String& extensions)
{
    const bool hasNonPowerOfTwo = extensions.contains ("GL_ARB_texture_non_power_of_two");
    const auto major = versionString.upToFirstOccurrenceOf (" ", false, false).trimStart().getIntValue();
    return major < 2 && ! hasNonPowerOfTwo;
}

void TaOglDriverCheck::checkOpenGLVersionOnce()
{
    // Frames drawn without a context (a test's recorded calls) have no driver to judge: the
    // check waits for a real one.
    if (juce::OpenGLContext::getCurrentContext() == nullptr || openGLChecked.exchange (true))
        return;

    // glGetString (GL_EXTENSIONS) is not available in every profile; a missing list counts
    // as one without the extension.
    const auto extensions = glText (GL_EXTENSIONS);
    TaOglGL::glGetError();

    const auto version = glText (GL_VERSION);
    checkedDriver() = version + (extensions.contains ("GL_ARB_texture_non_power_of_two") ? " with" : " without")
                    + " GL_ARB_texture_non_power_of_two";
    checkedDriverReady = true;

    if (needsOpenGLWarning (version, extensions))
        juce::MessageManager::callAsync ([] { showOpenGLWarningOnce(); });
}

juce::String TaOglDriverCheck::getCheckedDriver()
{
    return checkedDriverReady.load() ? checkedDriver() : juce::String();
}

void TaOglDriverCheck::showOpenGLWarning()
{
    new WarningBox();   // it deletes itself as it closes
    juce::Logger::writeToLog ("OpenGL incompatibility detected");
}

void TaOglDriverCheck::showOpenGLWarningOnce()
{
    if (! warningShown.exchange (true))
        showOpenGLWarning();
}

bool TaOglDriverCheck::checkCompatibilityProfile()
{
    GLint mask = 0;
    TaOglGL::glGetIntegerv (GL_CONTEXT_PROFILE_MASK, &mask);
    TaOglGL::glGetError();   // older contexts do not know the query

    if ((mask & GL_CONTEXT_CORE_PROFILE_BIT) != 0 && (mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) == 0)
    {
        postLogLine ("ERROR: the OpenGL context has a core profile; immediate-mode drawing will not work");
        return false;
    }
    return true;
}

void TaOglDriverCheck::postLogLine (const juce::String& line)
{
    juce::MessageManager::callAsync ([line] { juce::Logger::writeToLog (line); });
}
