// Feeds arbitrary bytes, as a name typed into the preset file browser, to the name check and
// to the preset tree's operations that take a typed name, in a scratch tree with a folder
// beside it. A name is accepted exactly when it is one plain name; whatever the name, every
// change stays one entry inside the tree and nothing beside the tree appears or changes.

#include "FuzzProcessorWorld.h"
#include "ta_juce_helpers/processor/TaJucePreset.h"
#include "ta_juce_helpers/processor/TaJucePresetNames.h"
#include "ta_juce_helpers/processor/TaJucePresetTree.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
namespace fs = std::filesystem;

fs::path base()        { return fs::path (tafuzz::scratchFolder()) / "names"; }
fs::path treeRoot()    { return base() / "tree"; }
fs::path beside()      { return base() / "beside"; }

void check (bool condition)
{
    if (! condition)
        std::abort();
}

/** Every entry below a folder (links not followed). */
std::vector<std::string> entries (const fs::path& folder)
{
    std::vector<std::string> list;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator (folder, ignored); it != fs::recursive_directory_iterator(); it.increment (ignored))
        list.push_back (it->path().lexically_relative (base()).string());
    std::sort (list.begin(), list.end());
    return list;
}

void resetTree()
{
    std::error_code ignored;
    fs::remove_all (treeRoot(), ignored);
    fs::create_directories (treeRoot() / "Seed", ignored);
    std::ofstream (treeRoot() / "Seed" / "Pad.tvp") << "pad";
}

juce::String decode (const uint8_t* data, size_t size)
{
    if (size == 0)
        return {};
    // The first byte chooses how the rest is read: UTF-8 when it is valid, else Latin-1.
    const auto* text = reinterpret_cast<const char*> (data + 1);
    const auto length = size - 1;
    if ((data[0] & 1) != 0 && juce::CharPointer_UTF8::isValidString (text, (int) length))
        return juce::String::fromUTF8 (text, (int) length);
    juce::String latin1;
    for (size_t i = 0; i < juce::jmin (length, (size_t) 512); ++i)
        latin1 += juce::String::charToString ((juce::juce_wchar) (unsigned char) text[i]);
    return latin1;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    tafuzz::useScratchFolders();
    static tafuzz::SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    fs::create_directories (beside() / "kept");
    std::ofstream (beside() / "kept" / "file.tvp") << "beside";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto name = decode (data, size);
    const bool accepted = ta::isAcceptablePresetItemName (name);

    if (accepted)
    {
        check (name.length() <= ta::maxPresetItemNameLength);
        check (! name.containsAnyOf ("/\\:"));
        check (name != "." && name != ".." && name.trim() == name && ! name.startsWithChar ('.') && ! name.endsWithChar ('.'));
        const auto escaped = ta::escapePresetName (name);
        check (ta::isSafePresetFolderEntry (escaped) && ta::isSafePresetFolderEntry (escaped + " 99.tvp"));
    }

    resetTree();
    const auto besideBefore = entries (beside());
    TaJucePresetTree tree (juce::File (juce::String (treeRoot().string())));
    const auto escaped = juce::String (ta::escapePresetName (name));

    // Each typed-name operation succeeds exactly for an acceptable name, and then makes one
    // entry of its folder, named by the escaped name.
    check (tree.createCategory (name) == accepted);
    if (accepted)
        check (fs::is_directory (treeRoot() / escaped.toStdString()));

    check (tree.renamePreset ("Seed", "Pad", name) == accepted);
    if (accepted)   // the new name, or its first numbered form when it is the preset's own
        check (fs::is_regular_file (treeRoot() / "Seed" / (escaped + ".tvp").toStdString())
               || fs::is_regular_file (treeRoot() / "Seed" / (escaped + " 1.tvp").toStdString()));

    resetTree();
    check (tree.movePreset ("Seed", "Pad", name) == accepted);
    check (tree.renameCategory ("Seed", name) == accepted);

    for (auto& entry : entries (base()))
        check (entry.rfind ("tree", 0) == 0 || entry.rfind ("beside", 0) == 0);
    check (entries (beside()) == besideBefore);
    return 0;
}
