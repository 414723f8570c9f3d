// The hand-over of host values around program loads (TaJuceProgramHandOver), on one thread with
// the interleavings made by hand: a load begins or ends inside the caller's store, before or
// after its write, and the value still ends up where it belongs (the load's program, after the
// program's own values, or the block the host's values go to now).
#include <gtest/gtest.h>

#include "ta_juce_helpers/processor/TaJuceProgramHandOver.h"

#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace
{
constexpr int kNoProgram = TaJuceProgramHandOver::kNone;

/** Program blocks and loads as the processor moves them (TaJucePrograms), small: a load takes
    its program's own values and moves those of the program left into that block; its end
    applies the own values, then the values held for it. The live records are the block of
    liveProgram(). */
struct ProgramModel
{
    static constexpr int kParams = 4;
    using Block = std::array<float, kParams>;
    using SetValues = std::vector<std::pair<int, float>>;

    ProgramModel()
    {
        for (int p = 0; p < kTaNumPrograms; ++p)
            for (int i = 0; i < kParams; ++i)
                blocks[(size_t) p][(size_t) i] = ownValue (p, i);
    }

    static float ownValue (int program, int index)  { return (float) program / 100.0f + (float) index / 1000.0f; }

    int liveProgram() const
    {
        const int live = handOver.liveProgram();
        return live != kNoProgram ? live : current;
    }

    void beginLoad (int program)
    {
        handOver.beginLoad (program);
        takeOver (program);
    }

    void beginRequestedLoad()
    {
        const int program = handOver.beginRequestedLoad();
        ASSERT_NE (program, kNoProgram);
        takeOver (program);
    }

    void endLoad()
    {
        blocks[(size_t) current] = taken;
        handOver.endLoad ([this] (int i, float v)
        {
            setByEnd.push_back ({ i, v });
            if (i < kParams)
                blocks[(size_t) current][(size_t) i] = v;
        });
    }

    /** Ends the load that runs and loads the program that waits, as the loading thread would. */
    void finishLoads()
    {
        if (handOver.loadingProgram() != kNoProgram)
            endLoad();
        if (handOver.requestedProgram() != kNoProgram)
        {
            beginRequestedLoad();
            endLoad();
        }
    }

    /** The host sets 'value'. The first store runs 'during' after it chose its record, before
        or after writing it: the other thread's step that the store did not see coming. */
    void setHostValue (int index, float value, const std::function<void (ProgramModel&)>& during, bool duringBeforeWrite)
    {
        bool first = true;
        auto write = [&] (float& record)
        {
            if (first && duringBeforeWrite)
                during (*this);
            record = value;
            if (first && ! duringBeforeWrite)
                during (*this);
            first = false;
        };

        handOver.setHostValue (index, value,
                               [&] (int i, float) { write (blocks[(size_t) liveProgram()][(size_t) i]); },
                               [&] (int program, int i, float) { write (blocks[(size_t) program][(size_t) i]); });
    }

    TaJuceProgramHandOver handOver;
    std::array<Block, kTaNumPrograms> blocks {};
    int current = 0;
    Block taken {};
    SetValues setByEnd;

private:
    void takeOver (int program)
    {
        taken = blocks[(size_t) program];
        blocks[(size_t) program] = blocks[(size_t) current];
        current = program;
    }
};
} // namespace

// Each row: the loads before the host's value, what the other thread does inside the first store
// (before or after its write), the program whose block must hold the value once every load is
// done, and whether a load's end set it (after that program's own values).
TEST (ProgramHandOver, AValueStoredWhileALoadBeginsOrEndsEndsUpWhereItBelongs)
{
    using Model = ProgramModel;
    const auto nothing = [] (Model&) {};
    const auto loadsPrograms3And5 = [] (Model& m) { m.beginLoad (3); m.handOver.request (5); };

    struct Case
    {
        const char* what;
        std::function<void (Model&)> before, during;
        bool duringBeforeWrite;
        int program;
        bool setByEnd;
    };
    const Case cases[] = {
        { "no load: stored live",                       nothing, nothing, false, 0, false },
        { "a load runs: held for its end",              [] (Model& m) { m.beginLoad (3); }, nothing, false, 3, true },
        { "another program waits: its block",           loadsPrograms3And5, nothing, false, 5, false },

        { "a load begins during a live store, after its write",
          nothing, [] (Model& m) { m.beginLoad (3); }, false, 3, true },
        { "a load begins during a live store, before its write (into the block left)",
          nothing, [] (Model& m) { m.beginLoad (3); }, true, 3, true },
        { "a whole load runs during a live store",
          nothing, [] (Model& m) { m.beginLoad (3); m.endLoad(); }, false, 3, false },
        { "the load ends and the waiting one begins during a waiting store, after its write",
          loadsPrograms3And5, [] (Model& m) { m.endLoad(); m.beginRequestedLoad(); }, false, 5, true },
        { "the load ends and the waiting one begins during a waiting store, before its write",
          loadsPrograms3And5, [] (Model& m) { m.endLoad(); m.beginRequestedLoad(); }, true, 5, true },
        { "the load ends during a waiting store, the other program still waits",
          loadsPrograms3And5, [] (Model& m) { m.endLoad(); }, false, 5, false },
        { "the load ends and a later load replaces the waiting one during its store",
          loadsPrograms3And5, [] (Model& m) { m.endLoad(); m.beginLoad (7); }, true, 7, true },
    };

    constexpr int index = 2;
    constexpr float value = 0.875f;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Model m;
        c.before (m);
        m.setHostValue (index, value, c.during, c.duringBeforeWrite);
        m.finishLoads();

        EXPECT_EQ (m.current, c.program);
        EXPECT_EQ (m.blocks[(size_t) c.program][index], value)
            << "the program's own value is " << Model::ownValue (c.program, index);
        const auto expectedByEnd = c.setByEnd ? Model::SetValues { { index, value } } : Model::SetValues {};
        EXPECT_EQ (m.setByEnd, expectedByEnd);
        EXPECT_EQ (m.handOver.loadingProgram(), kNoProgram);
    }
}
