// Forwarding header: JUCE's VST2 wrapper includes the interface under this name;
// we build it against Debian's clean-room fst header.
#pragma once
#include "aeffectx.h"
