/*
 * Maps compile-time platform macros to fixed names; the preprocessor picks each answer, so a given
 * build always returns the same text.
 */
#include "ta_juce_helpers/core/TaJuceBuildPlatform.h"

namespace ta
{
juce::String getBuildSystemName()
{
   #if JUCE_LINUX
    return "Linux";
   #elif JUCE_WINDOWS
    return "Windows";
   #elif JUCE_MAC
    return "macOS";
   #else
    return "Unknown OS";
   #endif
}

juce::String getBuildProcessorName()
{
   #if defined (__x86_64__) || defined (_M_X64)
    return "x86-64";
   #elif defined (__i386__) || defined (_M_IX86)
    return "x86";
   #elif defined (__aarch64__) || defined (_M_ARM64)
    return "arm64";
   #elif defined (__arm__) || defined (_M_ARM)
    return "arm";
   #else
    return "unknown CPU";
   #endif
}

juce::String getBuildConfigurationName()
{
   #if JUCE_DEBUG
    return "DEBUG";
   #else
    return "RELEASE";
   #endif
}

juce::String getBuildPlatformText()
{
    // The configuration sits between system and processor, unlike the order of the functions.
    return getBuildSystemName() + " " + getBuildConfigurationName() + " " + getBuildProcessorName();
}

juce::String getPlatformFormatPrefix()
{
   #if JUCE_LINUX
    return "LINUX_";
   #elif JUCE_WINDOWS
    return "WIN_";
   #elif JUCE_MAC
    return "MAC_";
   #else
    return "OTHER_";
   #endif
}
} // namespace ta
