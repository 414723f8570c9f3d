#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>

//==============================================================================
/**
    The content of one settings hive in memory: keys with typed values.

    Key paths are made of components separated by backslashes ("SOFTWARE\TARVO Audio\Velidor_1").
    Key paths and value names are compared without case; the spelling of the first creation is
    kept. A key exists when it was created explicitly or when any key below it exists, so the
    parent of "SOFTWARE\TARVO Audio\Velidor_1" is the key "SOFTWARE\Tarvo Audio".

    Its text form is TaJuceSettingsHiveText's; the files that hold it are TaJuceSettingsStore's.
*/
class TaJuceSettingsHive
{
public:
    /** Limits that keep untrusted files from making us allocate without bound. */
    static constexpr size_t maxValueBytes    = 1024 * 1024;
    static constexpr size_t maxNameBytes     = 16383;
    static constexpr size_t maxKeyPathBytes  = 4096;

    /** Value types, numbered as the registry numbers them. */
    enum ValueType : std::uint32_t
    {
        typeNone            = 0,
        typeString          = 1,
        typeExpandString    = 2,
        typeBinary          = 3,
        typeDword           = 4,
        typeDwordBigEndian  = 5,
        typeLink            = 6,
        typeMultiString     = 7,
        typeQword           = 11
    };

    struct Value
    {
        juce::String name;          // spelling as first written
        std::uint32_t type = 0;     // registry value type (1 string, 3 binary, 4 dword, ...)
        juce::MemoryBlock data;     // raw bytes

        Value() = default;
        Value (const Value&) = default;
        Value (Value&&) = default;
        Value& operator= (Value&&) = default;
        Value& operator= (const Value& other);      // (MemoryBlock's own copies empty blocks with memcpy (null, null, 0))

        /** Compares the bytes without calling memcmp on empty blocks. */
        bool hasData (const void* bytes, size_t numBytes) const noexcept;

        bool operator== (const Value& other) const noexcept;
        bool operator!= (const Value& other) const noexcept    { return ! operator== (other); }
    };

    struct Key
    {
        juce::String path;                          // normalised spelling as first created
        std::map<juce::String, Value> values;       // by case-folded name

        bool operator== (const Key& other) const noexcept;
    };

    /** Splits a path at backslashes and joins its non-empty components again with one backslash
        each (so "A\\B\" becomes "A\B"). */
    static juce::String normaliseKeyPath (const juce::String& keyPath);

    /** The form in which paths and names are compared. */
    static juce::String foldCase (const juce::String& text);

    /** True when the key path (normalised) may be stored: not empty, within maxKeyPathBytes and
        free of control characters. */
    static bool isValidKeyPath (const juce::String& normalisedPath);

    /** True when a value name may be stored (within maxNameBytes). */
    static bool isValidValueName (const juce::String& name);

    bool hasKey (const juce::String& keyPath) const;
    const Value* findValue (const juce::String& keyPath, const juce::String& name) const;

    /** Creates the key when needed. Returns false (and changes nothing) for an invalid path. */
    bool createKey (const juce::String& keyPath);

    /** Creates the key when needed and sets the value. Returns false (and changes nothing) when
        the path, the name or the size is invalid. */
    bool setValue (const juce::String& keyPath, const juce::String& name,
                   std::uint32_t type, const void* data, size_t numBytes);

    enum class RemoveResult { removed, valueNotFound, keyNotFound };
    RemoveResult removeValue (const juce::String& keyPath, const juce::String& name);

    /** Removes every key. */
    void clear() noexcept                                           { m_keys.clear(); }

    const std::map<juce::String, Key>& getKeys() const noexcept     { return m_keys; }
    size_t getNumValues() const noexcept;

    bool operator== (const TaJuceSettingsHive& other) const noexcept   { return m_keys == other.m_keys; }
    bool operator!= (const TaJuceSettingsHive& other) const noexcept   { return ! operator== (other); }

private:
    std::map<juce::String, Key> m_keys;    // by case-folded path
};
