#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TaOglComponentUser;
class TaJuceOglFont;
class TaJuceProfilerItem;
class TaJuceProcessorBase;

/** The profiling view (the "Show profiling" option): timing lines of the processor's profiler
    and, at the bottom of the editor, two timing graphs ("GUI:" for the editor's frames, "PROC:"
    for the audio blocks). */
namespace TaJuceProfilingView
{
/** What the view shows of the plug-in file, read once off the render thread. */
struct FileInfo
{
    juce::String path;
    juce::String timeStamp;   // juce::Time::toString with date, time, seconds and 24-hour clock
};

FileInfo readFileInfo (const juce::File& pluginFile);

/** "<description of the bus's channel set> (<speaker arrangement>)". */
juce::String describeBusLayout (const juce::AudioChannelSet& set);

/** The info lines: transport time, block size, plug-in path, time-stamp and checksum, one line
    per profiler item, then the first input and output bus layouts. */
juce::StringArray infoLines (TaJuceProcessorBase& processor, const FileInfo& file, const juce::String& checksum);

/** The block length the "PROC:" graph uses in ms, 0 when there is none (no sample rate, no
    known block length). */
double blockMs (TaJuceProcessorBase& processor);

/** One timing graph: ticks (per ms, per 5 ms or per 10 ms as the width allows), the marker in
    green, the last duration as a yellow bar, the peak as a red tick. Render thread. */
void drawProfilerGraph (TaOglComponentUser& gl, juce::Rectangle<int> area, double rangeMs, double markerMs,
                        const TaJuceProfilerItem* item);

/** The bottom strip of 20 pixels with both graphs. Render thread. */
void drawGraphStrip (TaOglComponentUser& gl, TaJuceOglFont* font, int width, int height, TaJuceProcessorBase& processor);
} // namespace TaJuceProfilingView
