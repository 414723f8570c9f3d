// Draws the framework's and the product's small images (buttons, icons, background) as simple
// original pictures of the sizes the resource list gives, and writes them as PNG files.
//
//   ta_resource_image_generator <resources folder>
//
// Run by hand (tools/make_font_sheets.sh); its outputs are committed. Shapes only, no text,
// so the pictures do not depend on the fonts installed.
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace
{
using Draw = std::function<void (juce::Graphics&, float w, float h)>;

// Fixed palette shared by every picture; only back.png draws with colours of its own.
const juce::Colour ink (0xffd4d4d4), accent (0xfff76514), dark (0xff555555), lit (0xffffffff);

// Makes a transparent ARGB image of w x h, hands it to the draw callback, then encodes it as PNG.
// Returns false if the file cannot be opened or the encoding fails.
bool writePng (const juce::File& folder, const juce::String& name, int w, int h, const Draw& draw)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    {
        // The Graphics sits in its own scope so it is destroyed, and its drawing finished, before
        // the image is encoded.
        juce::Graphics g (image);
        draw (g, (float) w, (float) h);
    }
    const auto file = folder.getChildFile (name);
    // A juce::FileOutputStream appends to an existing file, so the old picture is deleted first to
    // avoid leaving stale bytes behind the new PNG.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// The fill is inset by one pixel. The 1-pixel outline sits on half-pixel coordinates so it covers
// whole pixels: for w = 44 the stroke spans x 1 to 2 and 42 to 43. It leaves the colour set to
// ink, so callers must set their own colour afterwards.
void roundedButton (juce::Graphics& g, float w, float h, juce::Colour fill)
{
    g.setColour (fill);
    g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 5.0f);
    g.setColour (ink);
    g.drawRoundedRectangle (1.5f, 1.5f, w - 3.0f, h - 3.0f, 5.0f, 1.0f);
}

/** A letter A or B made of strokes, in the box (x, y, s x s). */
void letter (juce::Graphics& g, char c, float x, float y, float s)
{
    // Strokes in whatever colour the caller set. Any c other than 'A' draws the B.
    juce::Path p;
    if (c == 'A')
    {
        p.startNewSubPath (x, y + s);
        p.lineTo (x + s * 0.5f, y);
        p.lineTo (x + s, y + s);
        p.startNewSubPath (x + s * 0.25f, y + s * 0.55f);
        p.lineTo (x + s * 0.75f, y + s * 0.55f);
    }
    else
    {
        p.startNewSubPath (x + s * 0.15f, y);
        p.lineTo (x + s * 0.15f, y + s);
        // JUCE arc angles run clockwise from 12 o'clock, so 0 to pi sweeps the right half, giving
        // the two bowls of the B.
        p.addCentredArc (x + s * 0.5f, y + s * 0.25f, s * 0.35f, s * 0.25f, 0.0f, 0.0f, juce::MathConstants<float>::pi, true);
        p.addCentredArc (x + s * 0.5f, y + s * 0.75f, s * 0.4f, s * 0.25f, 0.0f, 0.0f, juce::MathConstants<float>::pi, true);
    }
    g.strokePath (p, juce::PathStrokeType (1.6f));
}

void arrow (juce::Graphics& g, float x0, float x1, float y, bool right)
{
    juce::Path p;
    // addArrow puts the head at the line's end point, so swapping x0 and x1 flips the direction.
    // The arguments give a 1.6 px shaft and a head 6 px wide and 5 px long.
    p.addArrow ({ right ? x0 : x1, y, right ? x1 : x0, y }, 1.6f, 6.0f, 5.0f);
    g.fillPath (p);
}

void curvedArrow (juce::Graphics& g, float w, float h, bool clockwise)
{
    juce::Path p;
    const float cx = w * 0.5f, cy = h * 0.55f, r = w * 0.25f;
    // Undo (anticlockwise) and Redo (clockwise) use mirrored angle ranges around 12 o'clock.
    const float a0 = clockwise ? -2.2f : 2.2f, a1 = clockwise ? 1.2f : -1.2f;
    p.addCentredArc (cx, cy, r, r, 0.0f, a0, a1, true);
    g.strokePath (p, juce::PathStrokeType (2.0f));
    // This uses the same clockwise-from-top convention as the arc. For a 44 x 44 button with a1 =
    // 1.2, the tip is at about (32.3, 20.2), where a 6 px dot marks the arrow's end.
    const juce::Point<float> tip (cx + r * std::sin (a1), cy - r * std::cos (a1));
    g.fillEllipse (tip.x - 3.0f, tip.y - 3.0f, 6.0f, 6.0f);
}

