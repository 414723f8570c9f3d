// The alignment editor's life on the desktop: opened and closed many times, also while its group
// calculates, hidden and shown (textures come back), several at once while the group grows
// (the window widens), frames that go on while another thread holds the instance registry,
// and a stress test of instances coming and going and values changing on host threads while
// the editors tick and render.
#include "EditorDisplaySupport.h"

#include "ta_juce_helpers/opengl/gl/TaOglGLRecorder.h"

#include <chrono>
#include <future>
#include <random>
#include <thread>

using namespace edtest;
using namespace VelidorParam;
namespace L = VelidorLayout;

TEST (EditorLifecycle, OpenedAndClosedTwentyTimesWithoutGLErrors)
{
    ShownGroup group;
    group.add (2, 0, "Pair");
    group.add (1, 0, "Single");

    for (int round = 0; round < 20; ++round)
    {
        auto& shown = group.show (0);
        ASSERT_TRUE (shown.frames (3)) << round;
        EXPECT_EQ (shown.probe->getFirstError(), (GLenum) 0) << round;
        EXPECT_EQ (shown->getNumStrips(), 3);
        group.close (0);
        group.nextX = 0;
    }
}

TEST (EditorLifecycle, HiddenAndShownAgainTheTexturesComeBack)
{
    ShownGroup group;
    group.add (1, 0);
    group.add (1, 0);
    VelidorProcessor::setGroupReference (&group.processor (0), 0);
    auto& shown = group.show (0);
    ASSERT_TRUE (group.settle());

    const auto columns = L::channelColumns (2);
    const auto disc = L::referenceButton (columns, 0);
    const auto polarity = L::polarityButton (columns, 1);
    const auto before = shown.capture();
    EXPECT_TRUE (pixelIs (before, disc.centreX(), disc.centreY(), 0xfff76514, 2));

    // Taken off the screen (the GL context closes and its textures go) and put back.
    shown->removeFromDesktop();
    tatest::pumpMessages (20);
    shown->addToDesktop (0);
    shown->setVisible (true);
    ASSERT_TRUE (shown.frames (5));
    const auto after = shown.capture();
    EXPECT_TRUE (pixelIs (after, disc.centreX(), disc.centreY(), 0xfff76514, 2));
    for (int y = polarity.y; y < polarity.bottom(); ++y)
        for (int x = polarity.x; x < polarity.right(); ++x)
            ASSERT_EQ (after.getPixelAt (x, y), before.getPixelAt (x, y)) << x << ", " << y;
    EXPECT_EQ (shown.probe->getFirstError(), (GLenum) 0);
}

TEST (EditorLifecycle, SeveralEditorsWidenWhenTheGroupGrows)
{
    ShownGroup group;
    for (int i = 0; i < 4; ++i)
        group.add (1, 0);
    group.show (0);
    group.show (1);
    ASSERT_TRUE (group.settle());
    EXPECT_EQ (group[0]->getWidth(), 430);

    // A fifth channel: both windows widen to 500 and draw Bypass All at the new place.
    group.add (1, 0);
    ASSERT_TRUE (waitUntil ([&] { return group[0]->getNumStrips() == 5 && group[1]->getNumStrips() == 5; }));
    ASSERT_TRUE (group.settle());
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (group[i]->getWidth(), 500);
        EXPECT_EQ (group[i]->getOglComponent()->getWidth(), 500);
        const auto image = group[i].capture();
        ASSERT_EQ (image.getWidth(), 500);
        const auto bypassAll = L::bypassAllButton (L::channelColumns (5));
        EXPECT_TRUE (pixelIs (image, bypassAll.x + 3, bypassAll.centreY(), 0xff555555, 2));
        EXPECT_EQ (group[i].probe->getFirstError(), (GLenum) 0);
    }

    // Back to four: back to 430.
    group.rig.remove (4);
    ASSERT_TRUE (waitUntil ([&] { return group[0]->getWidth() == 430 && group[1]->getWidth() == 430; }));
}

// An editor closed and opened again while its group calculates: its busy icon spins (frames
// draw its strips made on the generator thread) and its Align button is locked when it goes;
// the other editor of the group goes on drawing, and every new editor shows the calculation
// at once and Align again when it ends.
TEST (EditorLifecycle, ClosedAndOpenedAgainWhileTheGroupCalculates)
{
    ShownGroup group;
    group.add (2, 0, "Pair");
    group.add (1, 0, "Single");
    auto& stays = group.show (1);
    group.nextX = 500;
    group.show (0);
    ASSERT_TRUE (group.settle());

    for (size_t i = 0; i < 2; ++i)
        group.processor (i).getCapture().setCalculating (1);

    for (int round = 0; round < 5; ++round)
    {
        ASSERT_TRUE (waitUntil ([&] { return group[0]->m_btnAlign.getText() == "Calculating..."
                                             && group[0]->m_btnAlign.isLocked(); })) << round;
        ASSERT_TRUE (group[0].frames (10)) << round;
        EXPECT_EQ (group[0].probe->getFirstError(), (GLenum) 0) << round;
        group.close (0);
        ASSERT_TRUE (stays.frames (5)) << round;
        group.nextX = 500;
        group.show (0);
    }

    for (size_t i = 0; i < 2; ++i)
        group.processor (i).getCapture().setCalculating (0);
    ASSERT_TRUE (waitUntil ([&] { return group[0]->m_btnAlign.getText() == "Align" && stays->m_btnAlign.getText() == "Align"; }));
    EXPECT_FALSE (group[0]->m_btnAlign.isLocked());
    ASSERT_TRUE (group.settle());
    EXPECT_EQ (group[0].probe->getFirstError(), (GLenum) 0);
    EXPECT_EQ (stays.probe->getFirstError(), (GLenum) 0);
}

