/*
 * Manages the user's preset categories and preset files on disk (creating, deleting, copying,
 * renaming and moving them) without following a symbolic link below the preset root. Each public
 * operation checks typed names with checkPresetItemName and resolves its source through
 * findCategoryFolder, userCategoryFolder or existingUserPreset, which refuse installed categories,
 * links and missing entries. It then acts through descriptors opened by openFolderBelow, using the
 * *at system calls relative to them. Targets are not overwritten: they come from freeName or
 * firstFreeNumberedName and are created with O_EXCL, mkdirat or RENAME_NOREPLACE. Refusals are
 * logged through refuse, which returns false.
 */
#include "ta_juce_helpers/processor/TaJucePresetTree.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include "ta_juce_helpers/platform/TaJucePosixFile.h"
#include "ta_juce_helpers/processor/TaJucePreset.h"
#include "ta_juce_helpers/processor/TaJucePresetNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Appended to the escaped preset name to form its file name.
constexpr const char* presetExtension = ".tvp";

/** A descriptor closed when it goes. */
struct Fd
{
    explicit Fd (int descriptor = -1) noexcept : fd (descriptor) {}
    ~Fd()                                          { if (fd >= 0) ::close (fd); }
    Fd (Fd&& other) noexcept : fd (other.fd)       { other.fd = -1; }
    Fd& operator= (Fd&&) = delete;
    Fd (const Fd&) = delete;
    bool valid() const noexcept                    { return fd >= 0; }
    int fd;
};

enum class Kind { missing, file, folder, link, other };

