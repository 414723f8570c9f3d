/*
 * Turns a preset into a file and back. Names are escaped into file-system names, and the category
 * picks the installed or the user folder. captureFromProcessor fills the value block and the
 * product state, and write() turns them into XML through createDocumentText and replaces the file.
 * parseFile reads bytes with size and file-type checks and hands them to parseDocument. read()
 * fills the value and present-marker blocks, and applyToProcessor pushes them to the processor.
 * The flags m_captured and m_loaded gate write() and applyToProcessor, and the two blocks are
 * created together by ensureBlocks, so both are null or both are set.
 */
#include "ta_juce_helpers/processor/TaJucePreset.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "ta_juce_helpers/core/TaJuceProductIdentity.h"
#include "ta_juce_helpers/platform/TaJucePosixFile.h"
#include "ta_juce_helpers/core/TaJuceNumberText.h"
#include "ta_juce_helpers/core/TaJuceText.h"
#include "ta_juce_helpers/core/TaJuceXmlText.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

//==============================================================================
namespace
{
// Pairs one character with the two-digit code that follows "&" in an escaped name.
struct EscapeCode
{
    juce::juce_wchar character;
    const char* code;
};

// In this order: escaping and unescaping walk the table from the top.
const EscapeCode escapeCodes[] =
{
    { '/', "2F" }, { '\\', "5C" }, { '<', "3C" }, { '>', "3E" }, { '|', "7C" }, { ':', "3A" },
    { '*', "2A" }, { '?', "3F" }, { '"', "22" }, { '(', "28" }, { ')', "29" }
};

// '&' and '%' are kept so that escape codes made from the table survive the filter in
// escapePresetName.
const char* const keptNameCharacters =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ _-.,&+%!()";
} // namespace

namespace ta
{
// Example: "Bass: Deep/2" becomes "Bass&3A Deep&2F2". A tab or a non-ASCII letter is then dropped
// entirely, because it is neither in the table nor in the kept characters.
juce::String escapePresetName (const juce::String& text)
{
    auto result = text;

    for (auto& e : escapeCodes)
        result = result.replace (juce::String::charToString (e.character), juce::String ("&") + e.code);

    // The filter runs after the replacements; otherwise it would drop the characters before they
    // could be encoded.
    return result.retainCharacters (keptNameCharacters);
}

// Example: "A&2FB" and "A%2FB" both give "A/B". A lower-case "&2f" is left as it stands, because
// replace matches case.
juce::String unescapePresetName (const juce::String& text)
{
    auto result = text;

    for (auto& e : escapeCodes)
    {
        const auto c = juce::String::charToString (e.character);
        result = result.replace (juce::String ("%") + e.code, c);
        result = result.replace (juce::String ("&") + e.code, c);
    }

    return result;
}

// The 255 limit counts UTF-8 bytes, not characters.
bool isSafePresetFolderEntry (const juce::String& escapedName)
{
    return escapedName.isNotEmpty()
        && escapedName != "." && escapedName != ".."
        && ! escapedName.containsAnyOf ("/\\")
        && escapedName.getNumBytesAsUTF8() <= 255;
}
} // namespace ta

//==============================================================================
TaJucePreset::TaJucePreset() = default;

// Delegates to setPreset, so the flags start cleared and the category is stored escaped.
TaJucePreset::TaJucePreset (TaJuceProcessorBase* processor, const juce::String& category, const juce::String& name)
{
    setPreset (processor, category, name);
}

// The members start at their defaults, so the copy assignment sees no blocks and allocates fresh
// ones when the source has them.
TaJucePreset::TaJucePreset (const TaJucePreset& other)
{
    *this = other;
}

TaJucePreset::TaJucePreset (TaJucePreset&& other) noexcept = default;
TaJucePreset& TaJucePreset::operator= (TaJucePreset&& other) noexcept = default;
TaJucePreset::~TaJucePreset() = default;

// Copies the blocks deeply, since unique_ptr cannot be shared. A source without blocks leaves this
// preset without blocks too, keeping both pointers in step.
TaJucePreset& TaJucePreset::operator= (const TaJucePreset& other)
{
    if (this == &other)
        return *this;

    m_processor = other.m_processor;
    m_name = other.m_name;
    m_category = other.m_category;
    m_saved = other.m_saved;
    m_loaded = other.m_loaded;
    m_captured = other.m_captured;
    m_applied = other.m_applied;
    m_fileVersion = other.m_fileVersion;
    setSpecificData (other.m_specificData);
    m_tags = other.m_tags;

    if (other.m_values != nullptr)
    {
        // Reuses the existing blocks when present and overwrites all of their records.
        ensureBlocks();
        ta::copyParamBlock (*m_values, *other.m_values);
        ta::copyParamBlock (*m_presentMarkers, *other.m_presentMarkers);
    }
    else
    {
        m_values.reset();
        m_presentMarkers.reset();
    }

    return *this;
}

