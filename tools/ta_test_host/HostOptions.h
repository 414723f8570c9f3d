#pragma once

#include <juce_core/juce_core.h>

namespace tahost
{

enum class PluginFormatKind
{
    vst3,
    vst2
};

/** "VST3" or "VST": the format name JUCE's hosting uses. */
juce::String getFormatName (PluginFormatKind kind);

/** What the command line asks for. */
struct HostOptions
{
    juce::String pluginPath;
    PluginFormatKind format = PluginFormatKind::vst3;
    bool list = false;
    juce::StringArray checks;   // in the order given; "all" is expanded by the caller
    juce::String artefactsFolder; // for screenshots; empty: $TA_ARTEFACTS_DIR or the default
    juce::String quitAt;        // a child of editor_quit: the moment at which it calls exit()
    juce::String windowGone;    // a child of editor_window_gone: the way its editor's window goes
    juce::String quitMaking;    // a child of instance_quit: the moment at which it calls exit()
    juce::String alsoPluginPath; // a second plug-in loaded in the same process (its format from its name)
    bool showHelp = false;
};

/** The format of a plug-in file, from its name (a .vst3 bundle or a .so module); false when the
    name tells neither. */
bool formatFromFileName (const juce::String& path, PluginFormatKind& kind);

/** Parses the arguments (without the program name). Returns false and sets
    error for a command line that cannot be run. */
bool parseHostOptions (const juce::StringArray& args, HostOptions& options, juce::String& error);

/** The usage text printed for --help and after a command-line error. */
juce::String getUsageText();

} // namespace tahost
