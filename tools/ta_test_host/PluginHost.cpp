/*
 * Wraps JUCE's format manager with a single format, VST3 or VST2 by kind. It scans the file for
 * its first plug-in description and creates instances from it, scanning on demand when no scan has
 * succeeded. pumpMessages and waitUntil run the JUCE message loop for a time, or until a condition
 * holds.
 */
#include "PluginHost.h"

namespace tahost
{

PluginHost::PluginHost (const juce::File& pluginFile, PluginFormatKind formatKind)
    : file (pluginFile), kind (formatKind)
{
    if (kind == PluginFormatKind::vst3)
        formatManager.addFormat (new juce::VST3PluginFormat());
    else
        formatManager.addFormat (new juce::VSTPluginFormat());

    format = formatManager.getFormat (0);
}

bool PluginHost::scan (juce::String& error)
{
    // Reset first, so a failed rescan makes createInstance scan again.
    scanned = false;

    if (! file.exists())
    {
        error = "no such file: " + file.getFullPathName();
        return false;
    }

    if (kind == PluginFormatKind::vst3 && ! file.isDirectory())
    {
        error = "a VST3 plug-in is a bundle folder: " + file.getFullPathName();
        return false;
    }

    if (kind == PluginFormatKind::vst2 && ! file.existsAsFile())
    {
        error = "a VST2 plug-in is a module file: " + file.getFullPathName();
        return false;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, file.getFullPathName());

    if (found.isEmpty())
    {
        error = "the " + getFormatName() + " scan found no plug-in in " + file.getFullPathName();
        return false;
    }

    // Only the first description is kept, copied out of the OwnedArray that deletes its objects on
    // return.
    description = *found.getFirst();
    scanned = true;
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::createInstance (juce::String& error,
                                                                       double sampleRate, int blockSize)
{
    if (! scanned && ! scan (error))
        return nullptr;

    auto instance = formatManager.createPluginInstance (description, sampleRate, blockSize, error);

    // A fallback message for a failure that JUCE reports without one.
    if (instance == nullptr && error.isEmpty())
        error = "the host could not create an instance";

    return instance;
}

void pumpMessages (int ms)
{
    auto* mm = juce::MessageManager::getInstance();
    // A negative ms is treated as 0, so the loop does not run.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, ms);

    // runDispatchLoopUntil returns early when a quit was posted; keep to the time asked.
    while (juce::Time::getMillisecondCounter() < end)
        if (! mm->runDispatchLoopUntil ((int) juce::jmax ((juce::uint32) 1, end - juce::Time::getMillisecondCounter())))
            break;
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounter();

    while (! condition())
    {
        // The unsigned subtraction stays correct across a counter wrap. After the timeout, the
        // condition gets one last check.
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) juce::jmax (0, timeoutMs))
            return condition();

        pumpMessages (5);
    }

    return true;
}

} // namespace tahost
