#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "HostOptions.h"

namespace tahost
{

/** The plug-in's own state chunk, taken out of what the host saves for a
    session: for VST3 the component state inside JUCE's host XML
    ("VST3PluginState" / "IComponent"), for VST2 the chunk inside the fxb bank.
    Returns false and sets error when the host state has no such chunk. */
bool getPluginChunk (juce::AudioPluginInstance& instance, PluginFormatKind kind,
                     juce::MemoryBlock& chunk, juce::String& error);

/** Loads a plug-in chunk into the instance the way a host restores a session: wrapped
    in what the host saves for the format (for VST3 the component state of JUCE's host
    XML, for VST2 an fxb bank), taken from the instance's own saved state. Returns false
    and sets error when the host state cannot be built. */
bool setPluginChunk (juce::AudioPluginInstance& instance, PluginFormatKind kind,
                     const juce::MemoryBlock& chunk, juce::String& error);

/** The framework's settings element ("MYPLUGINSETTINGS") at the start of the
    plug-in's chunk, or nullptr with error set. */
std::unique_ptr<juce::XmlElement> parseFrameworkSettings (const juce::MemoryBlock& chunk, juce::String& error);

/** The value that the chunk stores for the host parameter with the given ID in
    the current program (the "PRESET<n>" child named by "CURRENTPRESET"). */
bool readCurrentProgramValue (const juce::XmlElement& settings, const juce::String& paramId,
                              double& value, juce::String& error);

/** The settings text and the product's text of a plug-in chunk (empty when the chunk has none). */
juce::String chunkSettingsText (const juce::MemoryBlock& chunk);
juce::String chunkProductText (const juce::MemoryBlock& chunk);

/** A plug-in chunk of a settings text and a product text; the length field says the settings
    text's length unless 'lengthField' gives another. */
juce::MemoryBlock makePluginChunk (const juce::String& settings, const juce::String& product,
                                   juce::int64 lengthField = -1);

/** An attribute of the product's block ("TrackName", "GroupID", "GroupNames3", ...):
    "<absent>" when the block has no such attribute, "<no product block>" without a block. */
juce::String productAttribute (const juce::MemoryBlock& chunk, const juce::String& name);

} // namespace tahost
