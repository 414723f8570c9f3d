#pragma once

#include <juce_core/juce_core.h>

/** Checks of the OpenGL driver made on the render thread, whose messages reach the user from
    the message thread (a modal box inside a frame would freeze every editor of the process).
*/
struct TaOglDriverCheck
{
    static constexpr const char* warningTitle = "Open GL Warning";
    static constexpr const char* warningText  = "The plugin has detected that your graphics driver does not support "
                                                "OpenGL2.0 and above. If your plugin does not look right, please update "
                                                "your graphics drivers.";

    /** True when the driver is too old: the version string cut before its first space, read as
        an integer (like C's atoi), is below 2 and the extensions lack
        "GL_ARB_texture_non_power_of_two". */
    static bool needsOpenGLWarning (const juce::String& versionString, const juce::String& extensions);

    /** Once per process (render thread, context current): reads the version and extension
        strings and, when the driver is too old, posts the warning box to the message thread
        (showOpenGLWarningOnce).
        Nothing on a thread without a current context (frames drawn through a recorder). */
    static void checkOpenGLVersionOnce();

    /** What the once-per-process check read: the version string and whether the extension was
        listed (empty before the check has run). Any thread after the check. */
    static juce::String getCheckedDriver();

    /** Shows the warning box without waiting and without a modal state (a host may close the
        editor meanwhile; message thread) and logs "OpenGL incompatibility detected". The box
        closes from its button, Return or Escape. */
    static void showOpenGLWarning();

    /** showOpenGLWarning the first time in the process (message thread), whoever asks: the
        driver check, or a surface that has no OpenGL; later calls do nothing. */
    static void showOpenGLWarningOnce();

    /** Render thread, context current: true when the context has a compatibility profile (the
        drawing layer needs immediate mode); otherwise an "ERROR:" line is logged from the
        message thread. */
    static bool checkCompatibilityProfile();

    /** Posts a log line to the message thread. */
    static void postLogLine (const juce::String& line);
};
