// The diagnostics overlay without a display: the histogram's statistics, the function keys and
// their latches behind the debug switch, the design-picture search on its background job (a
// symbolic-link loop and an oversized picture), the profiling lines and the text dumps.
#include "MenuTestSupport.h"

#include "support/FrameProbe.h"
#include "support/FrameRequests.h"
#include "support/ProcessEndChildren.h"
#include "support/ScratchSettings.h"
#include "ta_juce_helpers/controls/overlay/TaJuceCpuLoadHistogramView.h"
#include "ta_juce_helpers/controls/overlay/TaJuceDebugOverlay.h"
#include "ta_juce_helpers/opengl/gl/TaOglGLRecorder.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"

#include "ta_juce_helpers/processor/TaJuceAsyncMD5.h"

#include <juce_cryptography/juce_cryptography.h>

#include <chrono>
#include <cstring>
#include <numeric>
#include <set>
#include <thread>
#include <unistd.h>

using namespace menutest;
namespace Keys = TaJuceDebugKeys;

namespace
{
/** Debug views start off, latches set, and the debug switch as the test sets it. */
class OverlayTest : public tatest::ScratchSettingsTest
{
protected:
    void SetUp() override
    {
        tatest::ScratchSettingsTest::SetUp();
        Keys::resetLatches();
        Keys::mouseViewMode = 0;
        Keys::gridTreeShown = false;
        Keys::audioInfoShown = false;
        Keys::histogramMode = 0;
        rig.editor->m_debugOverlay.setKeyReader ([this] (int code) { return held.count (code) > 0; });
        rig.editor->m_debugOverlay.setModifierReader ([this] { return modifiers; });
    }

    void TearDown() override
    {
        Keys::mouseViewMode = 0;
        Keys::gridTreeShown = false;
        Keys::audioInfoShown = false;
        Keys::histogramMode = 0;
        tatest::ScratchSettingsTest::TearDown();
    }

    void setDebugFeatures (int value)
    {
        ta::writeRegistryValue (ta::getMakerRegistryKey(), "ShowDebugFeatures", &value, 4, taRegDword);
        rig.editor->m_oglComponent.getFrameSettings().refresh();
    }

    /** Holds a key for a number of ticks, then releases it for one. */
    void press (int code, int ticks = 1)
    {
        held.insert (code);
        for (int i = 0; i < ticks; ++i)
            rig.editor->m_debugOverlay.tick();
        held.erase (code);
        rig.editor->m_debugOverlay.tick();
    }

    MenuRig rig;
    std::set<int> held;
    juce::ModifierKeys modifiers;
};

juce::Image solidImage (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), juce::Colours::red);
    return image;
}

bool writePng (const juce::File& file, const juce::Image& image)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

/** A file with a PNG header that claims a picture of w x h pixels and nothing behind it. */
bool writePngHeader (const juce::File& file, juce::uint32 w, juce::uint32 h)
{
    juce::MemoryOutputStream out;
    const juce::uint8 signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    out.write (signature, 8);
    out.writeIntBigEndian (13);
    out.write ("IHDR", 4);
    out.writeIntBigEndian ((int) w);
    out.writeIntBigEndian ((int) h);
    out.writeRepeatedByte (0, 64);
    return file.replaceWithData (out.getData(), out.getDataSize());
}
} // namespace

TEST (CpuLoadHistogram, StatisticsTable)
{
    struct Case { std::vector<std::pair<int, int>> counts; int mode; int mean, modal, scale; const char* legend; std::vector<int> lines; };
    const std::vector<Case> cases {
        { {}, 1, 0, 0, 100, "Green=modal average(0 - 100%), Blue=mean average (0), Red=over 100%", { 0, 10, 20, 30, 40, 50, 60, 70, 80, 90 } },
        { { { 50, 1000 }, { 120, 300 } }, 1, 66, 50, 300, "Green=modal average(50 - 76.9%), Blue=mean average (66), Red=over 100%", { 0, 100, 200 } },
        { { { 50, 1000 }, { 120, 300 } }, 2, 66, 50, 1000, "Green=modal average(50 - 76.9%), Blue=mean average (66), Red=over 100%", { 1000, 100, 10, 1 } },
        { { { 30, 100 }, { 40, 60 } }, 1, 33, 0, 100, "Green=modal average(0 - 0.0%), Blue=mean average (33), Red=over 100%", { 0, 10, 20, 30, 40, 50, 60, 70, 80, 90 } },
        { { { 10, 500 }, { 20, 500 } }, 1, 15, 10, 500, "Green=modal average(10 - 50.0%), Blue=mean average (15), Red=over 100%", { 0, 100, 200, 300, 400 } },
        { { { 200, 7 } }, 2, 200, 0, 100, "Green=modal average(0 - 0.0%), Blue=mean average (200), Red=over 100%", { 100, 10, 1 } },
    };
    for (auto& c : cases)
    {
        int buckets[TaJuceCpuLoadHistogramView::numBuckets] {};
        for (auto [k, n] : c.counts)
            buckets[k] = n;
        const auto s = TaJuceCpuLoadHistogramView::computeStats (buckets, c.mode);
        SCOPED_TRACE (c.legend);
        EXPECT_EQ (s.mean, c.mean);
        EXPECT_EQ (s.modal, c.modal);
        EXPECT_EQ (s.scale, c.scale);
        EXPECT_EQ (TaJuceCpuLoadHistogramView::legend (s), c.legend);
        const auto values = TaJuceCpuLoadHistogramView::scaleValues (s, c.mode);
        EXPECT_EQ (std::vector<int> (values.begin(), values.end()), c.lines);
    }
}

