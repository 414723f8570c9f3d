/*
 * Seeds the generator at the start of each spawn. A pending setSeed is applied once, and the
 * sequence then runs on without reseeding. Without any seed, every spawn reseeds randomly.
 */
#include "ta_juce_helpers/analysis/surround/SurroundParticleRandom.h"

void SurroundParticleRandom::beginSpawn() noexcept
{
    if (m_seedPending.exchange (false, std::memory_order_acquire))
    {
        m_random.setSeed (m_seed.load (std::memory_order_relaxed));
        m_seeded = true;
    }
    else if (! m_seeded)
    {
        m_random.setSeedRandomly();
    }
}

void SurroundParticleRandom::setSeed (juce::int64 seed) noexcept
{
    m_seed.store (seed, std::memory_order_relaxed);
    m_seedPending.store (true, std::memory_order_release);
}
