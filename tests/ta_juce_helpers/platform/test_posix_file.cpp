// Atomic replacement of files, shared by the settings store and the preset files.
#include <gtest/gtest.h>

#include "ta_juce_helpers/platform/TaJucePosixFile.h"
#include "support/ScratchSettings.h"
#include "support/OrdinaryUser.h"

#include <sys/stat.h>

using namespace tatest;

namespace
{
// Collects the direct children of the folder, both files and folders, without going deeper, and
// sorts them case-sensitively. The sort makes the comparison with an expected StringArray
// independent of the order the file system lists entries in.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
} // namespace

TEST (PosixFile, ReplacesTheWholeFileAndHandsBackTheNewOne)
{
    const auto folder = makeScratchFolder ("replace");
    const auto target = folder.getChildFile ("settings.hive");
    ASSERT_TRUE (writeRawFile (target, "old contents that are longer"));

    TaJuceFileReplaceOptions options;
    options.permissions = 0640;
    // The three new bytes replace a longer old text. Reading back exactly "new" shows the whole
    // file was replaced, with no tail of the old contents left past the third byte.
    const auto result = ta::replaceFileAtomically (target, "new", 3, options);

    ASSERT_TRUE (result.ok()) << result.failedStep;
    EXPECT_EQ (readRawFile (target), "new");
    EXPECT_EQ (namesIn (folder), juce::StringArray ("settings.hive")) << "no temporary file stays";

    // The inode reached by path and the inode of the handed-back descriptor must match. That shows
    // the descriptor refers to the renamed new file and not to the replaced one.
    struct stat byPath, byDescriptor;
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &byPath), 0);
    ASSERT_NE (result.file, nullptr);
    ASSERT_EQ (::fstat (result.file->get(), &byDescriptor), 0);
    EXPECT_EQ (byPath.st_ino, byDescriptor.st_ino) << "the open file is the new file";
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits, so exactly 0640 must remain.
    EXPECT_EQ (byPath.st_mode & 07777, 0640u);
}

TEST (PosixFile, FailuresLeaveTheTargetAndNoTemporaryFile)
{
    const auto folder = makeScratchFolder ("replace-fails");

    // A folder in the way of the file cannot be replaced by it.
    const auto inTheWay = folder.getChildFile ("Preset.tvp");
    ASSERT_TRUE (inTheWay.createDirectory());
    // Both options are switched on, so the failure path is also covered with a hidden temporary
    // name and a folder sync.
    TaJuceFileReplaceOptions hidden;
    hidden.hiddenTemporaryFile = true;
    hidden.syncFolder = true;
    const auto refused = ta::replaceFileAtomically (inTheWay, "x", 1, hidden);
    EXPECT_FALSE (refused.ok());
    EXPECT_STREQ (refused.failedStep, "cannot replace the file");
    EXPECT_NE (refused.error, 0);
    EXPECT_EQ (refused.file, nullptr);
    EXPECT_TRUE (inTheWay.isDirectory());
    // Only the folder that was in the way remains, so the temporary file written before the
    // refused replacement was removed again.
    EXPECT_EQ (namesIn (folder), juce::StringArray ("Preset.tvp"));

    // No folder: no temporary file either.
    const auto missing = ta::replaceFileAtomically (folder.getChildFile ("none").getChildFile ("f"), "x", 1);
    // With no parent folder the first step already fails, with ENOENT from the file system.
    EXPECT_STREQ (missing.failedStep, "cannot create a temporary file");
    EXPECT_EQ (missing.error, ENOENT);
}

TEST (PosixFile, AReadOnlyFolderIsAnAccessErrorAndFoldersAreMadeWithTheirParents)
{
    const auto folder = makeScratchFolder ("replace-access");
    const auto target = folder.getChildFile ("Kick.tvp");
    ASSERT_TRUE (target.replaceWithText ("a"));

    // Root writes all the same: as root this runs with the rights of the user "nobody".
    runAsOrdinaryUser ({ folder }, [&]
    {
        ::chmod (folder.getFullPathName().toRawUTF8(), 0500);
        // The folder is 0500 during this call only, so no temporary file can be made beside the
        // target. The mode is restored straight after the call, before any expectation can report.
        const auto result = ta::replaceFileAtomically (target, "b", 1);
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);

        EXPECT_FALSE (result.ok());
        EXPECT_TRUE (ta::isAccessError (result.error)) << ta::errorText (result.error);
        EXPECT_EQ (readRawFile (target), "a");
    });

    // makeDirectories returns 0 once x and its child y exist. It returns the errno value when a
    // path component is a plain file, as with target below.
    EXPECT_EQ (ta::makeDirectories (folder.getChildFile ("x").getChildFile ("y")), 0);
    EXPECT_TRUE (folder.getChildFile ("x").getChildFile ("y").isDirectory());
    EXPECT_EQ (ta::makeDirectories (target), ENOTDIR);
}