TEST_F (OverlayTest, KeysActOncePerPressAndOnlyWithTheDebugSwitch)
{
    // Without the switch nothing acts, and no latch changes.
    setDebugFeatures (0);
    press (juce::KeyPress::F1Key, 5);
    press (juce::KeyPress::F8Key);
    EXPECT_EQ (Keys::mouseViewMode.load(), 0);
    EXPECT_EQ (Keys::histogramMode.load(), 0);

    setDebugFeatures (1);
    press (juce::KeyPress::F1Key, 30);   // held for many ticks: one step
    EXPECT_EQ (Keys::mouseViewMode.load(), 1);
    press (juce::KeyPress::F1Key);
    press (juce::KeyPress::F1Key);
    EXPECT_EQ (Keys::mouseViewMode.load(), 0);

    struct Step { int key; bool shift; int histogram; bool grid, audio, ring; };
    const Step steps[] = {
        { juce::KeyPress::F8Key, false, 1, false, false, false },
        { juce::KeyPress::F8Key, false, 2, false, false, false },
        { juce::KeyPress::F8Key, true,  2, false, false, false },   // clears, mode stays
        { juce::KeyPress::F8Key, false, 0, false, false, false },
        { juce::KeyPress::F8Key, true,  1, false, false, false },   // not shown: shift+F8 steps
        { juce::KeyPress::F2Key, false, 1, true,  false, false },
        { juce::KeyPress::F4Key, false, 1, true,  true,  false },
        { juce::KeyPress::F9Key, false, 1, true,  true,  true },
        { juce::KeyPress::F2Key, false, 1, false, true,  true },
    };
    int buckets[201] {};
    for (auto& s : steps)
    {
        modifiers = s.shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        press (s.key);
        EXPECT_EQ (Keys::histogramMode.load(), s.histogram);
        EXPECT_EQ (Keys::gridTreeShown.load(), s.grid);
        EXPECT_EQ (Keys::audioInfoShown.load(), s.audio);
        EXPECT_EQ (rig.processor->debugMessageRing.debugMessagesShown.load(), s.ring);
    }
    rig.processor->getCpuLoadHistogram (buckets);
    EXPECT_EQ (std::accumulate (std::begin (buckets), std::end (buckets), 0), 0);

    // The views stay on when the switch goes off, and no key acts any more.
    setDebugFeatures (0);
    press (juce::KeyPress::F2Key);
    EXPECT_FALSE (Keys::gridTreeShown.load());
    EXPECT_TRUE (Keys::audioInfoShown.load());
}

TEST_F (OverlayTest, MessageRingAndAudioBoxLines)
{
    setDebugFeatures (1);
    for (int i = 0; i < 25; ++i)
        rig.processor->debugMessageRing.add ("message " + juce::String (i), i * 10);
    EXPECT_EQ (rig.processor->debugMessageRing.getLines().size(), TaJuceDebugMessageRing::numSlots);
    EXPECT_EQ (rig.processor->debugMessageRing.getLines()[0], "message 5 (50)");
    rig.processor->debugMessageRing.add (juce::String::repeatedString ("x", 300), -1);
    EXPECT_EQ (rig.processor->debugMessageRing.getLines().strings.getLast(), juce::String::repeatedString ("x", 256) + " (-1)");
}

