// Identity of the small test product that the framework's own tests run against.
#include "ta_juce_helpers/core/TaJuceProductIdentity.h"

juce::String getProductId()          { return "TestProduct_1"; }
juce::String getProductVersion()     { return "0.1.0.0"; }
juce::String getProductName()        { return "TestProduct"; }
juce::String getProductFolderName()  { return "TestProduct"; }
juce::String getProductMenuName()    { return "Test Product"; }
juce::String getProductUpdateName()  { return "TestProduct"; }
