// The product's identity, as the framework asks for it by name.
#include "ta_juce_helpers/core/TaJuceProductIdentity.h"

juce::String getProductId()
{
    static const juce::String id { "Velidor_1" };
    return id;
}

juce::String getProductVersion()     { return "1.0.0.5"; }
juce::String getProductName()        { return "Velidor"; }
juce::String getProductFolderName()  { return "Velidor"; }
juce::String getProductMenuName()    { return "Velidor"; }
juce::String getProductUpdateName()  { return "Velidor"; }