void TaJucePreset::setSpecificData (const juce::MemoryBlock& data)
{
    // JUCE's copy of an empty block passes null to memcpy.
    if (data.isEmpty())
        m_specificData.reset();
    else
        m_specificData.replaceAll (data.getData(), data.getSize());
}

// Both blocks are created in the same call; other code relies on m_presentMarkers existing
// whenever m_values does.
void TaJucePreset::ensureBlocks()
{
    if (m_values == nullptr)
    {
        m_values = std::make_unique<TaJuceParamBlock>();
        m_presentMarkers = std::make_unique<TaJuceParamBlock>();
    }
}

void TaJucePreset::resetBlocks()
{
    m_values.reset();
    m_presentMarkers.reset();
}

// Only the category is escaped here; the name is stored raw and escaped on demand by
// getFileBaseName. Values, specific data and tags are left as they were.
void TaJucePreset::setPreset (TaJuceProcessorBase* processor, const juce::String& category, const juce::String& name)
{
    m_saved = m_loaded = m_captured = m_applied = false;
    m_category = ta::escapePresetName (category);
    m_name = name;
    m_processor = processor;
    m_fileVersion = processor != nullptr ? processor->getParamMapVersion() : -1;
}

// Without blocks this returns a block at the record defaults: value 0, previousValue -1 and
// changed true.
TaJuceParamBlock TaJucePreset::getValues() const
{
    TaJuceParamBlock block;
    if (m_values != nullptr)
        ta::copyParamBlock (block, *m_values);
    return block;
}

TaJuceParamBlock TaJucePreset::getPresentMarkers() const
{
    TaJuceParamBlock block;
    if (m_presentMarkers != nullptr)
        ta::copyParamBlock (block, *m_presentMarkers);
    return block;
}

float TaJucePreset::getValue (int index) const noexcept
{
    if (m_values == nullptr || index < 0 || index >= kTaParamsPerBlock)
        return 0.0f;
    return m_values->records[index].value;
}

// Without blocks this returns 0, not -1.
float TaJucePreset::getPresentMarker (int index) const noexcept
{
    if (m_presentMarkers == nullptr || index < 0 || index >= kTaParamsPerBlock)
        return 0.0f;
    return m_presentMarkers->records[index].value;
}

void TaJucePreset::updateFileVersion()
{
    m_fileVersion = m_processor != nullptr ? m_processor->getParamMapVersion() : -1;
}

//==============================================================================
juce::File TaJucePreset::getCategoryFolder() const
{
    // The category is compared exactly, so installed categories must be named in their escaped
    // form.
    return ta::isInstalledPresetCategory (m_category) ? ta::getInstalledPresetFolder (m_processor)
                                                  : ta::getUserPresetFolder (m_processor);
}

juce::File TaJucePreset::getFolder() const
{
    const auto base = getCategoryFolder();

    // An empty category means the root folder itself, which is why it skips the entry check.
    if (m_category.isEmpty())
        return base;

    // The category is stored escaped, so it holds no separator; "." and ".." are refused here.
    if (! ta::isSafePresetFolderEntry (m_category))
        return {};

    return base.getChildFile (m_category);
}

// Example: name "Bass: Deep" gives "Bass&3A Deep.tvp" in the category folder.
juce::File TaJucePreset::getFile() const
{
    const auto folder = getFolder();

    if (folder == juce::File())
        return {};

    const auto fileName = getFileBaseName() + ".tvp";
    if (! ta::isSafePresetFolderEntry (fileName))
        return {};

    return folder.getChildFile (fileName);
}

bool TaJucePreset::fileExists() const
{
    const auto file = getFile();
    // An invalid File has an empty path, so this check stops exists() from being asked about one.
    return file.getFullPathName().isNotEmpty() && file.exists();
}

//==============================================================================
bool TaJucePreset::captureFromProcessor()
{
    // Without a processor nothing is captured and m_captured stays as it was.
    if (m_processor == nullptr)
        return false;

    ensureBlocks();
    m_processor->captureParameterValues (*m_values);
    // Cleared first, so no earlier state remains before writeProductState fills the block.
    m_specificData.reset();
    m_processor->writeProductState (m_specificData);
    m_captured = true;
    return true;
}

