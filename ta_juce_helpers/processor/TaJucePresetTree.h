#pragma once

#include <juce_core/juce_core.h>

class TaJuceProcessorBase;

/** A preset folder (normally the user's, with the processor's layout folder) as a tree that
    file operations never leave: the operations of the preset file browser that create, copy,
    move, rename and delete presets and categories.

    Rules every operation keeps:
    - a name the user typed must be one plain name (ta::checkPresetItemName); names of existing
      presets and categories come from listings and must escape to one entry of their folder;
    - the root itself may be reached through links, but no step below it is a symbolic link:
      a linked category or preset is refused (it is never read, written or deleted through);
      files are opened with O_NOFOLLOW and folders walked through descriptors, so a link put
      in place meanwhile is not followed either;
    - installed categories and the root are never deleted or renamed, nothing is moved into
      an installed category;
    - nothing existing is overwritten or merged: taken names are numbered " 1" .. " 99", and
      when all of those are taken too the operation is refused;
    - a renamed category is copied whole first and the original is deleted only when every
      entry was copied (a link or special file inside makes the copy incomplete: the copy is
      removed and the category stays as it was); a folder is never copied into itself;
    - deleting a category walks it without following links (a link inside is removed, never
      what it points to).
    A refusal writes a "WARNING:" line to the log and returns false; a failure leaves the
    folders as they were. Message thread (or any one thread at a time).
*/
class TaJucePresetTree
{
public:
    /** The tree of a processor's user presets: ta::getUserPresetFolder (processor). */
    explicit TaJucePresetTree (TaJuceProcessorBase* processor);
    /** A tree rooted elsewhere (the installed presets, for reading). */
    explicit TaJucePresetTree (const juce::File& root);

    const juce::File& getRoot() const noexcept        { return m_root; }

    //==============================================================================
    /** True when the path is the root or lies below it, and no step of it below the root is a
        symbolic link (steps that exist must be folders, except the last one). */
    bool isInside (const juce::File& path) const;

    /** The existing folder of a category ("" is the root): invalid when the name does not stay
        one entry, the folder is missing or a link. */
    juce::File findCategoryFolder (const juce::String& category) const;

    /** The existing preset file (a regular file, not a link) of a category: invalid otherwise. */
    juce::File findPresetFile (const juce::String& category, const juce::String& name) const;

    //==============================================================================
    /** Creates a category folder (and the root when missing); true when it exists afterwards. */
    bool createCategory (const juce::String& typedName);
    /** Deletes a user category with everything in it. */
    bool deleteCategory (const juce::String& category);
    /** Copies a user category to a new name (numbered when taken), then deletes the original. */
    bool renameCategory (const juce::String& category, const juce::String& typedName);

    /** Deletes one preset file. */
    bool deletePreset (const juce::String& category, const juce::String& name);
    /** Copies a preset to the first free numbered name beside it ("Pad 1", "Pad 2", ...). */
    bool copyPreset (const juce::String& category, const juce::String& name);
    /** Gives a preset a new name in its category (numbered when taken). */
    bool renamePreset (const juce::String& category, const juce::String& name, const juce::String& typedName);
    /** Moves a preset to another category (created when missing; numbered when taken). */
    bool movePreset (const juce::String& category, const juce::String& name, const juce::String& typedCategory);

    //==============================================================================
    /** The first of base + " " + n + extension (n = 1 .. 99) that names nothing in the folder
        (not even a dangling link); an invalid File when all 99 are taken. */
    static juce::File firstFreeNumberedName (const juce::File& folder, const juce::String& base,
                                             const juce::String& extension);

    /** base + extension when that names nothing in the folder, else firstFreeNumberedName. */
    static juce::File freeName (const juce::File& folder, const juce::String& base, const juce::String& extension);

    /** Deepest folder level that copying or deleting walks into. */
    static constexpr int maxDepth = 32;

private:
    bool refuse (const juce::String& what, const juce::String& why) const;
    juce::File userCategoryFolder (const juce::String& category, const juce::String& what, bool mayBeRoot) const;
    juce::File existingUserPreset (const juce::String& category, const juce::String& name, const juce::String& what) const;
    bool moveFile (const juce::File& source, const juce::File& target, const juce::String& what) const;

    juce::File m_root;
};
