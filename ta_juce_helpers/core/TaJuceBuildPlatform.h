#pragma once

#include <juce_core/juce_core.h>

/*  The platform a build is for, as the framework names it in texts: the log banner, the
    profiling view and the format tag of the update check. Fixed when the code is compiled.
*/

namespace ta
{
/** The operating system the build is for: "Linux", "Windows", "macOS" (else "Unknown OS"). */
juce::String getBuildSystemName();

/** The processor the build is for: "x86-64", "x86", "arm64", "arm" (else "unknown CPU"). */
juce::String getBuildProcessorName();

/** "RELEASE", or "DEBUG" for a build with JUCE's debug code. */
juce::String getBuildConfigurationName();

/** The platform words of the log banner and the profiling view: system, configuration and
    processor, e.g. "Linux RELEASE x86-64". */
juce::String getBuildPlatformText();

/** The prefix of the update check's format tag: "LINUX_", "WIN_", "MAC_" (else "OTHER_"). */
juce::String getPlatformFormatPrefix();
} // namespace ta
