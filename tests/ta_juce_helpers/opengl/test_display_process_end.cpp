// A process that ends while its surfaces draw (a host that calls exit() with editors open):
// JUCE's render thread must not go on drawing while exit() destroys the static objects (JUCE's
// record of the thread's current context, the GL driver's state). Each child process shows two
// surfaces whose content animates as the busy icon does (a new picture uploaded every frame,
// the next frame asked for from within the frame) and calls exit() at its moment.
#include "DisplayTestSupport.h"

#include "ta_juce_helpers/opengl/textures/TaOglComponentTexture.h"
#include "support/ProcessEndChildren.h"

#include <atomic>
#include <thread>

namespace
{
/** Every frame: a new picture into its texture, bound over and over for a few milliseconds
    (each bind asks JUCE whether the context is current) and drawn, then a request for the next
    frame. */
struct AnimatedChild : public LambdaChild
{
    static constexpr double paintMs = 4.0;

    AnimatedChild()
    {
        setBounds (0, 0, 64, 64);
        for (int i = 0; i < 2; ++i)
            pictures[i] = juce::Image (juce::Image::ARGB, 64, 64, true, juce::SoftwareImageType());
        pictures[0].clear (pictures[0].getBounds(), juce::Colours::orange);
        pictures[1].clear (pictures[1].getBounds(), juce::Colours::teal);

        m_paint = [this] (LambdaChild&)
        {
            painting = true;
            texture.setImage (pictures[frames % 2]);
            const auto until = juce::Time::getMillisecondCounterHiRes() + paintMs;
            do
                texture.bind (m_oglComponent.get());
            while (juce::Time::getMillisecondCounterHiRes() < until);
            texture.draw ({ 0, 0, 64, 64 });
            ++frames;
            painting = false;
            requestFrame();
        };
    }

    juce::Image pictures[2];
    TaOglComponentTexture texture;
    std::atomic<bool> painting { false };
    std::atomic<int> frames { 0 };
};

/** Where a child calls exit(). */
struct EndPoint
{
    const char* name;
    bool asAFrameDraws;         // else just after a frame, the next one asked for
    bool fromAnotherThread;     // else on the message thread; the message thread dispatches on
};

const EndPoint endPoints[] = {
    { "on the message thread as a frame draws",                 true,  false },
    { "on the message thread between frames",                   false, false },
    { "from another thread as a frame draws, the loop running", true,  true },
    { "from another thread between frames, the loop running",   false, true },
};

[[noreturn]] void runChild (const EndPoint& point)
{
    // The scratch home of this process goes first: exit() runs no test teardown.
    juce::File (juce::SystemStats::getEnvironmentVariable ("TA_TEST_SCRATCH", {})).deleteRecursively();

    // Two surfaces on JUCE's shared render thread, open when the process ends.
    static AnimatedChild* animations[2];
    for (int i = 0; i < 2; ++i)
    {
        auto* shown = new ShownEditor (100, 80);
        shown->editor.setTopLeftPosition (150 * i, 0);
        animations[i] = new AnimatedChild();
        shown->show (*animations[i]);
    }

    if (! waitUntil ([] { return animations[0]->frames > 5 && animations[1]->frames > 5; }))
        tatest::giveUpProcessEnd ("the surfaces drew no frames");

    static const EndPoint* const at = &point;
    static const auto isTheMoment = []
    {
        static int seen[2] = { animations[0]->frames, animations[1]->frames };
        const bool painting = animations[0]->painting || animations[1]->painting;
        if (at->asAFrameDraws)
            return painting;
        for (int i = 0; i < 2; ++i)
            if (animations[i]->frames != seen[i] && ! painting)
                return true;
        return false;
    };

    if (! point.fromAnotherThread)
    {
        if (! waitUntil (isTheMoment))
            tatest::giveUpProcessEnd ("the moment never came");
        tatest::endProcessNow();
    }

    std::thread ([]
    {
        while (! isTheMoment())
            std::this_thread::yield();
        tatest::endProcessNow();
    }).detach();

    for (;;)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}
} // namespace

TEST (OglDisplayProcessEnd, ExitWhileAnimationsDrawEndsPromptlyAndCleanly)
{
    tatest::expectEveryEndPointEndsCleanly (endPoints, runChild);
}
