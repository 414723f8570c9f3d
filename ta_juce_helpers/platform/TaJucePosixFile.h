#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** An open POSIX file descriptor that is closed when the object goes. */
class TaJuceFileDescriptor
{
public:
    explicit TaJuceFileDescriptor (int fd) noexcept : m_fd (fd) {}
    ~TaJuceFileDescriptor();

    int get() const noexcept { return m_fd; }

private:
    int m_fd;
    JUCE_DECLARE_NON_COPYABLE (TaJuceFileDescriptor)
};

/** How ta::replaceFileAtomically writes. */
struct TaJuceFileReplaceOptions
{
    /** The temporary file is "." + name + ".tmp-XXXXXX" instead of name + ".tmp-XXXXXX". */
    bool hiddenTemporaryFile = false;
    /** Permission bits of the new file; -1 gives 0666 less the process's umask. */
    int permissions = -1;
    /** After the rename the folder is synced too, so that the rename itself is durable. */
    bool syncFolder = false;
};

/** What ta::replaceFileAtomically did. */
struct TaJuceFileReplaceResult
{
    /** 0, or the errno of the step that failed. */
    int error = 0;
    /** The step that failed ("cannot create a temporary file", "cannot write the temporary
        file", "cannot replace the file"), null on success. */
    const char* failedStep = nullptr;
    /** On success the new file, still open (its inode identifies it). */
    std::shared_ptr<TaJuceFileDescriptor> file;

    bool ok() const noexcept { return failedStep == nullptr; }
};

/*  POSIX file writing shared by the settings store and the preset files. */
namespace ta
{
/** Writes every byte, retrying after interruptions. */
bool writeAll (int fd, const void* data, size_t size);

/** Creates a folder and its parents (mkdir -p); 0 or the errno of the failing step. */
int makeDirectories (const juce::File& folder);

/** True for the errors of missing rights (EACCES, EPERM, EROFS). */
bool isAccessError (int error) noexcept;

/** The system's text for an errno. */
juce::String errorText (int error);

/** Replaces 'target' with the bytes: they go into a temporary file in the same folder, which
    is synced and then renamed over the target, so that readers see the old file or the new
    one, never a part of one. The temporary file never stays behind after a failure. */
TaJuceFileReplaceResult replaceFileAtomically (const juce::File& target, const void* data, size_t size,
                                               const TaJuceFileReplaceOptions& options = {});
} // namespace ta
