#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** A named run of (parameter index, value) pairs in rising index order: what a program stores
    beyond its block of records (the processor's program value lists), or one named set of
    persistent-parameter values (the processor's persistent value sets).

    The browsers read them; products fill them. A list entry without values ends the
    persistent value sets (the entries before it are listed). */
struct TaJuceNamedValueList
{
    juce::String name;
    std::vector<std::pair<int, float>> values;
    bool hasValues = true;
};
