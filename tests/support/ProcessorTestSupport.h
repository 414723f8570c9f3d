#pragma once

// Pieces of the framework's processor tests: the message thread, the tests' play head
// (TestPlayHead.h) and signal helpers.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "support/HostLikeInstance.h"
#include "support/Signals.h"
#include "support/TestPlayHead.h"


