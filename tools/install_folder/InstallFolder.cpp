// Records where the product is installed: the product key's "Install Folder" in the current
// user's hive of the settings store (the hive the plug-in reads first; TA_SETTINGS_HKCU names
// another folder for it), written through the store as the plug-in writes its settings. The
// install command runs it after it has put the manual into that folder.
//
//   velidor_install_folder FOLDER      FOLDER: an absolute path to an existing folder
//
// Prints the key, the value and the hive's file; exit status 0 when the value was written and
// reads back as given, 1 otherwise (with an ERROR: line), 2 for a wrong call.
#include "ta_juce_helpers/platform/TaJuceSettings.h"
#include "ta_juce_helpers/platform/TaJuceSettingsStore.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: velidor_install_folder FOLDER" << std::endl;
        return 2;
    }

    const auto folder = juce::String::fromUTF8 (argv[1]);
    if (! juce::File::isAbsolutePath (folder) || ! juce::File (folder).isDirectory())
    {
        std::cerr << "ERROR: \"" << folder << "\" is not an absolute path to an existing folder" << std::endl;
        return 1;
    }

    // The value as the plug-in reads it back: the folder's full path, text with one NUL.
    const auto path = juce::File (folder).getFullPathName();
    const auto key = "SOFTWARE\\" + ta::getProductRegistryKey();
    constexpr auto name = "Install Folder";
    auto& store = TaJuceSettingsStore::getInstance();
    const auto hive = TaJuceSettingsStore::currentUser;

    if (store.setValue (hive, key, name, taRegString, path.toRawUTF8(), path.getNumBytesAsUTF8() + 1)
          != TaJuceSettingsStore::WriteResult::ok)
    {
        std::cerr << "ERROR: \"" << name << "\" could not be written to " << store.getHiveFile (hive).getFullPathName() << std::endl;
        return 1;
    }

    // Read back as the plug-in reads it (the user's hive first).
    if (ta::readProductRegistryString (name) != path)
    {
        std::cerr << "ERROR: \"" << name << "\" does not read back as written from " << store.getHiveFile (hive).getFullPathName() << std::endl;
        return 1;
    }

    std::cout << "\"" << name << "\" of " << key << " = \"" << path << "\" in " << store.getHiveFile (hive).getFullPathName()
              << "\n  the menu's manual: " << ta::getManualPath() << std::endl;
    return 0;
}
