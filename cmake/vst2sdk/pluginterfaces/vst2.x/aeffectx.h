// Forwarding header to fst, with one layout fix.
//
// fst declares VstSpeakerArrangement with a flexible array of speakers, while
// JUCE 7.0.5 sizes its arrangement storage as if the struct ended in a fixed
// array of eight speakers (jmax (8, n) - 8 extra entries + sizeof). With the
// flexible array that under-allocates by eight entries: a heap overflow as soon
// as a host negotiates a layout. We declare a layout-identical struct with the
// fixed eight-entry tail in its place.
#pragma once

#define VstSpeakerArrangement TaFstFlexibleSpeakerArrangement
#include <pluginterfaces/fst/aeffectx.h>
#undef VstSpeakerArrangement

typedef struct TaVstSpeakerArrangement_
{
    int type;
    int numChannels;
    t_fstSpeakerProperties speakers[8];
} VstSpeakerArrangement;
