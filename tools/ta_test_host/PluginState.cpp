/*
 * Gets and replaces the plug-in's own chunk inside the state JUCE's hosting saves for an instance,
 * and reads and builds such chunks. A chunk is the four magic bytes, a 32-bit little-endian
 * length, a settings text, a zero byte and then a product text. For VST2 the chunk is found by
 * searching the host's bank for the magic bytes. For VST3 it is the base64 text of the IComponent
 * element in JUCE's VST3PluginState XML. The remaining functions read a preset value from the
 * settings XML and build or inspect chunks.
 */
#include "PluginState.h"

#include <cstdlib>
#include <cstring>

namespace tahost
{

static const char blockMagic[] = { 'V', 'C', '2', '!' };

// Returns the offset of the first occurrence, or -1 when there is none or the data is shorter than
// the magic.
static int findMagic (const juce::MemoryBlock& data)
{
    auto* bytes = static_cast<const char*> (data.getData());

    for (size_t i = 0; i + sizeof (blockMagic) <= data.getSize(); ++i)
        if (std::memcmp (bytes + i, blockMagic, sizeof (blockMagic)) == 0)
            return (int) i;

    return -1;
}

bool getPluginChunk (juce::AudioPluginInstance& instance, PluginFormatKind kind,
                     juce::MemoryBlock& chunk, juce::String& error)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);

    if (hostState.isEmpty())
    {
        error = "the host saved an empty state";
        return false;
    }

    if (kind == PluginFormatKind::vst2)
    {
        // JUCE's VST2 hosting saves an fxb bank; the plug-in's chunk sits inside it.
        auto offset = findMagic (hostState);

        if (offset < 0)
        {
            error = "no plug-in chunk in the VST2 bank (" + juce::String ((int) hostState.getSize()) + " bytes)";
            return false;
        }

        // The chunk runs from the magic to the end of the bank, so any bytes after the plug-in's
        // data come with it.
        chunk = juce::MemoryBlock (static_cast<const char*> (hostState.getData()) + offset,
                                   hostState.getSize() - (size_t) offset);
        return true;
    }

    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (hostXml == nullptr || ! hostXml->hasTagName ("VST3PluginState"))
    {
        error = "the VST3 host state is not JUCE's VST3PluginState";
        return false;
    }

    auto* component = hostXml->getChildByName ("IComponent");

    // Leading and trailing whitespace around the base64 text is trimmed. Text that does not decode
    // is reported as an error.
    if (component == nullptr || ! chunk.fromBase64Encoding (component->getAllSubText().trim()))
    {
        error = "the VST3 host state has no readable component state";
        return false;
    }

    return true;
}

bool setPluginChunk (juce::AudioPluginInstance& instance, PluginFormatKind kind,
                     const juce::MemoryBlock& chunk, juce::String& error)
{
    juce::MemoryBlock hostState;
    // The current state serves as the template. For VST2 its first 156 bytes are reused as the
    // bank header; for VST3 the XML keeps everything except the IComponent text.
    instance.getStateInformation (hostState);

    if (kind == PluginFormatKind::vst2)
    {
        // An fxb bank of a chunk plug-in: 'CcnK', size, 'FBCh', version, id, version,
        // program count, 128 reserved bytes, the chunk size (big-endian) and the chunk.
        constexpr size_t chunkSizeOffset = 156;

        // Only the size and the 'FBCh' tag at offset 8 are checked.
        if (hostState.getSize() < chunkSizeOffset + 4
            || std::memcmp (static_cast<const char*> (hostState.getData()) + 8, "FBCh", 4) != 0)
        {
            error = "the VST2 host state is not a chunk bank";
            return false;
        }

        juce::MemoryBlock bank (hostState.getData(), chunkSizeOffset);
        // Written big-endian: a 300-byte chunk gives the bytes 0x00 0x00 0x01 0x2C.
        const auto size = (juce::uint32) chunk.getSize();
        const juce::uint8 sizeBytes[4] = { (juce::uint8) (size >> 24), (juce::uint8) (size >> 16),
                                           (juce::uint8) (size >> 8), (juce::uint8) size };
        bank.append (sizeBytes, 4);
        bank.append (chunk.getData(), chunk.getSize());
        instance.setStateInformation (bank.getData(), (int) bank.getSize());
        return true;
    }

    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = hostXml != nullptr ? hostXml->getChildByName ("IComponent") : nullptr;

    if (component == nullptr)
    {
        error = "the VST3 host state has no component state to replace";
        return false;
    }

    // The component's text is replaced, and the other parts of the XML stay as saved.
    component->deleteAllTextElements();
    component->addTextElement (chunk.toBase64Encoding());

    juce::MemoryBlock newState;
    juce::AudioProcessor::copyXmlToBinary (*hostXml, newState);
    instance.setStateInformation (newState.getData(), (int) newState.getSize());
    return true;
}

