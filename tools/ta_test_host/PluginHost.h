#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "HostOptions.h"

#include <functional>

namespace tahost
{

constexpr double defaultSampleRate = 48000.0;
constexpr int defaultBlockSize = 512;

/** Finds the plug-in in a VST3 bundle or VST2 module and creates instances of
    it through JUCE's hosting, as a DAW would. Use on the message thread. */
class PluginHost
{
public:
    PluginHost (const juce::File& pluginFile, PluginFormatKind kind);

    /** Scans the file. Returns false and sets error when no plug-in is found. */
    bool scan (juce::String& error);

    /** A new instance (not yet prepared), or nullptr with error set. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (juce::String& error,
                                                               double sampleRate = defaultSampleRate,
                                                               int blockSize = defaultBlockSize);

    PluginFormatKind getKind() const noexcept                    { return kind; }
    juce::String getFormatName() const                           { return tahost::getFormatName (kind); }
    const juce::PluginDescription& getDescription() const noexcept { return description; }
    const juce::File& getFile() const noexcept                   { return file; }

private:
    juce::File file;
    PluginFormatKind kind;
    juce::AudioPluginFormatManager formatManager;
    juce::AudioPluginFormat* format = nullptr;
    juce::PluginDescription description;
    bool scanned = false;
};

/** Pumps this process's message loop for about ms milliseconds, so that timers
    and async updates (the host's and, for plug-ins that use the host's run loop,
    the plug-in's) get to run. */
void pumpMessages (int ms);

/** Pumps the message loop until the condition holds (checked between short slices of it), at
    most timeoutMs. Returns whether it held: the way to wait for a plug-in to react. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 10000);

} // namespace tahost
