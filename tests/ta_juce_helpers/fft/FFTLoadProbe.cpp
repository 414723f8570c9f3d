// A module that links the FFT engine and nothing else, for the test that loads and unloads it
// the way a host loads and unloads the plug-in: its pools are built by dlopen and must all be
// freed again by dlclose.

#include "ta_juce_helpers/fft/FFTEngine.h"

extern "C" __attribute__ ((visibility ("default"))) void taFftProbeForward (int N, double* f, const double* x)
{
    FFTEngine::forward (N, f, x);
}