Kind kindOf (const juce::File& f)
{
    // lstat reports a link as a link instead of following it; a missing path or a missing folder
    // on the way counts as missing, and any other failure counts as other.
    struct stat st {};
    if (::lstat (f.getFullPathName().toRawUTF8(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Kind::missing : Kind::other;
    if (S_ISLNK (st.st_mode))  return Kind::link;
    if (S_ISDIR (st.st_mode))  return Kind::folder;
    if (S_ISREG (st.st_mode))  return Kind::file;
    return Kind::other;
}

/** The names of a folder's entries ("." and ".." left out); the descriptor stays open. */
bool listEntries (int folderFd, std::vector<std::string>& names)
{
    // A duplicate is handed to fdopendir because closedir closes the descriptor it was given,
    // while the caller's descriptor must stay open; the duplicate shares its read position with
    // the original, so the stream is rewound to list from the start.
    const int copy = ::dup (folderFd);
    if (copy < 0)
        return false;

    DIR* dir = ::fdopendir (copy);
    if (dir == nullptr)
    {
        ::close (copy);
        return false;
    }

    ::rewinddir (dir);
    while (auto* entry = ::readdir (dir))
    {
        const std::string name (entry->d_name);
        if (name != "." && name != "..")
            names.push_back (name);
    }
    ::closedir (dir);
    return true;
}

/** Copies one regular file (not followed when it is a link) to a name that must not exist. */
bool copyFileAt (int srcDir, const std::string& srcName, int dstDir, const std::string& dstName)
{
    // O_NOFOLLOW refuses a link as the source, and O_NONBLOCK keeps a FIFO from blocking the open
    // before fstat rejects it as not regular.
    Fd in (::openat (srcDir, srcName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (! in.valid() || ::fstat (in.fd, &st) != 0 || ! S_ISREG (st.st_mode))
        return false;

    // O_EXCL fails when the target exists, so nothing is overwritten; the source's permission bits
    // are kept.
    Fd out (::openat (dstDir, dstName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777));
    if (! out.valid())
        return false;

    std::vector<char> buffer (64 * 1024);
    bool ok = true;
    for (;;)
    {
        const auto got = ::read (in.fd, buffer.data(), buffer.size());
        // An interrupted read is retried; 0 means end of file and ends the loop with success.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        if (! ta::writeAll (out.fd, buffer.data(), (size_t) got))
        {
            ok = false;
            break;
        }
    }

    // A partial copy is removed so no truncated file is left under the new name.
    if (! ok)
        ::unlinkat (dstDir, dstName.c_str(), 0);
    return ok;
}

/** Copies a folder to a new name beside or elsewhere; true only when every entry was copied
    (links and special files are not, which makes the copy incomplete). */
bool copyTreeAt (int srcParent, const std::string& srcName, int dstParent, const std::string& dstName, int depth)
{
    // The depth limit bounds recursion on deeply nested folders.
    if (depth > TaJucePresetTree::maxDepth)
        return false;

    Fd src (::openat (srcParent, srcName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // mkdirat fails when the target exists, so a copy never merges into an existing folder.
    if (! src.valid() || ::mkdirat (dstParent, dstName.c_str(), 0777) != 0)
        return false;

    Fd dst (::openat (dstParent, dstName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<std::string> names;
    if (! dst.valid() || ! listEntries (src.fd, names))
        return false;

    bool complete = true;
    // Each entry is classified without following links, and the recursive call comes before &&
    // complete, so every entry is still tried after an earlier failure; a link or special file
    // marks the copy incomplete.
    for (auto& name : names)
    {
        struct stat st {};
        if (::fstatat (src.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            complete = false;
        else if (S_ISDIR (st.st_mode))
            complete = copyTreeAt (src.fd, name, dst.fd, name, depth + 1) && complete;
        else if (S_ISREG (st.st_mode))
            complete = copyFileAt (src.fd, name, dst.fd, name) && complete;
        else
            complete = false;
    }
    return complete;
}

/** Removes an entry; a folder with everything in it, walked without following links (a link
    is removed itself). */
bool removeTreeAt (int parent, const std::string& name, int depth)
{
    struct stat st {};
    // An entry that is already gone counts as removed.
    if (::fstatat (parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;

    // Files, links and special files are unlinked themselves, so a link to a folder is never
    // walked.
    if (! S_ISDIR (st.st_mode))
        return ::unlinkat (parent, name.c_str(), 0) == 0;

    if (depth > TaJucePresetTree::maxDepth)
        return false;

    Fd folder (::openat (parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<std::string> names;
    if (! folder.valid() || ! listEntries (folder.fd, names))
        return false;

    bool ok = true;
    for (auto& entry : names)
        ok = removeTreeAt (folder.fd, entry, depth + 1) && ok;

    // The folder is removed last, even after a failure; rmdir then fails on whatever is left, and
    // the result is false.
    return ::unlinkat (parent, name.c_str(), AT_REMOVEDIR) == 0 && ok;
}

/** Moves a file within one file system without replacing anything. */
bool renameNoReplace (int srcDir, const std::string& srcName, int dstDir, const std::string& dstName)
{
    // RENAME_NOREPLACE makes the rename fail when the target exists.
    if (::renameat2 (srcDir, srcName.c_str(), dstDir, dstName.c_str(), RENAME_NOREPLACE) == 0)
        return true;

    // EINVAL (the file system lacks the flag), ENOSYS (the kernel lacks renameat2) and EXDEV
    // (another file system) fall back to copying; any other error, such as an existing target, is
    // a failure.
    if (errno != EINVAL && errno != ENOSYS && errno != EXDEV)
        return false;

    // File systems without the flag: a copy under the new name, then the original goes.
    return copyFileAt (srcDir, srcName, dstDir, dstName) && ::unlinkat (srcDir, srcName.c_str(), 0) == 0;
}

// The last path component, used as the entry name relative to an opened parent.
std::string nameOf (const juce::File& f)
{
    return f.getFileName().toStdString();
}
} // namespace

//==============================================================================
TaJucePresetTree::TaJucePresetTree (TaJuceProcessorBase* processor)
    : m_root (ta::getUserPresetFolder (processor))
{
}

TaJucePresetTree::TaJucePresetTree (const juce::File& root)
    : m_root (root)
{
}

// Logs the refusal and always returns false, so callers can write return refuse (...).
bool TaJucePresetTree::refuse (const juce::String& what, const juce::String& why) const
{
    juce::Logger::writeToLog ("WARNING: " + ta::escapeControlCharacters (what) + " refused: " + ta::escapeControlCharacters (why));
    return false;
}

namespace
{
/** Opens a folder below (or at) the root one step at a time, refusing links below the root. */
Fd openFolderBelow (const juce::File& root, const juce::File& folder)
{
    // The root itself is opened following links; only the steps below it use O_NOFOLLOW.
    Fd current (::open (root.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (! current.valid() || folder == root)
        return current;

    if (! folder.isAChildOf (root))
        return Fd();

    // Any empty, "." or ".." step, or any step that is not a real folder, gives an invalid Fd.
    for (auto& step : juce::StringArray::fromTokens (folder.getRelativePathFrom (root), "/", ""))
    {
        if (step.isEmpty() || step == "." || step == "..")
            return Fd();
        Fd next (::openat (current.fd, step.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (! next.valid())
            return Fd();
        // The new descriptor moves into current, and next closes the previous one as it goes.
        std::swap (current.fd, next.fd);
    }
    return current;
}
} // namespace

// Walks the path one step at a time with lstat: a link anywhere below the root gives false, a file
// or special entry passes only as the last step, and a missing step ends the walk with true.
bool TaJucePresetTree::isInside (const juce::File& path) const
{
    if (path == m_root)
        return true;
    if (! path.isAChildOf (m_root))
        return false;

    const auto steps = juce::StringArray::fromTokens (path.getRelativePathFrom (m_root), "/", "");
    auto step = m_root;
    for (int i = 0; i < steps.size(); ++i)
    {
        if (steps[i].isEmpty() || steps[i] == "." || steps[i] == "..")
            return false;

        step = step.getChildFile (steps[i]);
        switch (kindOf (step))
        {
            case Kind::missing: return true;      // nothing below a missing step exists
            case Kind::link:    return false;
            case Kind::folder:  break;
            case Kind::file:
            case Kind::other:   if (i + 1 < steps.size()) return false; break;
        }
    }
    return true;
}

juce::File TaJucePresetTree::findCategoryFolder (const juce::String& category) const
{
    const auto escaped = ta::escapePresetName (category);
    // An empty name means the root, which is returned whenever anything exists there.
    if (escaped.isEmpty())
        return kindOf (m_root) == Kind::missing ? juce::File() : m_root;

    if (! ta::isSafePresetFolderEntry (escaped))
        return {};

    const auto folder = m_root.getChildFile (escaped);
    // Only a real folder counts; a link named like the category gives an invalid File.
    return kindOf (folder) == Kind::folder ? folder : juce::File();
}

juce::File TaJucePresetTree::findPresetFile (const juce::String& category, const juce::String& name) const
{
    const auto folder = findCategoryFolder (category);
    const auto fileName = ta::escapePresetName (name) + presetExtension;
    if (folder == juce::File() || ta::escapePresetName (name).isEmpty() || ! ta::isSafePresetFolderEntry (fileName))
        return {};

    const auto file = folder.getChildFile (fileName);
    // Only a regular file counts, never a link or a folder.
    return kindOf (file) == Kind::file ? file : juce::File();
}

juce::File TaJucePresetTree::userCategoryFolder (const juce::String& category, const juce::String& what, bool mayBeRoot) const
{
    // Refusals come in a fixed order: the root when not allowed, an unsafe name, an installed
    // category, then a missing folder or a link.
    const auto escaped = ta::escapePresetName (category);

    if (escaped.isEmpty() && ! mayBeRoot)
        return refuse (what, "the preset folder itself"), juce::File();
    if (escaped.isNotEmpty() && ! ta::isSafePresetFolderEntry (escaped))
        return refuse (what, "the category name does not stay inside the preset folder"), juce::File();
    if (ta::isInstalledPresetCategory (escaped))
        return refuse (what, "\"" + category + "\" is an installed category"), juce::File();

    const auto folder = findCategoryFolder (category);
    if (folder == juce::File())
    {
        // A second lstat tells a link apart from a missing folder for the log line.
        const auto link = kindOf (m_root.getChildFile (escaped)) == Kind::link;
        return refuse (what, link ? "the category is a symbolic link" : "the category does not exist"), juce::File();
    }
    return folder;
}

juce::File TaJucePresetTree::existingUserPreset (const juce::String& category, const juce::String& name, const juce::String& what) const
{
    const auto folder = userCategoryFolder (category, what, true);
    if (folder == juce::File())
        return {};

    const auto fileName = ta::escapePresetName (name) + presetExtension;
    if (ta::escapePresetName (name).isEmpty() || ! ta::isSafePresetFolderEntry (fileName))
        return refuse (what, "the preset name does not stay inside its folder"), juce::File();

    const auto file = folder.getChildFile (fileName);
    // Only a regular file is returned; each other kind is refused with its own reason.
    switch (kindOf (file))
    {
        case Kind::file:    return file;
        case Kind::link:    return refuse (what, "the preset file is a symbolic link"), juce::File();
        case Kind::missing: return refuse (what, "the preset file does not exist"), juce::File();
        case Kind::folder:
        case Kind::other:   break;
    }
    return refuse (what, "the preset is not a regular file"), juce::File();
}

juce::File TaJucePresetTree::firstFreeNumberedName (const juce::File& folder, const juce::String& base, const juce::String& extension)
{
    // Tries "base 1" to "base 99": with "Pad 1.tvp" taken, "Pad 2.tvp" is returned; any existing
    // entry, a link included, counts as taken.
    for (int n = 1; n <= 99; ++n)
    {
        const auto fileName = base + " " + juce::String (n) + extension;
        // Once a numbered name is not a safe entry, the search stops with an invalid File.
        if (! ta::isSafePresetFolderEntry (fileName))
            return {};
        const auto candidate = folder.getChildFile (fileName);
        if (kindOf (candidate) == Kind::missing)
            return candidate;
    }
    return {};
}

juce::File TaJucePresetTree::freeName (const juce::File& folder, const juce::String& base, const juce::String& extension)
{
    const auto plain = folder.getChildFile (base + extension);
    // The plain name is used when nothing is there; otherwise the first free numbered form is
    // used.
    return kindOf (plain) == Kind::missing ? plain : firstFreeNumberedName (folder, base, extension);
}

bool TaJucePresetTree::moveFile (const juce::File& source, const juce::File& target, const juce::String& what) const
{
    // Both parents are opened step by step, so a link on either path is refused.
    const Fd from (openFolderBelow (m_root, source.getParentDirectory()));
    const Fd to (openFolderBelow (m_root, target.getParentDirectory()));
    if (! from.valid() || ! to.valid())
        return refuse (what, "a folder on the way is missing or a symbolic link");

    if (! renameNoReplace (from.fd, nameOf (source), to.fd, nameOf (target)))
        return refuse (what, "the file could not be moved (" + ta::errorText (errno) + ")");
    return true;
}

//==============================================================================
bool TaJucePresetTree::createCategory (const juce::String& typedName)
{
    const juce::String what ("creating the preset category \"" + typedName + "\"");
    // The typed name is checked before it is escaped.
    if (const auto problem = ta::checkPresetItemName (typedName); problem != ta::PresetNameProblem::none)
        return refuse (what, "the name " + ta::describePresetNameProblem (problem));

    const auto escaped = ta::escapePresetName (typedName);
    if (ta::isInstalledPresetCategory (escaped))
        return refuse (what, "\"" + typedName + "\" is an installed category");

    const auto folder = m_root.getChildFile (escaped);
    // isInside refuses a link anywhere on the way, including a link with the category's name.
    if (! isInside (folder))
        return refuse (what, "the preset folder holds a symbolic link there");
    // An existing category folder counts as success, before the root is touched.
    if (kindOf (folder) == Kind::folder)
        return true;

    // A missing root is first created along with its parents.
    if (kindOf (m_root) == Kind::missing)
        if (const int error = ta::makeDirectories (m_root); error != 0)
            return refuse (what, "the preset folder could not be created (" + ta::errorText (error) + ")");

    const Fd root (openFolderBelow (m_root, m_root));
    // mkdirat works relative to the opened root, so the new folder is made in the folder just
    // opened.
    if (! root.valid() || ::mkdirat (root.fd, escaped.toRawUTF8(), 0777) != 0)
        return refuse (what, "the folder could not be created (" + ta::errorText (errno) + ")");
    return true;
}

bool TaJucePresetTree::deleteCategory (const juce::String& category)
{
    const juce::String what ("deleting the preset category \"" + category + "\"");
    // mayBeRoot is false, so the preset folder itself is never deleted.
    const auto folder = userCategoryFolder (category, what, false);
    if (folder == juce::File())
        return false;

    const Fd root (openFolderBelow (m_root, m_root));
    // removeTreeAt does not follow links, so only entries inside the category folder are removed.
    if (! root.valid() || ! removeTreeAt (root.fd, nameOf (folder), 0))
        return refuse (what, "not everything in it could be deleted");
    return true;
}

bool TaJucePresetTree::renameCategory (const juce::String& category, const juce::String& typedName)
{
    const juce::String what ("renaming the preset category \"" + category + "\" to \"" + typedName + "\"");
    if (const auto problem = ta::checkPresetItemName (typedName); problem != ta::PresetNameProblem::none)
        return refuse (what, "the new name " + ta::describePresetNameProblem (problem));

    const auto escaped = ta::escapePresetName (typedName);
    if (ta::isInstalledPresetCategory (escaped))
        return refuse (what, "\"" + typedName + "\" is an installed category");

    const auto source = userCategoryFolder (category, what, false);
    if (source == juce::File())
        return false;

    // A taken name gives a numbered form: renaming to "Drums" while "Drums" exists yields "Drums
    // 1".
    const auto target = freeName (m_root, escaped, {});
    if (target == juce::File())
        return refuse (what, "the name and all its numbered forms are taken");
    if (target == source || target.isAChildOf (source) || ! isInside (target))
        return refuse (what, "a folder is never copied into itself");

    const Fd root (openFolderBelow (m_root, m_root));
    if (! root.valid())
        return refuse (what, "the preset folder cannot be opened");

    // The category is copied first and the original removed only afterwards, so a failed copy
    // leaves the original in place and the partial copy is deleted.
    if (! copyTreeAt (root.fd, nameOf (source), root.fd, nameOf (target), 0))
    {
        removeTreeAt (root.fd, nameOf (target), 0);
        return refuse (what, "the category could not be copied whole (it holds a link or a special file, or a copy failed); it stays as it was");
    }

    // In this case both the copy and part of the original may remain.
    if (! removeTreeAt (root.fd, nameOf (source), 0))
        return refuse (what, "the copy was made but the original could not be deleted completely");
    return true;
}

//==============================================================================
bool TaJucePresetTree::deletePreset (const juce::String& category, const juce::String& name)
{
    const juce::String what ("deleting the preset \"" + name + "\" of \"" + category + "\"");
    // existingUserPreset refuses installed categories, links and missing files.
    const auto file = existingUserPreset (category, name, what);
    if (file == juce::File())
        return false;

    const Fd folder (openFolderBelow (m_root, file.getParentDirectory()));
    // The entry is removed relative to its parent, which was opened without following links.
    if (! folder.valid() || ::unlinkat (folder.fd, nameOf (file).c_str(), 0) != 0)
        return refuse (what, "the file could not be deleted (" + ta::errorText (errno) + ")");
    return true;
}

bool TaJucePresetTree::copyPreset (const juce::String& category, const juce::String& name)
{
    const juce::String what ("copying the preset \"" + name + "\" of \"" + category + "\"");
    const auto source = existingUserPreset (category, name, what);
    if (source == juce::File())
        return false;

    // The copy always gets a numbered name beside the source: "Lead" becomes "Lead 1.tvp", or the
    // next free number.
    const auto target = firstFreeNumberedName (source.getParentDirectory(), ta::escapePresetName (name), presetExtension);
    if (target == juce::File())
        return refuse (what, "all 99 numbered names are taken");

    const Fd folder (openFolderBelow (m_root, source.getParentDirectory()));
    // copyFileAt creates with O_EXCL, so an entry that appeared in the meantime is not
    // overwritten.
    if (! folder.valid() || ! copyFileAt (folder.fd, nameOf (source), folder.fd, nameOf (target)))
        return refuse (what, "the copy could not be written");
    return true;
}

bool TaJucePresetTree::renamePreset (const juce::String& category, const juce::String& name, const juce::String& typedName)
{
    const juce::String what ("renaming the preset \"" + name + "\" of \"" + category + "\" to \"" + typedName + "\"");
    if (const auto problem = ta::checkPresetItemName (typedName); problem != ta::PresetNameProblem::none)
        return refuse (what, "the new name " + ta::describePresetNameProblem (problem));

    const auto source = existingUserPreset (category, name, what);
    if (source == juce::File())
        return false;

    // A name already taken, including renaming a preset to its own name, gives the first free
    // numbered form.
    const auto target = freeName (source.getParentDirectory(), ta::escapePresetName (typedName), presetExtension);
    if (target == juce::File())
        return refuse (what, "the name and all its numbered forms are taken");

    return moveFile (source, target, what);
}

bool TaJucePresetTree::movePreset (const juce::String& category, const juce::String& name, const juce::String& typedCategory)
{
    const juce::String what ("moving the preset \"" + name + "\" of \"" + category + "\" to \"" + typedCategory + "\"");
    // The typed category must pass the name check, so a preset cannot be moved to the root this
    // way.
    if (const auto problem = ta::checkPresetItemName (typedCategory); problem != ta::PresetNameProblem::none)
        return refuse (what, "the category name " + ta::describePresetNameProblem (problem));
    if (ta::isInstalledPresetCategory (ta::escapePresetName (typedCategory)))
        return refuse (what, "\"" + typedCategory + "\" is an installed category");

    const auto source = existingUserPreset (category, name, what);
    // createCategory returns true for an existing folder, so the target category is created only
    // when needed.
    if (source == juce::File() || ! createCategory (typedCategory))
        return false;

    const auto folder = findCategoryFolder (typedCategory);
    if (folder == juce::File())
        return refuse (what, "the category is not a folder");

    // The preset keeps its name unless that name is taken there, in which case it gets a numbered
    // form.
    const auto target = freeName (folder, ta::escapePresetName (name), presetExtension);
    if (target == juce::File())
        return refuse (what, "the name and all its numbered forms are taken there");

    return moveFile (source, target, what);
}
