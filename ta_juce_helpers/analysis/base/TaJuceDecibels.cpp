/*
 * Defines the shared decibel factor ln(10)/20 used by both level conversions.
 */
#include "ta_juce_helpers/analysis/base/TaJuceDecibels.h"

const double g_decibelFactor = std::log (10.0) / 20.0;
