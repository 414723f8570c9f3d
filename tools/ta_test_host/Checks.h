#pragma once

#include "Artefacts.h"
#include "PluginHost.h"

namespace tahost
{

/** What a check gets: the host that found the plug-in, and a place for its
    failures and notes. A check passes when it records no failure. */
class CheckContext
{
public:
    CheckContext (PluginHost& h, const juce::String& checkName, const juce::File& artefactsFolder = {})
        : host (h), name (checkName), artefacts (artefactsFolder, checkName, h.getFormatName()) {}

    PluginHost& host;
    /** The other plug-in the command line named (--also-plugin), loaded in the same process by
        the checks that want both; none otherwise. */
    juce::File alsoPlugin;

    void fail (const juce::String& reason)     { failures.add (reason); }
    /** Prints an indented line of information under the check. */
    void note (const juce::String& text) const;

    /** A new instance, or nullptr after recording the failure. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance();

    /** Writes a screenshot into the artefact folder as <check>_<format>_<NN>_<label>.png and
        notes its path; a file that cannot be written is a failure. */
    juce::File saveScreenshot (const juce::Image& image, const juce::String& label);

    bool isVst3() const noexcept               { return host.getKind() == PluginFormatKind::vst3; }
    const juce::StringArray& getFailures() const noexcept { return failures; }

private:
    juce::String name;
    juce::StringArray failures;
    Artefacts artefacts;
};

using CheckFunction = void (*) (CheckContext&);

struct CheckInfo
{
    const char* name;
    const char* summary;
    CheckFunction run;
    bool needsDisplay = false;   // opens windows: runs under Xvfb (tools/xvfb_session.sh)
    bool galleryOnly = false;    // for the display gallery (tools/gallery), not the product: never in "all"
    bool afterInstall = false;   // checks what the install command left in place: never in "all"
    bool withoutOpenGL = false;  // on a display without OpenGL (tools/xvfb_session.sh --own-server): never in "all"
    bool bothPlugins = false;    // loads the plug-in of --also-plugin beside that of --plugin: never in "all"
};

/** Every check, in the order "all" runs them ("all" leaves out the checks that need a display
    when there is none). To add one, write a function
    void checkSomething (CheckContext&) in the Checks<Area>.cpp file of its area, declare it
    in CheckHelpers.h and add a row to the table in Checks.cpp. */
const std::vector<CheckInfo>& getAllChecks();

const CheckInfo* findCheck (const juce::String& name);

/** Remembers how long the plug-in's process-wide log is before the host first
    loads the plug-in, so that the log check reads only what this run wrote. */
void recordLogSizeAtStart();

} // namespace tahost
