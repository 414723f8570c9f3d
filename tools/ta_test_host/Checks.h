#pragma once

#include "PluginHost.h"

namespace tahost
{

/** What a check gets: the host that found the plug-in, and a place for its
    failures and notes. A check passes when it records no failure. */
class CheckContext
{
public:
    CheckContext (PluginHost& h, const juce::String& checkName) : host (h), name (checkName) {}

    PluginHost& host;

    void fail (const juce::String& reason)     { failures.add (reason); }
    /** Prints an indented line of information under the check. */
    void note (const juce::String& text) const;

    /** A new instance, or nullptr after recording the failure. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance();

    bool isVst3() const noexcept               { return host.getKind() == PluginFormatKind::vst3; }
    const juce::StringArray& getFailures() const noexcept { return failures; }

private:
    juce::String name;
    juce::StringArray failures;
};

using CheckFunction = void (*) (CheckContext&);

struct CheckInfo
{
    const char* name;
    const char* summary;
    CheckFunction run;
};

/** Every check, in the order "all" runs them. To add one, write a function
    void checkSomething (CheckContext&) in the Checks<Area>.cpp file of its area, declare it
    in CheckHelpers.h and add a row to the table in Checks.cpp. */
const std::vector<CheckInfo>& getAllChecks();

const CheckInfo* findCheck (const juce::String& name);

/** Remembers how long the plug-in's process-wide log is before the host first
    loads the plug-in, so that the log check reads only what this run wrote. */
void recordLogSizeAtStart();

} // namespace tahost
