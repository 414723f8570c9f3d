#include "velidor/alignment/CorrelationLifetime.h"

namespace
{
    // Constant-initialised and trivially destroyed: readable at any moment of exit().
    std::atomic<bool> sharedObjectsKept { false };
}

void CorrelationLifetime::keepSharedObjects() noexcept
{
    sharedObjectsKept.store (true);
}

bool CorrelationLifetime::areSharedObjectsKept() noexcept
{
    return sharedObjectsKept.load();
}
