// hostvalues_editor: a VST3 host (a plain one: PlainEditorHost, the plug-in's interfaces called
// directly) changes the program and then "Bypass Right" seven times, the last value off, and
// saves at once on its UI thread; the plug-in's editor is open, or opens right after the save.
// Nothing may change after the save without a new cause: a second save a second later holds
// the same values, and the host hears no value the first save did not hold.
//
// Each case makes the changes from one of two places: from the threads the format allows
// (edit-controller calls on the host's UI thread, the audio module's values in the audio
// thread's parameter changes), or all of them from another thread of the host's through the
// controller, which VST3 does not allow (edit-controller calls belong to the UI thread). JUCE
// 7.0.5's wrapper changes the plug-in's program only through the controller's program
// parameter: the audio thread's change reaches only the wrapper's own copy of it.
#include "CheckHelpers.h"

#include "ExpectedParameters.h"
#include "PlainEditorHost.h"
#include "PluginState.h"

#include <algorithm>
#include <thread>

namespace tahost
{

namespace
{
struct EditorSaveCase
{
    const char* what;
    bool editorOpenBefore;      // else the editor opens right after the save
    bool fromAllowedThreads;    // else every change on another thread, through the controller
};

const EditorSaveCase editorSaveCases[] =
{
    { "editor open, changes from the UI and audio threads",                 true,  true },
    { "editor open, changes from another thread through the controller",   true,  false },
    { "editor opened after the save, changes from the UI and audio threads", false, true },
    { "editor opened after the save, changes from another thread",         false, false },
};

constexpr int changedProgram = 2;
constexpr int polarityRIndex = 9;      // "Channel 2 Polarity"
constexpr double lastProgram = 45.0;   // 46 programs: the program parameter's steps

/** The values of the current program and its number in a saved state (the plug-in's chunk
    inside the audio module's state), or an error. */
struct SavedValues
{
    juce::String program;
    std::vector<double> values;
    juce::String error;
};

SavedValues readSaved (const std::string& state)
{
    SavedValues saved;
    const auto at = state.find ("VC2!");

    if (at == std::string::npos)
    {
        saved.error = "the saved state holds no chunk of the plug-in's";
        return saved;
    }

    const juce::MemoryBlock chunk (state.data() + at, state.size() - at);
    auto settings = parseFrameworkSettings (chunk, saved.error);
    if (settings == nullptr)
        return saved;

    saved.program = settings->getStringAttribute ("CURRENTPRESET");
    for (const auto& p : expectedParameters)
    {
        double value = 0.0;
        if (! readCurrentProgramValue (*settings, p.id, value, saved.error))
            return saved;
        saved.values.push_back (value);
    }
    return saved;
}

juce::String describe (const SavedValues& s)
{
    juce::String text = "program " + s.program;
    for (size_t i = 0; i < s.values.size(); ++i)
        text << ", " << expectedParameters[i].id << " " << valueText ((float) s.values[i]);
    return text;
}

/** Runs one case; returns its failure, or an empty text. */
juce::String runEditorSaveCase (const EditorSaveCase& c, const juce::File& plugin)
{
    PlainEditorHost host (PluginFormatKind::vst3, plugin.getFullPathName().toStdString());
    std::string error;

    if (! host.open (error))
        return "the plug-in did not load: " + juce::String (error);

    const auto program = host.findParameter ("Program");
    std::vector<long long> ids;
    for (const auto& p : expectedParameters)
        ids.push_back (host.findParameter (p.name));

    if (program < 0 || std::find (ids.begin(), ids.end(), -1) != ids.end())
        return "the controller does not list \"Program\" and the ten parameters";

    const auto programId = (unsigned int) program;
    const auto bypassR = (unsigned int) ids[(size_t) bypassRIndex];
    const auto polarityR = (unsigned int) ids[(size_t) polarityRIndex];

    // A change as the format wants it: the controller on the UI thread, the audio module with
    // the next block.
    const auto setAllowed = [&] (unsigned int id, double value)
    {
        host.setOnController (id, value);
        host.setForNextBlock (id, value);
    };

    // The changed program holds the right channel bypassed and inverted; the session starts
    // on program 0.
    setAllowed (programId, changedProgram / lastProgram);
    host.idleFor (300);
    setAllowed (bypassR, 1.0);
    setAllowed (polarityR, 1.0);
    host.idleFor (300);
    setAllowed (programId, 0.0);
    host.idleFor (300);

    if (c.editorOpenBefore)
    {
        if (! host.openEditor (error))
            return "the editor did not open: " + juce::String (error);
        host.idleFor (500);
    }

    const auto change = [&] (auto&& set)
    {
        set (programId, changedProgram / lastProgram);
        for (int k = 0; k < 7; ++k)
            set (bypassR, k == 6 || k % 2 == 1 ? 0.0 : 1.0);
    };

    if (c.fromAllowedThreads)
        change (setAllowed);
    else
        std::thread ([&] { change ([&] (unsigned int id, double value) { host.setOnController (id, value); }); }).join();

    std::string state;
    if (! host.saveState (state, error))
        return juce::String (error);
    const auto atSave = readSaved (state);
    const auto toldAtSave = host.getToldValues();

    if (! c.editorOpenBefore && ! host.openEditor (error))
        return "the editor did not open: " + juce::String (error);

    // Far above the plug-in's timers (50 ms, the editor's 30 ms) and the host value reports'
    // quiet time (40 ms).
    host.idleFor (1000);

    if (! host.saveState (state, error))
        return juce::String (error);
    const auto later = readSaved (state);

    if (atSave.error.isNotEmpty() || later.error.isNotEmpty())
        return "saved state: " + atSave.error + later.error;

    juce::StringArray problems;

    if (atSave.program != juce::String (changedProgram) || atSave.values[(size_t) bypassRIndex] != 0.0)
        problems.add ("the first save did not hold the host's changes: " + describe (atSave));

    if (later.program != atSave.program || later.values != atSave.values)
        problems.add ("a second later the plug-in holds other values than it saved: saved " + describe (atSave)
                      + "; later " + describe (later));

    for (const auto& [id, value] : host.getToldValues())
    {
        const auto before = toldAtSave.find (id);
        if (before != toldAtSave.end() && before->second == value)
            continue;

        const auto i = (size_t) std::distance (ids.begin(), std::find (ids.begin(), ids.end(), (long long) id));
        if (i < ids.size() && ! nearlyEqual ((float) value, (float) atSave.values[i]))
            problems.add (juce::String ("after the save the plug-in told the host ") + expectedParameters[i].name
                          + " " + valueText ((float) value) + ", the save holds " + valueText ((float) atSave.values[i]));
    }

    host.closeEditor();
    return problems.joinIntoString ("; ");
}
} // namespace

void checkHostValuesEditor (CheckContext& ctx)
{
    if (! ctx.isVst3())
    {
        ctx.note ("VST3 only: a VST2 host has no edit controller and reads every value from the plug-in");
        return;
    }

    for (const auto& c : editorSaveCases)
    {
        const auto failure = runEditorSaveCase (c, ctx.host.getFile());
        if (failure.isNotEmpty())
            ctx.fail (juce::String (c.what) + ": " + failure);
    }
}

} // namespace tahost