juce::String TaJucePreset::createDocumentText()
{
    ensureBlocks();

    juce::XmlElement root ("TARVOAudioPreset");
    root.setAttribute ("RegistryPath", getProductId());
    root.setAttribute ("Version", getProductVersion());
    // The processor's current map version wins over the stored one, because the values were laid
    // out by that processor.
    root.setAttribute ("FileVersion", juce::String (m_processor != nullptr ? m_processor->getParamMapVersion() : m_fileVersion));

    auto* parameters = root.createNewChildElement ("Parameters");
    // Capped at 3000, the size of a block; without a processor the Parameters element stays empty.
    const int numParams = m_processor != nullptr ? juce::jmin (m_processor->getNumHostParametersRegistered(), (int) kTaParamsPerBlock) : 0;

    for (int i = 0; i < numParams; ++i)
    {
        const float v = m_values->records[i].value;
        parameters->setAttribute (m_processor->getParamIdString (i), ta::formatXmlNumber ((double) v));
        // The marker takes the value itself rather than -1, so a written value reads back as
        // present.
        m_presentMarkers->records[i].value = v;
    }

    auto* specific = root.createNewChildElement ("SpecificData");
    // The stored state is parsed again as XML. When it fails to parse, SpecificData is written
    // empty and nothing is logged.
    if (m_specificData.getSize() > 0)
    {
        juce::String problem;
        const auto text = ta::textFromUntrustedBytes (m_specificData.getData(), m_specificData.getSize());
        if (auto state = ta::parseUntrustedXml (text, problem))
            specific->addChildElement (state.release());
    }

    root.createNewChildElement ("Tags")->addTextElement (m_tags.joinIntoString (" "));

    return root.toString (juce::XmlElement::TextFormat());
}

// Callers must call captureFromProcessor first; until then this returns the old saved flag and
// touches no file.
bool TaJucePreset::write()
{
    if (! m_captured || m_processor == nullptr)
        return m_saved;

    const auto text = createDocumentText();
    const auto target = getFile();
    bool result = false;

    // Both an invalid name and a path outside the preset roots are logged and not written.
    if (target == juce::File() || ! ta::isInsidePresetFolders (target))
    {
        juce::Logger::writeToLog ("ERROR: preset \"" + ta::escapeControlCharacters (getDisplayName()) + "\" of category \"" + ta::escapeControlCharacters (m_category)
                                  + "\" was not saved: its name does not give a file inside the preset folders");
    }
    else
    {
        // A hidden temporary file in the same folder replaces the file; the rename itself is
        // made durable too.
        TaJuceFileReplaceOptions options;
        options.hiddenTemporaryFile = true;
        options.syncFolder = true;
        // ok() carries success; the byte count comes from the UTF-8 form, not the character count.
        result = ta::replaceFileAtomically (target, text.toRawUTF8(), text.getNumBytesAsUTF8(), options).ok();

        if (! result)
            juce::Logger::writeToLog ("ERROR: preset file \"" + ta::escapeControlCharacters (target.getFullPathName()) + "\" could not be written");
    }

    m_saved = result;
    // The program is renamed even when writing failed.
    m_processor->changeProgramName (m_processor->getCurrentProgram(), getDisplayName());
    return m_saved;
}

//==============================================================================
bool TaJucePreset::read (const juce::XmlElement* xml)
{
    // Cleared first, so any early return leaves the preset marked as not loaded.
    m_loaded = false;

    if (m_processor == nullptr || xml == nullptr)
        return false;

    if (! xml->getTagName().equalsIgnoreCase ("TARVOAudioPreset"))
        return false;

    TaXmlValueProblems problems;

    if (auto* parameters = ta::findChildElement (*xml, "Parameters", true))
    {
        ensureBlocks();
        const int numParams = juce::jmin (m_processor->getNumHostParametersRegistered(), (int) kTaParamsPerBlock);

        for (int i = 0; i < numParams; ++i)
        {
            // The declared default is used whenever the attribute is missing or readParameterValue
            // reports it absent. Example: a non-finite text gives value = d and marker -1.
            const float d = m_processor->getDeclaredDefaultValue (i);
            juce::String text;
            bool present = ta::getAttribute (*parameters, m_processor->getParamIdString (i), text);
            float v = d;

            if (present)
            {
                bool absent = false;
                v = ta::readParameterValue (text, d, problems, absent);
                present = ! absent;
            }

            m_values->records[i].value = v;
            m_values->records[i].defaultValue = d;
            m_presentMarkers->records[i].value = present ? v : -1.0f;
        }
    }

    juce::String fileVersionText;
    // A missing FileVersion gives 0, distinct from the -1 that setPreset uses when there is no
    // processor.
    m_fileVersion = ta::getAttribute (*xml, "FileVersion", fileVersionText) ? ta::parseDecimalInt (fileVersionText) : 0;

    if (auto* specific = ta::findChildElement (*xml, "SpecificData", true))
    {
        // Only the first element child is kept. Without SpecificData, or without an element child,
        // m_specificData keeps its earlier contents.
        for (auto* child : specific->getChildIterator())
        {
            if (child->isTextElement())
                continue;

            const auto text = child->toString (juce::XmlElement::TextFormat().withoutHeader());
            m_specificData.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
            break;
        }
    }

    if (auto* tags = ta::findChildElement (*xml, "Tags", true))
    {
        // Tags are cleared only when the element exists. Splitting is on whitespace, and double
        // quotes keep a quoted phrase together.
        m_tags.clear();
        m_tags.addTokens (tags->getAllSubText(), " \t\r\n", "\"");
        m_tags.removeEmptyStrings();
    }

    // Problems are counted for the whole document and logged once.
    if (problems.notFinite + problems.outOfRange + problems.notNumbers > 0)
        juce::Logger::writeToLog ("WARNING: preset \"" + ta::escapeControlCharacters (getDisplayName()) + "\": "
                                  + juce::String (problems.notFinite) + " value(s) not finite (taken as absent), "
                                  + juce::String (problems.outOfRange) + " outside 0..1 (limited), "
                                  + juce::String (problems.notNumbers) + " not a number (read as 0)");

    m_loaded = true;
    return true;
}