//==============================================================================
// Frames never wait for the instance registry: what they show of other instances (the strips'
// names and values, the report's list) is copied on the message thread's tick. While another
// thread holds the registry's lock (as a host thread does when it adds an instance or changes
// a group), the editors' ticks may wait, but every frame of both editors, strips and report
// included, ends without waiting for it. Frames come on the frame pacer's ticks, which a
// blocked message thread does not give, so the frames are drawn here on the test's thread
// through the GL recorder (the editors are not on a display).
TEST (EditorThreads, FramesGoOnWhileAnotherThreadHoldsTheInstanceRegistry)
{
    EditorRig rig;
    rig.add (2, 0, "Overheads");
    rig.add (1, 0, "Snare");
    VelidorEditor* editors[] = { &rig.open (0), &rig.open (1) };
    rig.settle();
    rig[1].setShowNoCorrelationReport (true);
    rig.settle();
    ASSERT_TRUE (editors[0]->m_overlayWindow.isVisible() && editors[1]->m_overlayWindow.isVisible());

    TaOglGLRecorder recorder;
    const TaOglGL::ScopedDispatch route (recorder);
    constexpr juce::uint64 wanted = 30;

    // The holder keeps the lock until the frames are done (or, should a frame wait for it,
    // until a long time-out lets it go: then the frames finished only after the release).
    std::promise<void> locked, framesDone;
    std::atomic<bool> released { false };
    std::thread holder ([&]
    {
        const juce::ScopedLock lock (VelidorProcessor::getInstanceRegistryLock());
        locked.set_value();
        framesDone.get_future().wait_for (std::chrono::seconds (30));
        released = true;
    });
    locked.get_future().wait();

    juce::uint64 drawn[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        auto& surface = editors[i]->m_oglComponent;
        const auto start = surface.getNumRenderedFrames();
        for (juce::uint64 f = 0; f < wanted; ++f)
            surface.renderOpenGL();
        drawn[i] = surface.getNumRenderedFrames() - start;
    }
    const bool waited = released.load();
    framesDone.set_value();
    holder.join();

    EXPECT_FALSE (waited) << "a frame waited for the registry's lock";
    EXPECT_EQ (drawn[0], wanted) << "editor 0 stopped drawing while the registry was held";
    EXPECT_EQ (drawn[1], wanted) << "editor 1 stopped drawing while the registry was held";
    EXPECT_FALSE (recorder.getCalls ({ "glVertex2f" }).empty());   // the report's text among them
}

//==============================================================================
// Host threads make, regroup, automate and destroy instances while editors of three instances
// tick, rebuild (one of them between scrolled and plain strips) and render; one host thread
// automates the shown instances' switches and delays.
TEST (EditorStress, InstancesComeAndGoAndValuesChangeWhileEditorsRender)
{
    ShownGroup group;
    group.add (2, 0, "Shown A");
    group.add (1, 0, "Shown B");
    group.add (2, 1, "Shown C");
    for (size_t i = 0; i < 3; ++i)
        group.show (i);
    // The first editor's limit makes its strips scroll from six channels on: as instances come
    // and go it switches between the scrolled and the plain layout.
    group[0]->setMaximumWidth (520);
    ASSERT_TRUE (group.settle());

    constexpr int roundsPerHost = 40;
    std::atomic<int> hostsDone { 0 };
    std::vector<std::thread> hosts;

    for (int h = 0; h < 2; ++h)
        hosts.emplace_back ([&, h]
        {
            std::mt19937 rng ((unsigned) (7 + h));
            std::vector<ProcessorPtr> mine;
            for (int round = 0; round < roundsPerHost; ++round)
            {
                if (mine.size() < 2 || rng() % 3 != 0)
                {
                    ProcessorPtr p (dynamic_cast<VelidorProcessor*> (createPluginFilter()));
                    tatest::prepareWithLayout (*p, 1 + (int) (rng() % 2), 48000.0, 256);
                    putInGroup (*p, (int) (rng() % 2));
                    mine.push_back (std::move (p));
                }
                else
                {
                    const size_t k = rng() % mine.size();
                    // JUCE's Linux plug-in wrappers delete the processor under the message-manager lock.
                    const juce::MessageManagerLock mml;
                    mine.erase (mine.begin() + (long) k);
                }

                if (! mine.empty())
                {
                    auto& p = *mine[rng() % mine.size()];
                    p.setParameterValue (DelayAmountL, (float) (rng() % 1000) / 240000.0f, false);
                    p.setParameterValue (PolarityL, (float) (rng() % 2), false);
                    if (rng() % 4 == 0)
                        putInGroup (p, (int) (rng() % 3));
                }

                // The shown instances, automated from here as a host's automation thread does.
                auto& shown = group.processor (rng() % 3);
                shown.setParameterValue (BypassL, (float) (rng() % 2), false);
                shown.setParameterValue (DelayAmountR, (float) (rng() % 500) / 240000.0f, false);
            }
            const juce::MessageManagerLock mml;
            mine.clear();
            ++hostsDone;
        });

    // The message thread runs the editors' ticks and the instances' timers meanwhile.
    const bool finished = waitUntil ([&] { return hostsDone.load() == 2; }, 240000);
    for (auto& t : hosts)
        t.join();
    ASSERT_TRUE (finished);
    ASSERT_TRUE (group.settle());

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (group[i]->getNumStrips(), group.processor (i).getGroupChannels().size()) << i;
        EXPECT_EQ (group[i].probe->getFirstError(), (GLenum) 0) << i;
    }
}
