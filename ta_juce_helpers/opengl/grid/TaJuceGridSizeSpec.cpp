/*
 * Splits a run of pixels over grid rows or columns in passes over one array. Fixed, zero-size and
 * hidden entries are settled first. Weighted entries then get proportional shares, raised to their
 * minimums and cut to their maximums, with a restart after each change. Finally the pixels lost to
 * truncation are spread by mode. The caller's pinned vector marks settled entries in the weight
 * passes, then marks the entries that may still grow.
 */
#include "ta_juce_helpers/opengl/grid/TaJuceGridSizeSpec.h"

#include <algorithm>

namespace
{
int share (const TaJuceGridSizeSpec& e, int available, int weightSum)
{
    // Widened to 64 bits so size * available cannot overflow; the quotient truncates, e.g. weight
    // 1 of 3 over 100 pixels gives 33.
    return weightSum != 0 ? (int) ((std::int64_t) e.size * available / weightSum) : 0;
}
}

int distributeSizes (TaJuceGridSizeSpec* e, int count, int available, int mode, std::vector<bool>& pinned)
{
    if (e == nullptr || count <= 0)
        return 0;

    if ((int) pinned.size() < count)
        pinned.resize ((size_t) count);
    std::fill (pinned.begin(), pinned.begin() + count, false);

    int weightSum = 0;
    for (int i = 0; i < count; ++i)
    {
        if (e[i].fixed || e[i].size == 0)
        {
            pinned[(size_t) i] = true;
            // A fixed or zero-size entry that is hidden takes 0 pixels and so takes nothing from
            // available.
            e[i].computedSize = e[i].hidden ? 0 : e[i].size;
            available -= e[i].computedSize;
        }
        else if (e[i].hidden)
        {
            pinned[(size_t) i] = true;
            e[i].computedSize = 0;
        }
        else
        {
            weightSum += e[i].size;
        }
    }

    const auto fallback = [&]
    {
        for (int i = 0; i < count; ++i)
            if (! pinned[(size_t) i])
                e[i].computedSize = std::max (e[i].minSize, 0);
        return 0;
    };

    if (available <= 0)
        return fallback();

    // Minimums: an entry whose share falls below its minimum gets the minimum, and the walk
    // starts again with what is left.
    for (int i = 0; i < count; ++i)
    {
        if (pinned[(size_t) i])
            continue;
        const int s = share (e[i], available, weightSum);
        if (e[i].minSize > 0 && s < e[i].minSize)
        {
            e[i].computedSize = e[i].minSize;
            pinned[(size_t) i] = true;
            weightSum -= e[i].size;
            available -= e[i].minSize;
            if (available <= 0)
                return fallback();
            // Set to -1 so the loop's increment restarts at 0: every free share is recomputed with
            // the smaller weight sum and pool.
            i = -1;
            continue;
        }
        e[i].computedSize = s;
    }

    // Maximums, with the same restart rule; free entries keep their value from the minimum pass.
    for (int i = 0; i < count; ++i)
    {
        if (pinned[(size_t) i])
            continue;
        if (e[i].maxSize > 0 && share (e[i], available, weightSum) > e[i].maxSize)
        {
            e[i].computedSize = e[i].maxSize;
            pinned[(size_t) i] = true;
            weightSum -= e[i].size;
            available -= e[i].maxSize;
            if (available <= 0)
                return fallback();
            // Unlike the minimum pass, free entries are not reassigned here, so their computedSize
            // stays the share from the minimum pass.
            i = -1;
        }
    }

    // What truncated shares and capped entries did not take from available.
    int leftover = available;
    for (int i = 0; i < count; ++i)
        if (! pinned[(size_t) i])
            leftover -= e[i].computedSize;
    if (leftover <= 0)
        return 0;

    // From here 'pinned' marks the entries that take part in spreading the leftover.
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        const bool capped = e[i].maxSize != -1 && e[i].computedSize >= e[i].maxSize;
        // Fixed, zero-size, hidden and capped entries stay out; uncapped weighted entries, those
        // held at a minimum included, may take leftover.
        pinned[(size_t) i] = ! (e[i].fixed || e[i].size == 0 || e[i].hidden || capped);
        n += pinned[(size_t) i] ? 1 : 0;
    }

    while (n > 0 && leftover > 0)
    {
        const int per = leftover / n, rest = leftover % n;
        // Fewer leftover pixels than participants: every mode but 4 stops here and keeps them for
        // the return value.
        if (per == 0 && mode != 4)
            break;

        const int participants = n;
        int accumulator = 0, carried = 0;
        for (int i = 0; i < count; ++i)
        {
            if (! pinned[(size_t) i])
                continue;

            int wanted = per;
            if (per == 0)
            {
                // Rest is added once per participant and a pixel is given each time the sum
                // reaches participants; e.g. 2 pixels over 5 entries go to the third and fifth.
                accumulator += rest;
                if (accumulator < participants)
                    continue;
                accumulator -= participants;
                wanted = 1 + carried;
                carried = 0;
            }

            int given = wanted;
            if (e[i].maxSize > 0 && e[i].computedSize + wanted > e[i].maxSize)
            {
                // An entry that would pass its maximum takes only what fits and leaves the
                // spreading; with per 0 the pixel it could not take is carried to the next entry
                // that wins one.
                given = std::max (0, e[i].maxSize - e[i].computedSize);
                if (per == 0)
                    carried = wanted - given;
                pinned[(size_t) i] = false;
                --n;
            }
            e[i].computedSize += given;
            leftover -= given;
        }
    }

    // The return value is where the first entry starts: all of the leftover for modes 0 and 2,
    // half of it for mode 5.
    if (mode == 0 || mode == 2)
        return leftover;
    if (mode == 5)
        return leftover / 2;
    return 0;
}
