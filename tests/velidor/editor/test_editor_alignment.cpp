// An alignment driven from the editors of a group of real instances in one process, blocks
// and timer ticks run by hand: the progress every editor shows (waiting, the seconds,
// calculating, the busy icon), the capture panel, the results in every editor, the report of a
// silent track and its dismissal for the group, and an editor closed while a calculation runs.
#include "EditorTestSupport.h"

using namespace edtest;
using namespace VelidorParam;

namespace
{
/** Editors of every instance of an alignment rig, ticked after each block cycle. */
struct AlignedEditors
{
    explicit AlignedEditors (tatest::AlignmentRig& r) : rig (r)
    {
        for (auto& p : rig.processors)
        {
            editors.emplace_back (dynamic_cast<VelidorEditor*> (p->createEditor()));
            EXPECT_NE (editors.back(), nullptr);
        }
        tick();
    }

    void tick()
    {
        for (auto& e : editors)
            if (e != nullptr)
                e->timerCallback();
    }

    /** Cycles of blocks (with the instances' ticks) and an editor tick after each. */
    bool runUntil (const std::function<bool()>& done, int maxCycles, const std::function<void()>& afterTick = {})
    {
        for (int i = 0; i < maxCycles; ++i)
        {
            if (done())
                return true;
            rig.cycle();
            tick();
            if (afterTick)
                afterTick();
            if (VelidorProcessor::coordinator().isCalculating())
                juce::Thread::sleep (1);
        }
        return done();
    }

    tatest::AlignmentRig& rig;
    std::vector<std::unique_ptr<VelidorEditor>> editors;
};

void cleanUpGroupNames()
{
    for (int g = 0; g < VelidorProcessor::numGroups; ++g)
        VelidorProcessor::setGroupNameByIndex (g, {});
}
} // namespace

TEST (EditorAlignment, EveryEditorShowsTheProgressAndTheResults)
{
    tatest::ensureMessageManager();
    tatest::AlignmentRig rig (8000.0, 256);
    rig.add ({ { 0, 1.0f } });
    rig.add ({ { 120, 1.0f } });
    rig.add ({ { 300, -1.0f } });
    for (size_t i = 0; i < 3; ++i)
        putInGroup (rig[i], 0);
    VelidorProcessor::setGroupReference (&rig[0], 0);

    {
        AlignedEditors group (rig);
        auto& last = *group.editors[2];
        EXPECT_EQ (last.m_btnAlign.getText(), "Align");

        // Align pressed in the first editor while the host stands still: every editor waits.
        rig.head.playing = false;
        click (group.editors[0]->m_btnAlign);
        rig.cycle();
        group.tick();
        for (auto& e : group.editors)
        {
            EXPECT_EQ (e->m_btnAlign.getText(), "Waiting...");
            EXPECT_TRUE (e->m_btnControlsFader.isVisible());
            EXPECT_TRUE (e->m_btnCancel.isVisible());
            EXPECT_EQ (e->m_btnAlign.getParentComponent(), &e->m_btnControlsFader);
            EXPECT_EQ (e->m_btnCancel.getParentComponent(), &e->m_btnControlsFader);
        }

        // The host plays: the seconds stored, then the calculation with the busy icon.
        rig.head.playing = true;
        juce::StringArray captions;
        bool busySeen = false, lockedWhileCalculating = false;
        const bool done = group.runUntil ([&] { return rig[0].getCapturedSamples() > 0 && rig.allSettled(); }, 4000, [&]
        {
            const auto caption = last.m_btnAlign.getText();
            if (captions.isEmpty() || captions[captions.size() - 1] != caption)
                captions.add (caption);
            if (rig[2].getCalculating() == 1)
            {
                busySeen = busySeen || last.m_busyIcon.getState() != 0;
                lockedWhileCalculating = lockedWhileCalculating || last.m_btnAlign.isLocked();
            }
        });
        ASSERT_TRUE (done);
        group.tick();

        // The seconds in order, then the calculation, then Align again (an "Align" may show
        // between the end of the capture and the start of the calculation).
        ASSERT_GE (captions.size(), 7) << captions.joinIntoString (", ");
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (captions[k], juce::String (k + 1)) << captions.joinIntoString (", ");
        EXPECT_TRUE (captions.contains ("Calculating...")) << captions.joinIntoString (", ");
        EXPECT_EQ (captions[captions.size() - 1], "Align");
        EXPECT_TRUE (busySeen);
        EXPECT_TRUE (lockedWhileCalculating);

        // Every editor shows the delays and polarities found, with the controls back in place.
        const int expected[] = { 300, 180, 0 };
        for (auto& e : group.editors)
        {
            EXPECT_FALSE (e->m_btnControlsFader.isVisible());
            EXPECT_FALSE (e->m_btnCancel.isVisible());
            EXPECT_EQ (e->m_btnAlign.getParentComponent(), &e->m_mainGrid);
            EXPECT_FALSE (e->m_btnAlign.isLocked());
            EXPECT_FALSE (e->m_overlayWindow.isVisible());
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_EQ (VelidorDragControl::samplesText (e->getStrip (i)->m_dragDelay.getValue()), juce::String (expected[i]));
                EXPECT_EQ (e->getStrip (i)->m_btnPolarity.getValue(), i == 2 ? 1.0f : 0.0f);
            }
        }
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ (rig.delayOf (i, 0), expected[i]);
    }
    cleanUpGroupNames();
}

