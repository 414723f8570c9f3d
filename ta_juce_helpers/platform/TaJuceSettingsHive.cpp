/*
 * Keeps one hive in memory as an ordered map from case-folded, normalised key path to a key, each
 * holding an ordered map from case-folded value name to value. Every lookup and change first
 * normalises the path and folds its case, so "A\\B" and "a\b" reach the same entry, while the
 * spelling seen first is kept for display. setValue validates size and name, then createKey
 * validates the path, so a rejected call changes nothing. Parent keys are not stored: hasKey
 * infers them from stored keys below them, and removeValue relies on that to tell a missing key
 * from a missing value.
 */
#include "ta_juce_helpers/platform/TaJuceSettingsHive.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include <cstring>

namespace
{
bool isControlChar (juce::juce_wchar c) noexcept
{
    return c < 0x20 || c == 0x7f;
}
} // namespace

TaJuceSettingsHive::Value& TaJuceSettingsHive::Value::operator= (const Value& other)
{
    name = other.name;
    type = other.type;
    data.replaceAll (other.data.getData(), other.data.getSize());
    return *this;
}

bool TaJuceSettingsHive::Value::hasData (const void* bytes, size_t numBytes) const noexcept
{
    // Checks the sizes first, so memcmp only runs on equal, non-zero lengths.
    return data.getSize() == numBytes && (numBytes == 0 || std::memcmp (data.getData(), bytes, numBytes) == 0);
}

bool TaJuceSettingsHive::Value::operator== (const Value& other) const noexcept
{
    // The stored name spelling is compared too, so two values differing only in the case of their
    // names are unequal.
    return name == other.name && type == other.type && hasData (other.data.getData(), other.data.getSize());
}

bool TaJuceSettingsHive::Key::operator== (const Key& other) const noexcept
{
    // Compares the kept spelling as well as the values, so hives differing only in letter case
    // compare unequal.
    return path == other.path && values == other.values;
}

juce::String TaJuceSettingsHive::normaliseKeyPath (const juce::String& keyPath)
{
    juce::String result;
    auto p = keyPath.getCharPointer();
    auto componentStart = p;

    auto addComponent = [&result] (juce::String::CharPointerType start, juce::String::CharPointerType end)
    {
        if (start == end)
            return;

        if (result.isNotEmpty())
            result << "\\";

        result << juce::String (start, end);
    };

    // Splits at every backslash and at the end; empty pieces are dropped, so "\A\\B\" yields
    // components A and B and becomes "A\B".
    for (;;)
    {
        auto here = p;
        auto c = p.getAndAdvance();

        if (c == 0 || c == '\\')
        {
            addComponent (componentStart, here);
            componentStart = p;

            if (c == 0)
                break;
        }
    }

    return result;
}

juce::String TaJuceSettingsHive::foldCase (const juce::String& text)
{
    // Both "Tarvo Audio" and "TARVO Audio" fold to "tarvo audio" and so name the same key.
    return text.toLowerCase();
}

bool TaJuceSettingsHive::isValidKeyPath (const juce::String& normalisedPath)
{
    // The limit counts UTF-8 bytes, not characters.
    if (normalisedPath.isEmpty() || normalisedPath.getNumBytesAsUTF8() > maxKeyPathBytes)
        return false;

    for (auto p = normalisedPath.getCharPointer(); ! p.isEmpty();)
        if (isControlChar (p.getAndAdvance()))
            return false;

    const auto* utf8 = normalisedPath.toRawUTF8();
    return ta::isValidUtf8 (utf8, std::strlen (utf8));
}

bool TaJuceSettingsHive::isValidValueName (const juce::String& name)
{
    const auto* utf8 = name.toRawUTF8();
    const auto length = std::strlen (utf8);
    // strlen stops at the first NUL, and an empty name passes.
    return length <= maxNameBytes && ta::isValidUtf8 (utf8, length);
}

bool TaJuceSettingsHive::hasKey (const juce::String& keyPath) const
{
    const auto folded = foldCase (normaliseKeyPath (keyPath));

    if (folded.isEmpty())
        return false;

    if (m_keys.count (folded) != 0)
        return true;

    // Any key below this one makes it exist.
    const auto prefix = folded + "\\";
    // In the ordered map, the first key not below the prefix is the only one that can start with
    // it: with "software\tarvo audio\velidor_1" stored, "Software\Tarvo Audio" finds it and so
    // exists.
    auto it = m_keys.lower_bound (prefix);
    return it != m_keys.end() && it->first.startsWith (prefix);
}

const TaJuceSettingsHive::Value* TaJuceSettingsHive::findValue (const juce::String& keyPath,
                                                                const juce::String& name) const
{
    auto key = m_keys.find (foldCase (normaliseKeyPath (keyPath)));

    if (key == m_keys.end())
        return nullptr;

    auto value = key->second.values.find (foldCase (name));
    return value != key->second.values.end() ? &value->second : nullptr;
}

bool TaJuceSettingsHive::createKey (const juce::String& keyPath)
{
    const auto path = normaliseKeyPath (keyPath);

    if (! isValidKeyPath (path))
        return false;

    auto folded = foldCase (path);

    if (m_keys.count (folded) == 0)
        m_keys[folded].path = path;

    return true;
}

bool TaJuceSettingsHive::setValue (const juce::String& keyPath, const juce::String& name,
                                   std::uint32_t type, const void* data, size_t numBytes)
{
    if (numBytes > maxValueBytes || (data == nullptr && numBytes != 0) || ! isValidValueName (name))
        return false;

    if (! createKey (keyPath))
        return false;

    auto& key = m_keys[foldCase (normaliseKeyPath (keyPath))];
    auto& value = key.values[foldCase (name)];

    // Keeps the spelling from the first write; later writes in other case change only the type and
    // bytes.
    if (value.name.isEmpty())
        value.name = name;

    value.type = type;
    value.data.replaceAll (data, numBytes);
    return true;
}

TaJuceSettingsHive::RemoveResult TaJuceSettingsHive::removeValue (const juce::String& keyPath,
                                                                  const juce::String& name)
{
    if (! hasKey (keyPath))
        return RemoveResult::keyNotFound;

    auto key = m_keys.find (foldCase (normaliseKeyPath (keyPath)));

    // A key that exists only because keys below it do holds no values.
    if (key == m_keys.end())
        return RemoveResult::valueNotFound;   // exists only as the parent of other keys

    return key->second.values.erase (foldCase (name)) != 0 ? RemoveResult::removed
                                                           : RemoveResult::valueNotFound;
}

size_t TaJuceSettingsHive::getNumValues() const noexcept
{
    size_t n = 0;

    for (auto& key : m_keys)
        n += key.second.values.size();

    return n;
}

