// The in-plug-in menu of the alignment editor, driven as a user drives it: the "?" button
// through XTest opens the menu; its main page, Credits and Options (taller than the window, so
// squeezed), an option that is stored in the settings store, "Back" and " Close "; then the
// editor closed and a new instance's editor opened again shows the stored option.
// After the install command, "Open manual" hands the installed manual to the opener (a fake
// "xdg-open" of the check's own, so that nothing is really opened).
#include "CheckHelpers.h"

#include "EditorRack.h"
#include "EditorScreen.h"
#include "ScreenCapture.h"
#include "XTestDriver.h"

namespace tahost
{

namespace
{
namespace Menu = Layout::MenuPage;

/** The menu's panel over its shade: a dark grey (the panel's colour 0xf0404040 over the shade
    0x80000000 over whatever the editor shows there). */
bool looksLikeMenuPanel (juce::Colour c)
{
    return std::abs (c.getRed() - c.getGreen()) <= 3 && std::abs (c.getGreen() - c.getBlue()) <= 3
           && c.getRed() >= 0x30 && c.getRed() <= 0x50;
}

/** A spot of the panel that no line covers on any page. */
juce::Point<int> panelSpot (const EditorRack& rack)
{
    return rack.toScreen (0, { 20, 340 });
}

bool waitForMenu (const XDisplay& display, const EditorRack& rack, bool shown)
{
    return waitUntil ([&] { return looksLikeMenuPanel (pixelAt (display, panelSpot (rack))) == shown; });
}

/** The stored ExportSupport value's line of the user hive ("" when there is none). */
juce::String storedExportSupport()
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("TA_SETTINGS_HKCU", {});
    juce::StringArray lines;
    lines.addLines (juce::File (root).getChildFile ("settings.hive").loadFileAsString());
    for (auto& line : lines)
        if (line.startsWithIgnoreCase ("\"ExportSupport\"="))
            return line;
    return {};
}

/** Clicks a line of the menu and waits for the page to change. */
bool clickMenuLine (CheckContext& ctx, XTestDriver& input, const XDisplay& display, EditorRack& rack,
                    const Layout::Rect& line, const juce::String& what)
{
    const auto area = rack.getEditorScreenBounds (0);
    // The picture to compare with is taken of a settled page (one still drawing, as in an
    // editor just opened, would count as the click's change).
    waitUntilStill (display, area);
    const auto before = captureScreen (display, area);
    input.click (centreOnScreen (rack, 0, line));
    if (! waitForChange (display, area, before))
    {
        ctx.saveScreenshot (captureScreen (display), "no-change-after-" + what);
        ctx.fail ("clicking " + what + " changed nothing on the screen");
        return false;
    }
    input.parkPointer();
    return true;
}
/** A folder with a fake "xdg-open" that writes its arguments, one per line, to "argv.txt"
    beside it (written whole: a ".part" file renamed into place); first on the search path
    while it lives. */
struct FakeOpener
{
    FakeOpener()
    {
        folder.createDirectory();
        const auto script = folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\n"
                                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.getFullPathName() + ".part\"\n"
                                "mv \"" + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        ::setenv ("PATH", (folder.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    ~FakeOpener()
    {
        ::setenv ("PATH", savedPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    const juce::String savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("ta_fake_opener", "", false);
    const juce::File record = folder.getChildFile ("argv.txt");
};
} // namespace

void checkEditorManual (CheckContext& ctx)
{
    // The manual where the install command put it (the install stage of tools/run_tests.sh names it).
    const juce::File manual (juce::SystemStats::getEnvironmentVariable ("TA_INSTALLED_MANUAL", {}));
    if (! juce::File::isAbsolutePath (manual.getFullPathName()))
        return ctx.fail ("TA_INSTALLED_MANUAL does not name the installed manual: run this check after tools/install.sh");
    if (! manual.existsAsFile() || ! manual.loadFileAsString().startsWith ("%PDF-"))
        return ctx.fail ("the install left no PDF at " + manual.getFullPathName());

    juce::String error;
    auto display = XDisplay::open (error);
    if (display == nullptr)
        return ctx.fail (error);

    XTestDriver input (*display);
    input.parkPointer();
    FakeOpener opener;

    RackOptions options;
    options.numInstances = 1;
    EditorRack rack (ctx, *display);
    if (! rack.open (options))
        return;

    input.click (centreOnScreen (rack, 0, Layout::titleButton()));
    input.parkPointer();
    if (! waitForMenu (*display, rack, true))
    {
        ctx.saveScreenshot (captureScreen (*display), "no-menu");
        return ctx.fail ("the \"?\" button opened no menu");
    }
    const auto area = rack.getEditorScreenBounds (0);
    waitUntilStill (*display, area);

    // A page that opened the manual goes back to the main page: the screen stays as it was,
    // and the opener's record tells whether the click was taken.
    input.click (centreOnScreen (rack, 0, Menu::openManualLink));
    input.parkPointer();
    if (! waitUntil ([&] { return opener.record.existsAsFile(); }, 10000))
    {
        ctx.saveScreenshot (captureScreen (*display, area), "manual-not-opened");
        return ctx.fail ("\"Open manual\" started no opener (see the screenshot for the page it showed)");
    }
    ctx.saveScreenshot (captureScreen (*display, area), "manual-opened");

    const auto argv = juce::StringArray::fromLines (opener.record.loadFileAsString().trimEnd());
    if (argv != juce::StringArray (manual.getFullPathName()))
        ctx.fail ("the opener got \"" + argv.joinIntoString ("\", \"") + "\", not the installed manual \""
                  + manual.getFullPathName() + "\"");
    if (! waitForMenu (*display, rack, true))
        ctx.fail ("the menu closed after \"Open manual\"");
}

void checkEditorMenu (CheckContext& ctx)
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("TA_SETTINGS_HKCU", {});
    if (root.isEmpty())
        return ctx.fail ("TA_SETTINGS_HKCU is not set: this check never writes a user's real settings");

    juce::String error;
    auto display = XDisplay::open (error);
    if (display == nullptr)
        return ctx.fail (error);

    XTestDriver input (*display);
    input.parkPointer();

    RackOptions options;
    options.numInstances = 1;
    const juce::Colour optionOff (50, 50, 50), optionOn (80, 80, 80);

    {
        EditorRack rack (ctx, *display);
        if (! rack.open (options))
            return;

        ctx.saveScreenshot (captureScreen (*display, rack.getEditorScreenBounds (0)), "editor");
        if (looksLikeMenuPanel (pixelAt (*display, panelSpot (rack))))
            return ctx.fail ("the menu shows before the \"?\" button was clicked");

        // 1. "?" opens the menu on its main page.
        input.click (centreOnScreen (rack, 0, Layout::titleButton()));
        input.parkPointer();
        if (! waitForMenu (*display, rack, true))
        {
            ctx.saveScreenshot (captureScreen (*display), "no-menu");
            return ctx.fail ("the \"?\" button opened no menu");
        }
        ctx.saveScreenshot (captureScreen (*display, rack.getEditorScreenBounds (0)), "main-page");

        // 2. Credits and Options: taller than the window, squeezed; Export Support is off.
        if (! clickMenuLine (ctx, input, *display, rack, Menu::creditsAndOptionsLink, "Credits and Options"))
            return;
        ctx.saveScreenshot (captureScreen (*display, rack.getEditorScreenBounds (0)), "credits-and-options");
        const auto exportButton = centreOnScreen (rack, 0, Menu::exportSupportButton) + juce::Point<int> (0, -4);
        if (! waitForPixel (*display, exportButton, optionOff))
            return ctx.fail ("Export Support is not shown off where the squeezed page puts it: "
                             + pixelAt (*display, exportButton).toDisplayString (false));
        if (! waitForPixel (*display, centreOnScreen (rack, 0, Menu::showProfilingButton) + juce::Point<int> (0, -4), optionOff))
            ctx.fail ("Show profiling is not shown off where the squeezed page puts it");

        // 3. The option: on screen and in the settings store.
        input.click (exportButton);
        input.parkPointer();
        if (! waitForPixel (*display, exportButton, optionOn))
            ctx.fail ("Export Support does not show on after a click");
        if (! waitUntil ([] { return storedExportSupport().endsWithIgnoreCase ("=hex:00,00,80,3f"); }))
            ctx.fail ("Export Support on is not stored as 1.0 in the user hive: '" + storedExportSupport() + "'");
        ctx.saveScreenshot (captureScreen (*display, rack.getEditorScreenBounds (0)), "export-support-on");

        // 4. "Back" to the main page, " Close " hides the menu.
        if (! clickMenuLine (ctx, input, *display, rack, Menu::backLink, "Back"))
            return;
        ctx.saveScreenshot (captureScreen (*display, rack.getEditorScreenBounds (0)), "back-on-main-page");
        input.click (centreOnScreen (rack, 0, Menu::closeLink));
        input.parkPointer();
        if (! waitForMenu (*display, rack, false))
            return ctx.fail ("\" Close \" did not hide the menu");
        ctx.saveScreenshot (captureScreen (*display, rack.getEditorScreenBounds (0)), "closed");
    }

    // 5. The editor closed with its instance; a new instance's editor shows the stored option.
    EditorRack rack (ctx, *display);
    if (! rack.open (options))
        return;
    input.click (centreOnScreen (rack, 0, Layout::titleButton()));
    input.parkPointer();
    if (! waitForMenu (*display, rack, true))
        return ctx.fail ("the \"?\" button opened no menu in the reopened editor");
    if (! clickMenuLine (ctx, input, *display, rack, Menu::creditsAndOptionsLink, "Credits and Options (reopened)"))
        return;
    const auto exportButton = centreOnScreen (rack, 0, Menu::exportSupportButton) + juce::Point<int> (0, -4);
    if (! waitForPixel (*display, exportButton, optionOn))
        ctx.fail ("the reopened editor does not show the stored Export Support on");
    ctx.saveScreenshot (captureScreen (*display, rack.getEditorScreenBounds (0)), "reopened-credits-and-options");
}

} // namespace tahost