bool TaJucePreset::applyToProcessor()
{
    // Cleared first, so a refused apply never leaves the flag set from an earlier call.
    m_applied = false;

    if (! m_loaded || m_processor == nullptr)
        return false;

    ensureBlocks();
    m_processor->applyParamValues (*m_values, true, false);
    // The current program's records are the live values, so they hold what was applied.
    if (! m_processor->isLoadingStartupPreset())
        m_processor->readProductState (m_specificData.getData(), (int) juce::jmin (m_specificData.getSize(), (size_t) INT_MAX));
    // Runs after both the values and the state are in place, so the host sees the final values.
    m_processor->sendAllParameterValuesToHost();
    m_processor->changeProgramName (m_processor->getCurrentProgram(), getDisplayName());

    m_applied = true;
    return true;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> TaJucePreset::parseDocument (const void* data, size_t size, juce::String& problem)
{
    // Checked before any conversion, so oversized input is never decoded.
    if (size > maxFileBytes)
    {
        problem = "it is " + juce::String ((juce::int64) size) + " bytes long, more than the "
                + juce::String ((juce::int64) maxFileBytes) + " accepted";
        return nullptr;
    }

    bool utf8 = true;
    // The flag is cleared when the bytes are not valid UTF-8 and were decoded as Latin-1 instead.
    const auto text = ta::textFromUntrustedBytes (data, size, &utf8);
    auto xml = ta::parseUntrustedXml (text, problem);

    if (xml != nullptr && ! utf8)
        juce::Logger::writeToLog ("WARNING: a preset file is not UTF-8 text; it was read as Latin-1");

    return xml;
}

std::unique_ptr<juce::XmlElement> TaJucePreset::parseFile (const juce::File& file, juce::String& problem)
{
    if (file.getFullPathName().isEmpty())
    {
        problem = "it has no valid file name";
        return nullptr;
    }

    // Opened without blocking and checked to be a regular file: a named pipe or a device
    // with a preset's name must not stall the host.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

    if (fd < 0)
    {
        // Only ENOENT is told apart; every other open error gives the generic message.
        problem = errno == ENOENT ? "it does not exist" : "it cannot be opened";
        return nullptr;
    }

    struct stat info {};
    juce::MemoryBlock data;
    bool ok = (::fstat (fd, &info) == 0);

    // The type check uses fstat on the descriptor already opened, not on the path.
    if (! ok || ! S_ISREG (info.st_mode))
    {
        problem = "it is not a regular file";
        ok = false;
    }
    else if ((juce::uint64) info.st_size > maxFileBytes)
    {
        problem = "it is " + juce::String ((juce::int64) info.st_size) + " bytes long, more than the "
                + juce::String ((juce::int64) maxFileBytes) + " accepted";
        ok = false;
    }
    else
    {
        // Read at most one byte more than allowed, in case the file grows meanwhile.
        data.setSize ((size_t) info.st_size + 1);
        // Example: a file of exactly maxFileBytes that grows by one byte reads maxFileBytes + 1
        // bytes, which parseDocument then refuses.
        size_t total = 0;

        while (total < data.getSize())
        {
            const auto got = ::read (fd, static_cast<char*> (data.getData()) + total, data.getSize() - total);
            // Reads interrupted by a signal are retried; any other error, or end of file, stops
            // the loop with what has been read so far.
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            total += (size_t) got;
        }

        // The buffer shrinks to the bytes actually read, dropping the spare byte when the file did
        // not grow.
        data.setSize (total);
    }

    ::close (fd);

    if (! ok)
        return nullptr;

    return parseDocument (data.getData(), data.getSize(), problem);
}

// The problem text is dropped; callers see only null.
std::unique_ptr<juce::XmlElement> TaJucePreset::loadXml() const
{
    juce::String problem;
    return parseFile (getFile(), problem);
}
