#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>

/** A colour that the message thread sets and the render thread reads: one 32-bit ARGB word,
    loaded and stored atomically. Copies and assigns like a juce::Colour. */
class TaJuceAtomicColour
{
public:
    TaJuceAtomicColour() noexcept = default;
    TaJuceAtomicColour (juce::Colour c) noexcept : m_argb (c.getARGB()) {}
    TaJuceAtomicColour (const TaJuceAtomicColour& other) noexcept : m_argb (other.m_argb.load (std::memory_order_relaxed)) {}

    TaJuceAtomicColour& operator= (const TaJuceAtomicColour& other) noexcept { store (other.load()); return *this; }
    TaJuceAtomicColour& operator= (juce::Colour c) noexcept                  { store (c); return *this; }

    operator juce::Colour() const noexcept          { return load(); }
    juce::Colour load() const noexcept              { return juce::Colour (m_argb.load (std::memory_order_relaxed)); }
    void store (juce::Colour c) noexcept            { m_argb.store (c.getARGB(), std::memory_order_relaxed); }

private:
    std::atomic<juce::uint32> m_argb { 0 };
};
