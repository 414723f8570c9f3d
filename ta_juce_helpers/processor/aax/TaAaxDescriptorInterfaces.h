#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

//==============================================================================
// The objects through which an AAX plug-in describes itself to the host: the collection of
// effects in the plug-in file, an effect's descriptor, the component descriptor of one
// channel configuration and its property map. They stand for the AAX SDK's descriptor
// interfaces: the AAX binding implements them on top of the SDK, tests record what the
// descriptor builder asks of them. Every operation returns 0 on success, else an error code.

/** A procedure registered with the host (a factory or the processing callback), passed as
    an opaque function pointer; the binding casts it back to its real type. */
using TaAaxProcedure = void (*)();

/** Properties of one component: identifier and 32-bit value pairs. */
class TaAaxPropertyMap
{
public:
    virtual ~TaAaxPropertyMap() = default;

    /** Sets a property; a value the host does not accept gives an error. */
    virtual std::int32_t addProperty (std::int32_t propertyId, std::int32_t value) = 0;
};

/** One channel configuration of an effect: the fields of its processing context, its
    properties and its processing procedure. */
class TaAaxComponentDescriptor
{
public:
    virtual ~TaAaxComponentDescriptor() = default;

    virtual std::int32_t addAudioIn (int field) = 0;
    virtual std::int32_t addAudioOut (int field) = 0;
    virtual std::int32_t addAudioBufferLength (int field) = 0;
    virtual std::int32_t addSideChainIn (int field) = 0;
    /** A port through which the host sends data of 'sizeInBytes' to the processing context. */
    virtual std::int32_t addDataInPort (int field, int sizeInBytes, bool buffered) = 0;
    /** Private data of 'sizeInBytes' in the processing context. */
    virtual std::int32_t addPrivateData (int field, int sizeInBytes) = 0;
    /** Meter taps with the given meter IDs. */
    virtual std::int32_t addMeters (int field, const std::uint32_t* meterIds, int numMeters) = 0;
    /** A further output stem of the component, shown under the bus name. */
    virtual std::int32_t addAuxOutputStem (const juce::String& name, std::int32_t stemFormat) = 0;

    /** A new, empty property map owned by this descriptor. */
    virtual TaAaxPropertyMap& newPropertyMap() = 0;
    /** The processing procedure, with the properties of this configuration. */
    virtual std::int32_t addProcessProc (TaAaxProcedure procedure, TaAaxPropertyMap& properties) = 0;
};

/** One effect: names, category, meters, procedures and its component descriptors. */
class TaAaxEffectDescriptor
{
public:
    virtual ~TaAaxEffectDescriptor() = default;

    virtual std::int32_t addName (const juce::String& name) = 0;
    virtual std::int32_t addCategory (std::uint32_t category) = 0;
    virtual std::int32_t addMeter (std::uint32_t meterId, const juce::String& name) = 0;
    virtual std::int32_t addProcedure (TaAaxProcedure procedure, int procedureKind) = 0;

    /** A new component descriptor owned by this descriptor (not yet part of the effect). */
    virtual TaAaxComponentDescriptor& newComponentDescriptor() = 0;
    /** Makes a filled component descriptor part of the effect. */
    virtual std::int32_t addComponent (TaAaxComponentDescriptor& component) = 0;
};

/** The effects of one plug-in file and the file's package information. */
class TaAaxCollection
{
public:
    virtual ~TaAaxCollection() = default;

    virtual std::int32_t setManufacturerName (const juce::String& name) = 0;
    virtual std::int32_t addPackageName (const juce::String& name) = 0;
    virtual std::int32_t setPackageVersion (std::uint32_t version) = 0;

    /** A new effect descriptor owned by the collection (not yet registered). */
    virtual TaAaxEffectDescriptor& newDescriptor() = 0;
    /** Registers a filled effect descriptor under its reverse-domain effect identifier. */
    virtual std::int32_t addEffect (const juce::String& effectId, TaAaxEffectDescriptor& effect) = 0;
};
