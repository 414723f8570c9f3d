// The product's identity, as the framework asks for it by name.
#include "ta_juce_helpers/core/TaJuceProductIdentity.h"
#include "ta_juce_helpers/core/TaNeverDestroyed.h"

juce::String getProductId()
{
    // Never destroyed: every product setting, preset folder and log line names it, on whatever
    // thread a host uses, also while another of its threads calls exit() and the static
    // objects go.
    static const TaNeverDestroyed<juce::String> id { "Velidor_1" };
    return *id;
}

juce::String getProductVersion()     { return "1.0.0.5"; }
juce::String getProductName()        { return "Velidor"; }
juce::String getProductFolderName()  { return "Velidor"; }
juce::String getProductMenuName()    { return "Velidor"; }
juce::String getProductUpdateName()  { return "Velidor"; }
