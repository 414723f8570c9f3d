/*
 * Fakes that record each call of the descriptor builder in public vectors, in call order, and
 * return 0, except a refused addProperty, which returns fakeRefused. The refusal predicate given
 * to a FakeCollection is copied into every effect descriptor it makes, each component descriptor
 * those make and each property map those make, so one predicate rules the whole tree. Each factory
 * method keeps what it makes in a vector of unique_ptr and returns a reference; the add methods
 * then store raw pointers to those objects, which stay valid while the owning fake lives.
 */
#pragma once

// A recording stand-in for the AAX host's descriptor objects: the collection, effect and
// component descriptors and property maps keep everything the framework's descriptor
// builder asks of them, in order, for tests to compare. A property map can be told to
// refuse properties, as a host refuses a value it does not accept.

#include "ta_juce_helpers/processor/aax/TaAaxDescriptorInterfaces.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tatest
{
/** Decides whether a fake property map refuses a property (id, value). */
using PropertyRefusal = std::function<bool (std::int32_t, std::int32_t)>;

/** Error code the fakes return for a refused call. */
constexpr std::int32_t fakeRefused = -1;

/** The four characters of a code ("TN22"), for readable failures. */
inline juce::String fourCharText (std::uint32_t code)
{
    // Reads bytes from the most significant down, so 0x41424344 gives "ABCD".
    juce::String s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s << juce::String::charToString ((juce::juce_wchar) ((code >> shift) & 0xFFu));
    return s;
}

using Property = std::pair<std::int32_t, std::int32_t>;
using PropertyList = std::vector<Property>;

class FakePropertyMap : public TaAaxPropertyMap
{
public:
    explicit FakePropertyMap (PropertyRefusal refusal) : m_refusal (std::move (refusal)) {}

    std::int32_t addProperty (std::int32_t id, std::int32_t value) override
    {
        // An empty refusal accepts every property; a refused one goes only to `refused`, never to
        // `properties`.
        if (m_refusal && m_refusal (id, value))
        {
            refused.push_back ({ id, value });
            return fakeRefused;
        }
        properties.push_back ({ id, value });
        return 0;
    }

    PropertyList properties;   // accepted, in order
    PropertyList refused;

private:
    PropertyRefusal m_refusal;
};

class FakeComponentDescriptor : public TaAaxComponentDescriptor
{
public:
    explicit FakeComponentDescriptor (PropertyRefusal refusal) : m_refusal (std::move (refusal)) {}

    // Every field call becomes one line of `fields`, so a test compares a single ordered
    // StringArray.
    std::int32_t addAudioIn (int field) override            { return add ("audio in " + juce::String (field)); }
    std::int32_t addAudioOut (int field) override           { return add ("audio out " + juce::String (field)); }
    std::int32_t addAudioBufferLength (int field) override  { return add ("buffer length " + juce::String (field)); }
    std::int32_t addSideChainIn (int field) override        { return add ("side chain in " + juce::String (field)); }

    std::int32_t addDataInPort (int field, int size, bool buffered) override
    {
        return add ("data in " + juce::String (field) + " size " + juce::String (size) + (buffered ? " buffered" : ""));
    }

    std::int32_t addPrivateData (int field, int size) override
    {
        return add ("private " + juce::String (field) + " size " + juce::String (size));
    }

    // Reads numMeters codes from ids; with zero meters the text is just "meters <field>".
    std::int32_t addMeters (int field, const std::uint32_t* ids, int numMeters) override
    {
        juce::String text ("meters " + juce::String (field));
        for (int i = 0; i < numMeters; ++i)
            text << " " << fourCharText (ids[i]);
        return add (text);
    }

    // Aux outputs are kept apart from `fields`, so they do not shift the order tests compare
    // there.
    std::int32_t addAuxOutputStem (const juce::String& name, std::int32_t stemFormat) override
    {
        auxOutputs.push_back ({ name, stemFormat });
        return 0;
    }

    TaAaxPropertyMap& newPropertyMap() override
    {
        // The map shares this component's refusal; the returned reference survives later growth of
        // `maps`, because only the unique_ptrs move.
        maps.push_back (std::make_unique<FakePropertyMap> (m_refusal));
        return *maps.back();
    }

    std::int32_t addProcessProc (TaAaxProcedure procedure, TaAaxPropertyMap& map) override
    {
        // The pointer is null when the map given was not made by a fake.
        processProcs.push_back ({ procedure, dynamic_cast<FakePropertyMap*> (&map) });
        return 0;
    }

    /** The properties of the one map this component made (empty without one). */
    PropertyList properties() const  { return maps.empty() ? PropertyList() : maps.front()->properties; }

    juce::StringArray fields;
    std::vector<std::pair<juce::String, std::int32_t>> auxOutputs;
    std::vector<std::unique_ptr<FakePropertyMap>> maps;
    std::vector<std::pair<TaAaxProcedure, FakePropertyMap*>> processProcs;

private:
    std::int32_t add (const juce::String& text)  { fields.add (text); return 0; }

    PropertyRefusal m_refusal;
};

class FakeEffectDescriptor : public TaAaxEffectDescriptor
{
public:
    explicit FakeEffectDescriptor (PropertyRefusal refusal) : m_refusal (std::move (refusal)) {}

    std::int32_t addName (const juce::String& name) override       { names.add (name); return 0; }
    std::int32_t addCategory (std::uint32_t category) override     { categories.push_back (category); return 0; }

    std::int32_t addMeter (std::uint32_t id, const juce::String& name) override
    {
        meters.push_back ({ id, name });
        return 0;
    }

    std::int32_t addProcedure (TaAaxProcedure procedure, int kind) override
    {
        // Stored as (kind, procedure), the reverse of the parameter order.
        procedures.push_back ({ kind, procedure });
        return 0;
    }

    TaAaxComponentDescriptor& newComponentDescriptor() override
    {
        made.push_back (std::make_unique<FakeComponentDescriptor> (m_refusal));
        return *made.back();
    }

    std::int32_t addComponent (TaAaxComponentDescriptor& component) override
    {
        // `made` holds every descriptor created and `components` only those added, so one made but
        // never added shows up only in `made`.
        components.push_back (dynamic_cast<FakeComponentDescriptor*> (&component));
        return 0;
    }

    juce::StringArray names;
    std::vector<std::uint32_t> categories;
    std::vector<std::pair<std::uint32_t, juce::String>> meters;
    std::vector<std::pair<int, TaAaxProcedure>> procedures;
    std::vector<std::unique_ptr<FakeComponentDescriptor>> made;
    std::vector<FakeComponentDescriptor*> components;   // added, in order

private:
    PropertyRefusal m_refusal;
};

class FakeCollection : public TaAaxCollection
{
public:
    // The default, an empty refusal, accepts every property in the whole tree.
    explicit FakeCollection (PropertyRefusal refusal = {}) : m_refusal (std::move (refusal)) {}

    std::int32_t setManufacturerName (const juce::String& name) override  { manufacturerNames.add (name); return 0; }
    std::int32_t addPackageName (const juce::String& name) override       { packageNames.add (name); return 0; }
    std::int32_t setPackageVersion (std::uint32_t v) override             { packageVersions.push_back (v); return 0; }

    TaAaxEffectDescriptor& newDescriptor() override
    {
        made.push_back (std::make_unique<FakeEffectDescriptor> (m_refusal));
        return *made.back();
    }

    std::int32_t addEffect (const juce::String& id, TaAaxEffectDescriptor& effect) override
    {
        // Null when the effect given was not made by this kind of fake.
        effects.push_back ({ id, dynamic_cast<FakeEffectDescriptor*> (&effect) });
        return 0;
    }

    juce::StringArray manufacturerNames, packageNames;
    std::vector<std::uint32_t> packageVersions;
    std::vector<std::unique_ptr<FakeEffectDescriptor>> made;
    std::vector<std::pair<juce::String, FakeEffectDescriptor*>> effects;

private:
    PropertyRefusal m_refusal;
};
} // namespace tatest
