#pragma once

// Shared pieces of the processor tests: instances made as a host makes them
// (VelidorInstances.h), the play head and the signal helpers of tests/support.

#include <gtest/gtest.h>

#include "velidor/support/VelidorInstances.h"
#include "support/Signals.h"
#include "support/TestPlayHead.h"

