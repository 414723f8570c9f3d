// What the editor shows of its group's rows never changes a value: strips built or refreshed
// from the rows show them, and only a user's own change of a control writes. Otherwise a
// value changed after a host saved (or the open of an editor) would leave the session
// different from what the host saved.
#include "EditorTestSupport.h"

#include <functional>

using namespace edtest;
using namespace VelidorParam;

namespace
{
/** Every value of an instance that a strip can write: the host parameters, the group and the
    reference. */
std::vector<float> valuesOf (const VelidorProcessor& p)
{
    std::vector<float> values;
    for (int i = 0; i < numHost; ++i)
        values.push_back (valueOf (p, i));
    values.push_back (valueOf (p, MyGroupID));
    values.push_back (valueOf (p, GroupReference));
    return values;
}

/** The channel a strip stands for, as its instance holds it now. */
ChannelStripInfo heldRow (const ChannelControlStrip& strip)
{
    const auto& p = *strip.m_pOwner;
    const bool left = strip.m_nChannel == 0;
    ChannelStripInfo row;
    row.polarity = valueOf (p, left ? PolarityL : PolarityR) != 0.0f;
    row.bypass = valueOf (p, left ? BypassL : BypassR) != 0.0f;
    row.delayAmount = valueOf (p, left ? DelayAmountL : DelayAmountR);
    row.isReference = ta::decodeParamChoice (valueOf (p, GroupReference)) == strip.m_nChannel + 1;
    return row;
}

/** A stereo track of group 0 whose right channel is bypassed, inverted, delayed and the
    group's reference, its left one as it came. */
VelidorProcessor& addRightSet (EditorRig& rig)
{
    auto& p = rig.add (2, 0, "Right");
    p.setParameterValue (BypassR, 1.0f, false);
    p.setParameterValue (PolarityR, 1.0f, false);
    p.setParameterValue (DelayAmountR, 0.001f, false);
    VelidorProcessor::setGroupReference (&p, 1);
    return p;
}

struct RowsCase
{
    const char* what;
    std::function<void (EditorRig&)> before;   // the group and the editor, values taken after it
    bool openFirstEditor;                       // then instance 0's editor opens
};

const RowsCase rowsCases[] =
{
    { "an editor opens on a track whose right channel is bypassed, inverted and the reference",
      [] (EditorRig& rig) { addRightSet (rig); }, true },
    { "such a track joins the group of an open editor",
      [] (EditorRig& rig)
      {
          rig.add (1, 0, "Open");
          rig.open (0);
          rig.settle();
          addRightSet (rig);
      }, false },
    { "between two ticks a track leaves the group and another as wide joins it",
      [] (EditorRig& rig)
      {
          rig.add (1, 0, "Open");
          rig.add (1, 0, "Leaves");
          rig.open (0);
          rig.settle();
          putInGroup (rig[1], 1);
          auto& joins = rig.add (1, 0, "Joins");
          joins.setParameterValue (BypassL, 1.0f, false);
          joins.setParameterValue (PolarityL, 1.0f, false);
      }, false },
};
} // namespace

TEST (EditorRows, ShowingTheGroupChangesNoValue)
{
    for (const auto& c : rowsCases)
    {
        SCOPED_TRACE (c.what);
        EditorRig rig;
        c.before (rig);

        std::vector<std::vector<float>> before;
        for (auto& p : rig.processors)
            before.push_back (valuesOf (*p));

        if (c.openFirstEditor)
            rig.open (0);
        rig.tickProcessors();
        rig.settle();

        for (size_t i = 0; i < rig.processors.size(); ++i)
            EXPECT_EQ (valuesOf (rig[i]), before[i]) << "instance " << i;

        // Each strip shows what its channel holds.
        auto& editor = rig.editor (0);
        for (int s = 0; s < editor.getNumStrips(); ++s)
        {
            const auto& strip = *editor.getStrip (s);
            const auto shown = strip.getInfo();
            const auto held = heldRow (strip);
            EXPECT_EQ (shown.bypass, held.bypass) << "strip " << s;
            EXPECT_EQ (shown.polarity, held.polarity) << "strip " << s;
            EXPECT_EQ (shown.delayAmount, held.delayAmount) << "strip " << s;
            EXPECT_EQ (shown.isReference, held.isReference) << "strip " << s;
        }
    }
}
