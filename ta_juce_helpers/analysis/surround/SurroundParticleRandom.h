#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The random numbers of the surround displays' particles, with a seed seam.

    By default every spawn starts with setSeedRandomly (the generator starts from seed 1), so
    particles scatter differently every frame. A test (or a gallery that wants the same pictures
    every run) sets a seed: from the next spawn on the numbers follow that seed, without being
    reseeded, so a run of spawns is the same every time.

    Threads: setSeed on any thread (an atomic hand-over); the rest on the drawing thread. */
class SurroundParticleRandom
{
public:
    /** Called at the start of every spawn. */
    void beginSpawn() noexcept;

    /** From the next spawn on, the numbers follow this seed. */
    void setSeed (juce::int64 seed) noexcept;

    /** Uniform in [0, 1). */
    float nextFloat() noexcept            { return m_random.nextFloat(); }
    /** Bit 30 of the next 32-bit number. */
    bool nextBool() noexcept              { return m_random.nextBool(); }

private:
    juce::Random m_random { 1 };
    std::atomic<juce::int64> m_seed { 0 };
    std::atomic<bool> m_seedPending { false };
    bool m_seeded = false;
};
