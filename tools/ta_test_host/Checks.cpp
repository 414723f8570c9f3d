/*
 * Gives each check its context helpers and the one table that names every check. note prints a
 * line under the check's name. saveScreenshot writes an image through the context's Artefacts and
 * records the result, and createInstance asks the host for an instance, turning a refusal into a
 * recorded failure. getAllChecks builds the table of names, descriptions and check functions once,
 * and findCheck looks a check up in it by its exact name.
 */
#include "Checks.h"
#include "CheckHelpers.h"

#include <iostream>

namespace tahost
{

//==============================================================================
void CheckContext::note (const juce::String& text) const
{
    // Lines are indented and prefixed with the check's name, and std::endl flushes each one, so
    // the output is up to date even if the process ends abruptly afterwards.
    std::cout << "  " << name << ": " << text << std::endl;
}

// A failed screenshot fails the check but does not stop it. The file, or a null File, is returned
// either way, so the caller can decide whether to go on.
juce::File CheckContext::saveScreenshot (const juce::Image& image, const juce::String& label)
{
    // Filled by writePng only when it cannot write the image.
    juce::String error;
    // writePng numbers the files in the order they are taken, so two calls with the same label
    // still give two distinct files.
    auto file = artefacts.writePng (image, label, error);

    // writePng signals failure with a null File, so comparing against a default File tells the two
    // outcomes apart.
    if (file == juce::File())
        fail ("screenshot: " + error);
    else
        note ("screenshot " + file.getFullPathName());

    // Returned even on failure, so callers can compare it with juce::File() themselves.
    return file;
}

// Callers only need to check for nullptr and return, since the failure is already recorded with
// the host's reason.
std::unique_ptr<juce::AudioPluginInstance> CheckContext::createInstance()
{
    juce::String error;
    // The host fills error with its reason when it cannot make an instance.
    auto instance = host.createInstance (error);

    // The host's own reason is kept in the message, so the report shows why loading failed, not
    // just that it did.
    if (instance == nullptr)
        fail ("could not create an instance: " + error);

    // A null result here means fail has already been called once for this attempt.
    return instance;
}

//==============================================================================
const std::vector<CheckInfo>& getAllChecks()
{
    // Built once, on the first call, and kept for the whole run; C++ guarantees this static is
    // initialised only once, even with concurrent first calls. Each entry gives the name used on
    // the command line, a one-line description and the function to run. A few entries add up to
    // five boolean flags after the function; entries that list fewer take the remaining fields
    // from CheckInfo's own initialisers. The 33 names are all distinct, which findCheck relies on,
    // since it stops at the first match.
    static const std::vector<CheckInfo> checks =
    {
        { "params",      "the ten host parameters: names, IDs, defaults, steps, texts, values kept in 0..1", checkParams },
        { "texts",       "typed texts give each parameter's value (switches, samples, names); unreadable text keeps it", checkTexts },
        { "state",       "the saved state carries the host parameters by ID, defaults and clamped values",     checkState },
        { "session",     "values, program, names, group and reference saved by one instance come back in a fresh one",        checkSession },
        { "chunks",      "malformed state chunks loaded through the host are refused or read safely",                        checkMalformedChunks },
        { "newerversion", "a session of a newer version is restored and warned about in the log where no window manager runs", checkNewerVersion },
        { "passthrough", "default settings pass audio bit for bit, mono and stereo, any block size",           checkPassthrough },
        { "bypass",      "the host's bypass outputs the input delayed by the reported latency",                checkBypass },
        { "layouts",     "mono/mono and stereo/stereo accepted and processed, mixed layouts refused",          checkLayouts },
        { "instances",   "five instances with running timers, destroyed in three different orders",            checkInstances },
        { "log",         "TaLog.log gets its banner exactly once in a run, however instances come and go",                        checkLog },
        { "settings",    "persistent values come from the settings store; a damaged store gives defaults and a warning", checkSettings },
        { "programs",    "46 programs; a program change applies that program's own values; program names round-trip", checkPrograms },
        { "hostvalues",  "after program changes and state restores the host shows the plug-in's values, without audio blocks", checkHostValues },
        { "hostvalues_busy", "the plug-in's message thread held 3 s by the host: a program change saved at once, and a validator's restoration round, show the host the saved values", checkHostValuesBusy },
        { "hostvalues_editor", "VST3, a plain host: the program and Bypass Right changed from the allowed threads or another one, saved at once, the editor open or opened after: a second later the plug-in holds and has told the host only what it saved", checkHostValuesEditor, true },
        { "framerate",   "the host's frame rate is followed while playing when known: the frame-rate value and text follow", checkFrameRate },
        { "routing",     "the routing text is the speaker format the value resolves to on the layout; host values are kept", checkRouting },
        { "editor_smoke", "two stereo instances' editors: a typed delay, polarity, bypass, Bypass All, group and track names through XTest reach the host and the other editor; screenshots; clean close", checkEditorSmoke, true },
        { "editor_align", "four tracks of one source aligned from their editors through XTest: group, reference, Align, progress and busy icon, results in every editor, outputs in time and in phase, the report of a silent track closed for the group; screenshots", checkEditorAlign, true },
        { "editor_scroll", "32 stereo instances of one source in one group, three editors: never wider than the screen, every strip reached by the wheel and the thumb, a double-click on Align with the host stopped changes nothing, Align aligns all 64 channels and every editor shows every result; screenshots of the scrolled editors", checkEditorScroll, true },
        { "editor_menu", "the \"?\" button opens the menu through XTest: main page, Credits and Options squeezed to the window, Export Support stored in the settings store and shown again by a new instance's editor, Back, Close; screenshots of each page", checkEditorMenu, true },
        { "editor_manual", "after the install command (TA_INSTALLED_MANUAL names the manual it installed): \"Open manual\" in the menu, clicked through XTest, hands that manual, and nothing else, to the opener (a fake xdg-open of the check's own); a screenshot", checkEditorManual, true, false, true },
        { "editor_idle", "one and four mono instances' editors open while the host stands still: the process stays nearly idle (CPU share noted, bounded) and the screen does not change; screenshots", checkEditorIdle, true },
        { "editor_first_open", "two instances play for a second without an editor and start no child process; as the first editors open, no child process starts on the host's thread", checkEditorFirstOpen, true },
        { "editor_resize", "eight stereo instances in one group, the first one's editor open: it leaves the group (state restored with another group), then two more join it; the host's window and the plug-in's own windows take the editor's size each time (1270, 430, then 570 pixels) and keep it; screenshots", checkEditorResize, true },
        { "editor_quit", "the host calls exit() with four editors open while eight stereo tracks align (a child process per moment): during the capture, twice in the calculation, from another thread while the audio plays on, and as the results arrive; others 30 and 100 ms after the process's first editor opened (also from another thread); each child ends within 2 s of its exit(), with status 0, no crash and no thread ended by force", checkEditorQuit, true },
        { "instance_quit", "the host calls exit() from another thread while its main thread makes the process's first instance, hosting plainly (a child process per moment, twelve copies side by side): 0 to 500 µs after loading the module, and 0 to 1 ms after the plug-in's message thread appears; each child ends within its bound, with status 0 and no signal on any thread", checkInstanceQuit, true },
        { "editor_window_gone", "one editor's window goes while it is open, in a host that keeps Xlib's default X error handler (a child process per case, hosting plainly): the host destroys its window before closing the editor, or after; another client destroys the editor's OpenGL window and then its window; each child ends with status 0 and the plug-in's log tells of the errors its connection caught and of its drawing's end", checkEditorWindowGone, true },
        { "editor_quit_both", "the plug-in of --also-plugin (the other format) loaded in the same process, each with an editor: the host calls exit() from another thread 10 and 300 ms after the opens (a child process per moment, two copies of the plug-in's framework ending at once); each child ends within 2 s of its exit(), with status 0, no crash and no thread ended by force", checkEditorQuitBoth, true, false, false, false, true },
        { "editor_without_opengl", "on a display without OpenGL (no GLX, or no context from the driver): one instance's editor opens, shows a notice, closes and opens again twice while the audio passes through; one OpenGL warning box, closed by its button; screenshots", checkEditorWithoutOpenGL, true, false, false, true },
        { "editor_gallery", "the display gallery's editor (tools/gallery, loaded with --plugin) while the host plays: every meter, graph and surround display draws and changes for ten seconds; a screenshot of each", checkEditorGallery, true, true },
        { "xtest_driver", "the XTest driver's moves, clicks, double-clicks, drags, wheel and keys reach a window of the host's own where aimed", checkXTestDriver, true },
    };

    // The reference stays valid for the rest of the program, so callers may keep pointers to its
    // entries.
    return checks;
}

// Does a linear scan of the table in order and compares names exactly, including case. With 33
// entries, a lookup costs at most 33 string comparisons.
const CheckInfo* findCheck (const juce::String& name)
{
    // The first entry with a matching name wins, so a duplicated name would hide the later entry.
    for (auto& c : getAllChecks())
        if (name == c.name)
            return &c;

    // An unknown name gives nullptr, and the caller decides how to report it.
    return nullptr;
}

} // namespace tahost