TEST_F (OverlayTest, DesignPicturesAreSearchedOnABackgroundJobWithBounds)
{
    setDebugFeatures (1);
    const auto folder = tatest::makeScratchFolder ("pictures");
    ASSERT_TRUE (writePng (folder.getChildFile ("a.png"), solidImage (4, 3)));
    ASSERT_TRUE (writePng (folder.getChildFile ("sub/b.PNG"), solidImage (2, 2)));
    ASSERT_TRUE (writePngHeader (folder.getChildFile ("z_huge.png"), 100000, 100000));
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("not a picture"));
    ASSERT_EQ (::symlink ("..", folder.getChildFile ("sub/loop").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (folder.getFullPathName().toRawUTF8(), folder.getChildFile ("sub/loop2").getFullPathName().toRawUTF8()), 0);

    // The search itself: the loop is not walked into, the order is the paths'.
    const auto found = TaJuceDesignPictures::findPictures (folder, {});
    ASSERT_EQ (found.size(), 3);
    EXPECT_EQ (found[0].getFileName(), "a.png");
    EXPECT_EQ (found[1].getFileName(), "b.PNG");
    EXPECT_EQ (found[2].getFileName(), "z_huge.png");
    EXPECT_FALSE (TaJuceDesignPictures::loadPicture (found[2], {}).isValid());   // never decoded
    EXPECT_EQ (TaJuceDesignPictures::readPngSize (found[2]), juce::Rectangle<int> (0, 0, 100000, 100000));
    TaJuceDesignPictures::Limits few;
    few.maxEntries = 2;
    EXPECT_LE (TaJuceDesignPictures::findPictures (folder, few).size(), 2);

    // F7 through the overlay: first, second, the oversized one (shown as nothing), then none;
    // shift+F7 from nothing gives the last.
    auto& overlay = rig.editor->m_debugOverlay;
    overlay.setPictureFolder (folder);
    const auto stepTo = [&] (bool shift)
    {
        modifiers = shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        press (juce::KeyPress::F7Key);
        EXPECT_TRUE (tatest::waitUntil ([&] { return ! overlay.isSearchingPictures(); }, 20000));
    };

    struct Step { bool shift; const char* file; bool valid; };
    const Step steps[] = { { false, "a.png", true }, { false, "b.PNG", true }, { false, "z_huge.png", false },
                           { false, nullptr, false }, { true, "z_huge.png", false }, { true, "b.PNG", true } };
    for (auto& s : steps)
    {
        stepTo (s.shift);
        SCOPED_TRACE (s.file != nullptr ? s.file : "none");
        EXPECT_EQ (rig.editor->m_overlayImageShown, s.file != nullptr);
        EXPECT_EQ (rig.editor->m_overlayImageFile.getFileName(), s.file != nullptr ? s.file : "");
        EXPECT_EQ (rig.editor->m_overlayImage.isValid(), s.valid);
    }
    EXPECT_EQ (rig.editor->m_overlayImage.getWidth(), 2);
}

TEST_F (OverlayTest, ProfilingLinesAndTextDumps)
{
    rig.processor->profiler.setEnabled (1);
    rig.editor->m_debugOverlay.tick();

    TaJuceProfilingView::FileInfo file { "/x/plugin.so", "1 Jan 2024 10:00:00" };
    const auto lines = TaJuceProfilingView::infoLines (*rig.processor, file, "...");
    ASSERT_GE (lines.size(), 11);
    EXPECT_TRUE (lines[0].startsWith ("Transport time: "));
    EXPECT_EQ (lines[1], "Block Size: 512");
    EXPECT_EQ (lines[2], "Plug-in path: /x/plugin.so");
    EXPECT_EQ (lines[3], "Plug-in time-stamp: 1 Jan 2024 10:00:00");
    EXPECT_EQ (lines[4], "Plug-in checksum: ...");
    EXPECT_TRUE (lines[5].startsWith ("Processor_processBlock (vs sampleRate) "));
    EXPECT_TRUE (lines[7].startsWith ("Editor_render "));
    EXPECT_EQ (lines[9], "Input config: Stereo (L R)");
    EXPECT_EQ (lines[10], "Output config: Stereo (L R)");
    EXPECT_DOUBLE_EQ (TaJuceProfilingView::blockMs (*rig.processor), 512.0 * 1000.0 / 48000.0);

    // The checksum of the plug-in file (here the test program) arrives in the background.
    auto& checksum = TaJuceDebugOverlay::getPluginChecksum();
    ASSERT_TRUE (tatest::waitUntil ([&] { return checksum.getChecksumText() != "..."; }, 60000));
    EXPECT_EQ (checksum.getChecksumText(),
               juce::MD5 (juce::File::getSpecialLocation (juce::File::currentApplicationFile)).toHexString().toUpperCase());

    // Component description and tree dump.
    rig.editor->setName ("Editor Name");
    EXPECT_TRUE (TaJuceDebugOverlay::describeComponent (*rig.editor, {}).startsWith ("  [hidden]Editor Name (0x"));
    rig.editor->setVisible (true);
    const auto described = TaJuceDebugOverlay::describeComponent (*rig.editor, {});
    EXPECT_TRUE (described.startsWith ("  Editor Name (0x")) << described;
    EXPECT_TRUE (described.endsWith (")Position: 0, 0 Size: 430, 350")) << described;

    const auto tree = TaJuceDebugOverlay::dumpComponentTree (*rig.editor);
    EXPECT_TRUE (tree[0].startsWith ("Mouse coordinates: ("));
    EXPECT_EQ (tree[1], " Editor Name [0,0]-[430,350], local (0,0,430,350)");
    EXPECT_TRUE (tree[2].startsWith (" +-- Base OpenGL Component [0,0]-[430,350]")) << tree[2];

    const auto dump = TaJuceDebugOverlay::dumpParameters (*rig.editor);
    EXPECT_TRUE (dump.contains ("<TARVOAudioPreset RegistryPath=\"TestProduct_1\" Version=\"0.1.0.0\" FileVersion=\"1\">")) << dump;
    EXPECT_TRUE (dump.contains ("<Parameters ")) << dump;
}

