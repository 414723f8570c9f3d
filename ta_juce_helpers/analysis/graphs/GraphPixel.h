#pragma once

/** Pixel positions of the drawn graphs' point rows: a computed position truncated toward zero
    (not rounded), as every graph records its rows. Pure, any thread. */
namespace GraphPixel
{
inline int truncated (float v) noexcept                 { return (int) v; }
}
