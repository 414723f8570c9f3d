#pragma once

#include <vector>

struct CorrelationResult;

/** The correlation of one channel with its reference, written out the slow and obvious way:
    for every lag both directions are summed sample by sample over the window.

    This is the yardstick for the fast correlation in DelayCalculation: on every input the fast
    version must give the same lag, polarity and found flag, and the same two tables bit for
    bit. It is not used by the product itself.

    x is the channel, y the reference, both `length` samples long. When tableA/tableB are given,
    they receive the L values of the channel-leading and channel-lagging tables.
*/
CorrelationResult correlateChannelReference (const float* x, const float* y, int length,
                                             int windowLength, float threshold,
                                             std::vector<double>* tableA = nullptr,
                                             std::vector<double>* tableB = nullptr);