TEST (EditorAlignment, ASilentTrackIsReportedInEveryEditorOfTheGroupUntilClosed)
{
    tatest::ensureMessageManager();
    tatest::AlignmentRig rig (8000.0, 256);
    rig.add ({ { 0, 1.0f } });
    rig.add ({ { 80, 1.0f } });
    tatest::ChannelFeed silent;
    silent.silent = true;
    rig.add ({ silent });
    rig.add ({ { 0, 1.0f } });   // another group
    for (size_t i = 0; i < 3; ++i)
        putInGroup (rig[i], 0);
    putInGroup (rig[3], 1);
    rig[2].setTrackName ("Silent Mic");
    VelidorProcessor::setGroupReference (&rig[0], 0);

    {
        AlignedEditors editors (rig);
        click (editors.editors[1]->m_btnAlign);
        ASSERT_TRUE (editors.runUntil ([&] { return rig[0].getCapturedSamples() > 0 && rig.allSettled(); }, 4000));
        editors.tick();

        for (size_t i = 0; i < 3; ++i)
        {
            auto& overlay = editors.editors[i]->m_overlayWindow;
            EXPECT_TRUE (overlay.isVisible()) << i;
            EXPECT_EQ (overlay.getReportText(), OverlayWindow::composeReportText ({ "Silent Mic" })) << i;
        }
        EXPECT_FALSE (editors.editors[3]->m_overlayWindow.isVisible());

        // Close in one editor: hidden there at once, in the others at their next tick.
        click (editors.editors[0]->m_overlayWindow.m_btnClose);
        EXPECT_FALSE (editors.editors[0]->m_overlayWindow.isVisible());
        EXPECT_TRUE (editors.editors[2]->m_overlayWindow.isVisible());
        editors.tick();
        for (auto& e : editors.editors)
            EXPECT_FALSE (e->m_overlayWindow.isVisible());

        // A report shown again is placed anew for the editor's size; a click on the shade
        // dismisses it as Close does.
        rig[1].setShowNoCorrelationReport (true);
        editors.tick();
        auto& overlay = editors.editors[1]->m_overlayWindow;
        ASSERT_TRUE (overlay.isVisible());
        EXPECT_EQ (overlay.m_btnMainPanel.getBounds(), toJuce (VelidorLayout::reportPanel()));
        overlay.mouseDown (mouseAt (overlay, { 5.0f, 5.0f }));
        editors.tick();
        for (auto& e : editors.editors)
            EXPECT_FALSE (e->m_overlayWindow.isVisible());
    }
    cleanUpGroupNames();
}

TEST (EditorAlignment, AnEditorClosesWhileItsGroupCalculates)
{
    tatest::ensureMessageManager();
    tatest::AlignmentRig rig (8000.0, 256);
    rig.add ({ { 0, 1.0f } });
    rig.add ({ { 50, 1.0f } });
    for (size_t i = 0; i < 2; ++i)
        putInGroup (rig[i], 0);
    VelidorProcessor::setGroupReference (&rig[0], 0);

    {
        AlignedEditors editors (rig);
        click (editors.editors[0]->m_btnAlign);
        ASSERT_TRUE (editors.runUntil ([&] { return rig[1].getCalculating() == 1; }, 4000));
        EXPECT_EQ (editors.editors[1]->m_btnAlign.getText(), "Calculating...");

        // Both editors close in the middle of it; the alignment ends without them.
        editors.editors.clear();
        ASSERT_TRUE (rig.runUntil ([&] { return rig.allSettled(); }, 4000));
        EXPECT_EQ (rig.delayOf (0, 0), 50);

        // A new editor shows the result.
        std::unique_ptr<VelidorEditor> reopened (dynamic_cast<VelidorEditor*> (rig[0].createEditor()));
        reopened->timerCallback();
        EXPECT_EQ (VelidorDragControl::samplesText (reopened->getStrip (0)->m_dragDelay.getValue()), "50");
        EXPECT_EQ (reopened->m_btnAlign.getText(), "Align");
    }
    cleanUpGroupNames();
}