// Frames come on request only: while a view is shown (the histogram, the profiling view, the
// audio box) every tick asks for a frame, so that it follows its figures; the tick after the
// last view went asks once more (the view leaves the picture), then nothing asks.
TEST_F (OverlayTest, WhileAViewIsShownEveryTickAsksForAFrameAndOnceMoreWhenItGoes)
{
    setDebugFeatures (1);
    TaOglGLRecorder recorder;
    const TaOglGL::ScopedDispatch route (recorder);
    auto& surface = rig.editor->m_oglComponent;
    auto& overlay = rig.editor->m_debugOverlay;

    tatest::expectFrameRequests (surface, {
        { "nothing shown: a tick", [&] { overlay.tick(); }, false },
        { "F8: the histogram", [&] { press (juce::KeyPress::F8Key); }, true },
        { "a tick while it is shown", [&] { overlay.tick(); }, true },
        { "another tick", [&] { overlay.tick(); }, true },
        { "F8 twice: it goes", [&] { press (juce::KeyPress::F8Key); press (juce::KeyPress::F8Key); }, true },
        { "the tick after", [&] { overlay.tick(); }, false },
        { "the profiler on: the profiling view", [&] { rig.processor->profiler.setEnabled (1); overlay.tick(); }, true },
        { "a tick while it is shown", [&] { overlay.tick(); }, true },
        { "the profiler off", [&] { rig.processor->profiler.setEnabled (0); overlay.tick(); }, true },
        { "the tick after", [&] { overlay.tick(); }, false },
        { "F4: the audio box", [&] { press (juce::KeyPress::F4Key); overlay.tick(); }, true },
        { "F4: it goes", [&] { press (juce::KeyPress::F4Key); }, true },
        { "the tick after", [&] { overlay.tick(); }, false },
    });
}

//==============================================================================
namespace
{
/** A file on a slow disk: a piece a millisecond, and no end (a checksum still being made). */
class SlowEndlessStream  : public juce::InputStream
{
public:
    juce::int64 getTotalLength() override           { return -1; }
    bool isExhausted() override                     { return false; }
    juce::int64 getPosition() override              { return position; }
    bool setPosition (juce::int64) override         { return false; }

    int read (void* dest, int numBytes) override
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        std::memset (dest, 0x5a, (size_t) numBytes);
        position += numBytes;
        return numBytes;
    }

private:
    juce::int64 position = 0;
};
} // namespace

// Every frame's profiling view reads the plug-in file's checksum, which is made when the
// profiler is first switched on: often after the process's first frame, so after the exit gate
// registered its handler (at the end of that frame). exit() destroys what was made later first,
// and the frames go on until that handler stops them. In a child process an exit handler
// registered first stands for the gate's, a thread of its own for the frames, and a checksum
// still being made must read "..." to the end (a destroyed one reads as all zeros: its
// destructor emptied its queue).
TEST (DebugOverlayProcessEnd, FramesReadThePluginChecksumWhileTheProcessEnds)
{
    if (tatest::processEndChildIndex() >= 0)
    {
        tatest::removeScratchHomeAtExit();
        tatest::waitAtExitForTheWorkingThread();

        // As the overlay's tick does once the profiler is on; then a job that is still running.
        static auto* const checksum = &TaJuceDebugOverlay::getPluginChecksum();
        checksum->queueInputStream (new SlowEndlessStream());

        tatest::endProcessWhileAThreadWorks ([] (int)
        {
            const auto text = checksum->getChecksumText();
            if (text != "...")
            {
                std::printf ("ERROR: a frame read the checksum \"%s\" while the process ended\n", text.toRawUTF8());
                std::fflush (stdout);
                std::_Exit (3);
            }
        });
    }

    for (const auto& run : tatest::runProcessEnds ({ "frames read the plug-in checksum while the process ends" }))
        tatest::expectEndedCleanly (run);
}
