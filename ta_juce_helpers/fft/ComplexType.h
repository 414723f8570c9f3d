#pragma once

/** A complex sample: the real part followed by the imaginary part.

    A plain value that is copied bitwise; the FFT front-ends and the spectra stores hold
    spectra as arrays of it. It does no arithmetic of its own.
*/
template <typename T>
struct ComplexType
{
    T re;
    T im;
};
