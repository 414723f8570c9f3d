/*
 * Ranks a spectrum bin's channels by energy for the particle spawners and converts energies to the
 * displays' level scale. fromSpectrum feeds each channel's energy through insert, which keeps a
 * sorted list of fixed size.
 */
#include "ta_juce_helpers/analysis/surround/SurroundBinPlaces.h"

#include "ta_juce_helpers/analysis/base/TaJuceDecibels.h"

// Walks the places from the strongest. Example: energies {5, 3, 0, 0} and insert 4 stops at place
// 1 and shifts the rest down to {5, 4, 3, 0}; the old last entry is dropped.
void SurroundBinPlaces::insert (int channel, float energy) noexcept
{
    for (int p = 0; p < numPlaces; ++p)
    {
        if (energy > energies[p])
        {
            for (int q = numPlaces - 1; q > p; --q)
            {
                energies[q] = energies[q - 1];
                channels[q] = channels[q - 1];
            }
            energies[p] = energy;
            channels[p] = channel;
            return;
        }
    }
}

SurroundBinPlaces SurroundBinPlaces::fromSpectrum (const FreqDataStore<ComplexType<double>>& spectrum, int bin) noexcept
{
    SurroundBinPlaces places;
    if (bin < 0 || bin >= spectrum.getNumBins())
        return places;

    // Channels past the store's count or past maxChannels are never read. A channel whose row
    // pointer is null is skipped and stays out of the places.
    const int numChannels = juce::jmin (spectrum.getNumChannels(), maxChannels);
    for (int c = 0; c < numChannels; ++c)
        if (const auto* row = spectrum.getChannelPointer (c))
        {
            const auto& z = row[bin];
            places.insert (c, (float) (z.re * z.re + z.im * z.im));
        }
    return places;
}

double surroundLevelDecibels (double energy) noexcept
{
    // Example: energy 100 gives 40, and energy 1e-12 gives -1e10.
    return energy < 1.0e-10 ? -1.0e10 : ta::gainToDecibels (energy);
}