void chevron (juce::Graphics& g, float w, float h, bool right, juce::Colour c)
{
    juce::Path p;
    // x0 is the open side and x1 the point. In a 13 x 28 picture pointing right, the stroke runs
    // (3.25, 8.4) to (9.75, 14) to (3.25, 19.6).
    const float x0 = right ? w * 0.25f : w * 0.75f, x1 = right ? w * 0.75f : w * 0.25f;
    p.startNewSubPath (x0, h * 0.3f);
    p.lineTo (x1, h * 0.5f);
    p.lineTo (x0, h * 0.7f);
    g.setColour (c);
    g.strokePath (p, juce::PathStrokeType (2.0f));
}

void openWindow (juce::Graphics& g, float w, float h, juce::Colour c)
{
    g.setColour (c);
    g.drawRect (juce::Rectangle<float> (2.0f, h * 0.3f, w - 4.0f, h * 0.4f), 1.5f);
    // A 3-pixel bar along the top edge of the outline, like a window's title bar.
    g.fillRect (juce::Rectangle<float> (2.0f, h * 0.3f, w - 4.0f, 3.0f));
}

// Draws one frame of eight dots, offset down by y, so frames can be stacked in one strip. The
// brightest dot moves one place for each frames/8 frames.
void spinnerFrame (juce::Graphics& g, float size, float y, int frame, int frames)
{
    const float c = size * 0.5f, r = size * 0.35f;
    for (int i = 0; i < 8; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * (float) i / 8.0f;
        // This uses integer division. With frames = 11 and frame = 5, the shift is 40 / 11 = 3, so
        // dot 4 gets (4 + 3) % 8 / 7 = 1 and is fully opaque. Alpha ranges from 0.2 to 1.0.
        const float fade = (float) ((i + frame * 8 / frames) % 8) / 7.0f;
        g.setColour (ink.withAlpha (0.2f + 0.8f * fade));
        g.fillEllipse (c + r * std::sin (a) - 2.0f, y + c - r * std::cos (a) - 2.0f, 4.0f, 4.0f);
    }
}
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }

    // The folder is resolved against the working directory, so relative paths follow where the
    // tool is started.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    int failures = 0;
    // A failed write is counted and reported, and the remaining pictures are still written. The
    // exit status is 1 if any write failed.
    const auto make = [&] (const char* name, int w, int h, const Draw& draw)
    {
        if (! writePng (folder, name, w, h, draw))
        {
            std::fprintf (stderr, "ERROR: cannot write %s\n", name);
            ++failures;
        }
    };

    make ("logo_48x48.png", 48, 48, [] (juce::Graphics& g, float w, float h)
    {
        g.setColour (accent);
        g.fillEllipse (2.0f, 2.0f, w - 4.0f, h - 4.0f);
        g.setColour (lit);
        // A horizontal bar and a vertical bar together form a T across the disc.
        g.fillRect (juce::Rectangle<float> (w * 0.25f, h * 0.28f, w * 0.5f, h * 0.1f));
        g.fillRect (juce::Rectangle<float> (w * 0.45f, h * 0.28f, w * 0.1f, h * 0.46f));
    });
    make ("button_AB.png", 44, 44, [] (juce::Graphics& g, float w, float h)
    {
        roundedButton (g, w, h, dark);
        g.setColour (lit);
        // Both 12-pixel letters sit at y 15, centred vertically in the 44-pixel button.
        letter (g, 'A', 8.0f, 15.0f, 12.0f);
        letter (g, 'B', 24.0f, 15.0f, 12.0f);
    });
    make ("button_A_to_B.png", 44, 44, [] (juce::Graphics& g, float w, float h)
    {
        roundedButton (g, w, h, dark);
        g.setColour (lit);
        letter (g, 'A', 5.0f, 8.0f, 10.0f);
        letter (g, 'B', 29.0f, 8.0f, 10.0f);
        // Letters in the upper half and an arrow at y 30 pointing from A to B. The B_to_A button
        // below swaps the letters and reverses the arrow.
        arrow (g, 10.0f, 34.0f, 30.0f, true);
    });
    make ("button_B_to_A.png", 44, 44, [] (juce::Graphics& g, float w, float h)
    {
        roundedButton (g, w, h, dark);
        g.setColour (lit);
        letter (g, 'B', 5.0f, 8.0f, 10.0f);
        letter (g, 'A', 29.0f, 8.0f, 10.0f);
        arrow (g, 10.0f, 34.0f, 30.0f, false);
    });
    make ("button_Undo.png", 44, 44, [] (juce::Graphics& g, float w, float h)
    {
        roundedButton (g, w, h, dark);
        g.setColour (lit);
        curvedArrow (g, w, h, false);
    });
    make ("button_Redo.png", 44, 44, [] (juce::Graphics& g, float w, float h)
    {
        roundedButton (g, w, h, dark);
        g.setColour (lit);
        curvedArrow (g, w, h, true);
    });
    make ("button_Bypass.png", 50, 44, [] (juce::Graphics& g, float w, float h)
    {
        roundedButton (g, w, h, dark);
        g.setColour (lit);
        juce::Path p;
        // A ring with a gap of 0.6 rad on each side of 12 o'clock, plus the vertical bar through
        // that gap.
        p.addCentredArc (w * 0.5f, h * 0.55f, 11.0f, 11.0f, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.6f, true);
        g.strokePath (p, juce::PathStrokeType (2.0f));
        g.fillRect (juce::Rectangle<float> (w * 0.5f - 1.0f, h * 0.2f, 2.0f, h * 0.35f));
    });
    make ("ButtonVSmall.png", 10, 10, [] (juce::Graphics& g, float w, float h)
    {
        g.setColour (ink);
        g.fillEllipse (1.0f, 1.0f, w - 2.0f, h - 2.0f);
    });
    make ("Phase.png", 12, 12, [] (juce::Graphics& g, float w, float h)
    {
        // The polarity sign: a ring crossed by a slash.
        g.setColour (lit);
        g.drawEllipse (1.5f, 1.5f, w - 3.0f, h - 3.0f, 1.2f);
        g.drawLine (1.0f, h - 1.0f, w - 1.0f, 1.0f, 1.2f);
    });
    make ("Rename_icon.png", 13, 14, [] (juce::Graphics& g, float, float)
    {
        // A pencil pointing to the lower left.
        juce::Path body;
        body.startNewSubPath (9.0f, 1.0f);
        body.lineTo (12.0f, 4.0f);
        body.lineTo (4.0f, 12.0f);
        body.lineTo (1.0f, 13.0f);
        body.lineTo (2.0f, 10.0f);
        body.closeSubPath();
        g.setColour (lit);
        g.fillPath (body);
        g.setColour (dark);
        g.drawLine (8.0f, 2.5f, 10.5f, 5.0f, 1.0f);
    });
    make ("Settings.png", 17, 17, [] (juce::Graphics& g, float w, float h)
    {
        g.setColour (ink);
        for (int i = 0; i < 8; ++i)
        {
            const float a = juce::MathConstants<float>::twoPi * (float) i / 8.0f;
            // Eight small dots on a radius of 6 around the centre, then a disc of radius 5 with a
            // dark hole of radius 2 on top.
            g.fillEllipse (w * 0.5f + 6.0f * std::sin (a) - 1.5f, h * 0.5f - 6.0f * std::cos (a) - 1.5f, 3.0f, 3.0f);
        }
        g.fillEllipse (w * 0.5f - 5.0f, h * 0.5f - 5.0f, 10.0f, 10.0f);
        juce::Path hole;
        hole.addEllipse (w * 0.5f - 2.0f, h * 0.5f - 2.0f, 4.0f, 4.0f);
        g.setColour (dark);
        g.fillPath (hole);
    });
    make ("back.png", 400, 500, [] (juce::Graphics& g, float w, float h)
    {
        // A vertical gradient from the top colour to the bottom colour.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2e2e2e), 0.0f, 0.0f, juce::Colour (0xff1a1a1a), 0.0f, h, false));
        g.fillRect (0.0f, 0.0f, w, h);
    });
    make ("preset_next.png", 13, 28, [] (juce::Graphics& g, float w, float h) { chevron (g, w, h, true, ink); });
    make ("preset_next_highlight.png", 13, 28, [] (juce::Graphics& g, float w, float h) { chevron (g, w, h, true, accent); });
    make ("preset_previous.png", 13, 28, [] (juce::Graphics& g, float w, float h) { chevron (g, w, h, false, ink); });
    make ("preset_previous_highlight.png", 13, 28, [] (juce::Graphics& g, float w, float h) { chevron (g, w, h, false, accent); });
    make ("preset_open_window.png", 16, 32, [] (juce::Graphics& g, float w, float h) { openWindow (g, w, h, ink); });
    make ("preset_open_window_highlight.png", 16, 32, [] (juce::Graphics& g, float w, float h) { openWindow (g, w, h, accent); });
    make ("updating_done.png", 24, 24, [] (juce::Graphics& g, float w, float h)
    {
        juce::Path tick;
        tick.startNewSubPath (w * 0.2f, h * 0.55f);
        tick.lineTo (w * 0.42f, h * 0.75f);
        tick.lineTo (w * 0.8f, h * 0.3f);
        g.setColour (accent);
        g.strokePath (tick, juce::PathStrokeType (2.5f));
    });
    make ("updating_in_progress.png", 24, 264, [] (juce::Graphics& g, float w, float)
    {
        // Eleven square frames of w pixels, stacked top to bottom, fill the 24 x 264 strip
        // exactly; h is not needed.
        for (int frame = 0; frame < 11; ++frame)
            spinnerFrame (g, w, (float) frame * w, frame, 11);
    });

    return failures == 0 ? 0 : 1;
}
