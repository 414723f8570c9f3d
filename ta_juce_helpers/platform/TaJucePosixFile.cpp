#include "ta_juce_helpers/platform/TaJucePosixFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TaJuceFileDescriptor::~TaJuceFileDescriptor()
{
    if (m_fd >= 0)
        ::close (m_fd);
}

namespace ta
{
bool writeAll (int fd, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);

        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;

        bytes += written;
        size -= (size_t) written;
    }

    return true;
}

int makeDirectories (const juce::File& folder)
{
    struct stat st;
    const auto* path = folder.getFullPathName().toRawUTF8();

    if (::stat (path, &st) == 0)
        return S_ISDIR (st.st_mode) ? 0 : ENOTDIR;

    const auto parent = folder.getParentDirectory();

    if (parent != folder)
        if (const int err = makeDirectories (parent))
            return err;

    if (::mkdir (path, 0755) != 0 && errno != EEXIST)
        return errno;

    return 0;
}

bool isAccessError (int error) noexcept
{
    return error == EACCES || error == EPERM || error == EROFS;
}

juce::String errorText (int error)
{
    return juce::String::fromUTF8 (std::strerror (error));
}

namespace
{
/** A new file next to 'target' that no other writer uses: created exclusively, permissions
    0666 less the umask. -1 with errno set when none could be made. */
int createTemporaryFile (const juce::File& target, bool hidden, juce::String& path)
{
    static std::atomic<juce::uint32> counter { 0 };
    const auto base = target.getParentDirectory().getChildFile ((hidden ? "." : "") + target.getFileName() + ".tmp-")
                          .getFullPathName();

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        auto seed = ((juce::uint64) std::chrono::steady_clock::now().time_since_epoch().count()
                     ^ ((juce::uint64) ::getpid() << 40) ^ (juce::uint64) counter.fetch_add (1)) * 0x9e3779b97f4a7c15ull;
        seed ^= seed >> 29;
        path = base + juce::String::toHexString ((int) (seed & 0xffffff)).paddedLeft ('0', 6);

        const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (fd >= 0 || errno != EEXIST)
            return fd;
    }

    errno = EEXIST;
    return -1;
}
} // namespace

TaJuceFileReplaceResult replaceFileAtomically (const juce::File& target, const void* data, size_t size,
                                               const TaJuceFileReplaceOptions& options)
{
    TaJuceFileReplaceResult result;

    auto fail = [&result] (const char* step)
    {
        result.error = errno;
        result.failedStep = step;
        result.file.reset();
        return result;
    };

    juce::String tempPath;
    const int fd = createTemporaryFile (target, options.hiddenTemporaryFile, tempPath);

    if (fd < 0)
        return fail ("cannot create a temporary file");

    result.file = std::make_shared<TaJuceFileDescriptor> (fd);

    if (options.permissions >= 0)
        ::fchmod (fd, (mode_t) options.permissions);

    if (! writeAll (fd, data, size) || ::fsync (fd) != 0)
    {
        const int err = errno;
        ::unlink (tempPath.toRawUTF8());
        errno = err;
        return fail ("cannot write the temporary file");
    }

    if (::rename (tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const int err = errno;
        ::unlink (tempPath.toRawUTF8());
        errno = err;
        return fail ("cannot replace the file");
    }

    if (options.syncFolder)
    {
        const int folder = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (folder >= 0)
        {
            ::fsync (folder);
            ::close (folder);
        }
    }

    return result;
}
} // namespace ta
