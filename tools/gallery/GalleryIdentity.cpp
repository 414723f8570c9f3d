// The display gallery's identity, as the framework asks for it by name (its own log and
// settings folder, never the product's).
#include "ta_juce_helpers/core/TaJuceProductIdentity.h"

juce::String getProductId()          { return "DisplayGallery_1"; }
juce::String getProductVersion()     { return "0.1.0.0"; }
juce::String getProductName()        { return "DisplayGallery"; }
juce::String getProductFolderName()  { return "DisplayGallery"; }
juce::String getProductMenuName()    { return "Display Gallery"; }
juce::String getProductUpdateName()  { return "DisplayGallery"; }
