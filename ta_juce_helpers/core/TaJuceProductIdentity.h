#pragma once

#include <juce_core/juce_core.h>

// Identity of the product, supplied by the product as plain functions.
juce::String getProductId();
juce::String getProductVersion();
juce::String getProductName();
juce::String getProductFolderName();
juce::String getProductMenuName();
juce::String getProductUpdateName();
