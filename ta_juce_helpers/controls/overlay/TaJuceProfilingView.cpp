/*
 * Builds the profiling overlay: text lines about the processor and the plug-in file, and two
 * timing graphs drawn with OpenGL fills. infoLines gathers the text. drawGraphStrip lays two
 * 10-pixel rows into a half-transparent black band 20 pixels high at the bottom and hands each row
 * to drawProfilerGraph. That function scales milliseconds to pixels and draws ticks, a marker and
 * a profiler item's last and peak durations. blockMs supplies the audio row's range and marker.
 */
#include "ta_juce_helpers/controls/overlay/TaJuceProfilingView.h"

#include "ta_juce_helpers/opengl/TaOglComponentUser.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

namespace TaJuceProfilingView
{
FileInfo readFileInfo (const juce::File& pluginFile)
{
    return { pluginFile.getFullPathName(), pluginFile.getLastModificationTime().toString (true, true, true, true) };
}

juce::String describeBusLayout (const juce::AudioChannelSet& set)
{
    return set.getDescription() + " (" + set.getSpeakerArrangementAsString() + ")";
}

juce::StringArray infoLines (TaJuceProcessorBase& processor, const FileInfo& file, const juce::String& checksum)
{
    juce::StringArray lines;
    lines.add ("Transport time: " + processor.getTimecodeDisplayText());
    lines.add ("Block Size: " + juce::String (processor.getBlockSize()));
    lines.add ("Plug-in path: " + file.path);
    lines.add ("Plug-in time-stamp: " + file.timeStamp);
    lines.add ("Plug-in checksum: " + checksum);
    // One line per profiler item, in the profiler's own order, between the file lines and the bus
    // lines.
    for (int i = 0; i < processor.profiler.getNumItems(); ++i)
        lines.add (processor.profiler.getItem (i)->getDescription());

    if (auto* bus = processor.getBus (true, 0))
        lines.add ("Input config: " + describeBusLayout (bus->getCurrentLayout()));
    if (auto* bus = processor.getBus (false, 0))
        lines.add ("Output config: " + describeBusLayout (bus->getCurrentLayout()));
    return lines;
}

double blockMs (TaJuceProcessorBase& processor)
{
    const double rate = processor.getSampleRate();
    const int last = processor.lastBlockSize;
    // The last block length seen is preferred; until one is known the configured block size stands
    // in. Example: 480 samples at 48000 Hz give 10 ms.
    const int length = last > 0 ? last : processor.getBlockSize();
    if (rate <= 0.0 || length <= 0)
        return 0.0;
    return (double) length * 1000.0 / rate;
}

void drawProfilerGraph (TaOglComponentUser& gl, juce::Rectangle<int> area, double rangeMs, double markerMs,
                        const TaJuceProfilerItem* item)
{
    const int w = area.getWidth(), h = area.getHeight();
    const int range = (int) rangeMs;
    if (range <= 0 || w <= 0 || h <= 0)
        return;

    const auto tick = juce::Colours::white.withAlpha (0.75f);
    const auto tickAt = [&] (int x, int height) { gl.fillRectColour ({ x, area.getBottom() - height, 1, height }, tick); };

    double e = 0.0;
    // e ends up as pixels per ms. With a 280-pixel area and a 32 ms range, px = 8: a tick every 8
    // pixels, full height every 10 ms, three quarters every 5 ms, half otherwise.
    const int px = w / range;
    if (px >= 1)
    {
        e = px;
        for (int i = 0; i < w / px; ++i)
            tickAt (area.getX() + i * px, i % 10 == 0 ? h : (i % 5 == 0 ? h * 3 / 4 : h / 2));
    }
    else if (const int k5 = w * 5 / range; k5 >= 1)
    {
        // Too narrow for a tick per ms, so one every 5 ms: a 20-pixel area over 32 ms gives k5 =
        // 3, e = 0.6 and a tick every 3 pixels.
        e = k5 / 5.0;
        for (int ms = 0; ms * k5 / 5 < w && ms <= w * 5 / k5; ms += 5)
            tickAt (area.getX() + (int) (ms * e), ms % 10 == 0 ? h : h * 3 / 4);
    }
    else if (const int k10 = w * 10 / range; k10 >= 1)
    {
        e = k10 / 10.0;
        for (int ms = 0; (int) (ms * e) < w; ms += 10)
            tickAt (area.getX() + (int) (ms * e), h);
    }
    else
    {
        // Even 10 ms ticks would fall under a pixel apart, so neither marker nor durations are
        // drawn.
        return;
    }

    if (markerMs > 0.0)
        gl.fillRectColour ({ area.getX() + (int) (e * markerMs), area.getY(), 1, h }, juce::Colours::lime);

    if (item != nullptr)
    {
        // The yellow bar grows from the left edge and the red tick marks the peak, both scaled by
        // the same e as the ticks.
        gl.fillRectColour ({ area.getX(), area.getBottom() - 2, (int) (e * item->getLastDuration()), 2 }, juce::Colours::yellow);
        gl.fillRectColour ({ area.getX() + (int) (e * item->getPeakDuration()), area.getBottom() - 3, 1, 3 }, juce::Colours::red);
    }
}

void drawGraphStrip (TaOglComponentUser& gl, TaJuceOglFont* font, int width, int height, TaJuceProcessorBase& processor)
{
    gl.fillRectColour ({ 0, height - 20, width, 20 }, juce::Colours::black.withAlpha (0.5f));

    if (font != nullptr)
        font->drawText ({ 0, height - 20, 40, 10 }, "GUI:", juce::Colours::white, 1);
    // The editor row spans 32 ms with its marker at about 16.7 ms (1000 / 60).
    drawProfilerGraph (gl, { 40, height - 20, width - 40, 10 }, 32.0, 16.666666,
                       processor.profiler.getItem (TaJuceProfiler::editorRenderItem));

    if (const double b = blockMs (processor); b > 0.0)
    {
        if (font != nullptr)
            font->drawText ({ 0, height - 10, 40, 10 }, "PROC:", juce::Colours::white, 1);
        // The audio row spans 1.5 blocks, at least 1 ms, with its marker at one block: 10 ms
        // blocks give a 15 ms range.
        drawProfilerGraph (gl, { 40, height - 10, width - 40, 10 }, juce::jmax (1, (int) (1.5 * b)), b,
                           processor.profiler.getItem (TaJuceProfiler::processBlockItem));
    }
}
} // namespace TaJuceProfilingView