std::unique_ptr<juce::XmlElement> parseFrameworkSettings (const juce::MemoryBlock& chunk, juce::String& error)
{
    // At least 9 bytes are needed: 4 for the magic, 4 for the length and the zero byte. The
    // settings themselves are read from the start of the chunk by getXmlFromBinary.
    if (chunk.getSize() < 9 || std::memcmp (chunk.getData(), blockMagic, sizeof (blockMagic)) != 0)
    {
        error = "the plug-in's chunk does not start with a settings block ("
              + juce::String ((int) chunk.getSize()) + " bytes)";
        return nullptr;
    }

    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());

    if (xml == nullptr || ! xml->hasTagName ("MYPLUGINSETTINGS"))
    {
        error = "the plug-in's settings block is not MYPLUGINSETTINGS";
        return nullptr;
    }

    return xml;
}

bool readCurrentProgramValue (const juce::XmlElement& settings, const juce::String& paramId,
                              double& value, juce::String& error)
{
    // A missing CURRENTPRESET means program 0, and so does a non-numeric one, through getIntValue.
    // CURRENTPRESET="2" selects the child PRESET2.
    const auto program = settings.getStringAttribute ("CURRENTPRESET", "0").getIntValue();
    auto* preset = settings.getChildByName ("PRESET" + juce::String (program));

    if (preset == nullptr)
    {
        error = "the chunk has no PRESET" + juce::String (program);
        return false;
    }

    if (! preset->hasAttribute (paramId))
    {
        error = "PRESET" + juce::String (program) + " has no " + paramId;
        return false;
    }

    // Parsed strictly: a text like "nan" must not read as 0.
    const auto text = preset->getStringAttribute (paramId).trim().toStdString();
    const char* begin = text.c_str();
    char* end = nullptr;
    value = std::strtod (begin, &end);

    // Trailing characters fail, such as "0.5dB", and so does empty text; the surrounding spaces of
    // " 0.5 " were trimmed, so it passes.
    if (text.empty() || end != begin + text.size())
    {
        error = "PRESET" + juce::String (program) + " " + paramId + " is not a number: '" + juce::String (text) + "'";
        return false;
    }

    return true;
}

juce::String chunkSettingsText (const juce::MemoryBlock& chunk)
{
    if (chunk.getSize() < 9)
        return {};

    auto* b = static_cast<const juce::uint8*> (chunk.getData());
    // Little-endian: the bytes 03 00 00 00 at offsets 4 to 7 give a length of 3.
    const auto length = (size_t) b[4] | ((size_t) b[5] << 8) | ((size_t) b[6] << 16) | ((size_t) b[7] << 24);

    // The +9 also requires the zero byte after the text. Settings "abc" need a chunk of at least
    // 12 bytes.
    if (length + 9 > chunk.getSize())
        return {};

    return juce::String::fromUTF8 (reinterpret_cast<const char*> (b + 8), (int) length);
}

juce::String chunkProductText (const juce::MemoryBlock& chunk)
{
    // The product starts after the settings bytes and the 9 fixed bytes: for "abc", at offset 12.
    // An unreadable settings length gives an empty text and a start of 9.
    const size_t start = chunkSettingsText (chunk).getNumBytesAsUTF8() + 9;

    // A start equal to the size gives an empty product text.
    if (start > chunk.getSize())
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + start, (int) (chunk.getSize() - start));
}

juce::MemoryBlock makePluginChunk (const juce::String& settings, const juce::String& product, juce::int64 lengthField)
{
    juce::MemoryBlock chunk;
    juce::MemoryOutputStream out (chunk, false);
    out.write ("VC2!", 4);
    // A non-negative lengthField is written as given instead of the real length, so the header can
    // disagree with the text that follows.
    out.writeInt (lengthField >= 0 ? (int) (juce::uint32) lengthField : (int) settings.getNumBytesAsUTF8());
    out.write (settings.toRawUTF8(), settings.getNumBytesAsUTF8());
    out.writeByte (0);
    out.write (product.toRawUTF8(), product.getNumBytesAsUTF8());
    out.flush();
    return chunk;
}

juce::String productAttribute (const juce::MemoryBlock& chunk, const juce::String& name)
{
    auto xml = juce::parseXML (chunkProductText (chunk));
    // Separates a product text that does not parse from a parsed one that lacks the attribute.
    return xml != nullptr ? xml->getStringAttribute (name, "<absent>") : juce::String ("<no product block>");
}

} // namespace tahost
