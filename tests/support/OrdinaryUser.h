#pragma once

// Runs part of a test as an ordinary user. Permission checks mean nothing to root, and CI runs
// as root: there the part runs in a child process that has dropped root's rights for those of
// the user "nobody", so a test of what an ordinary user meets still checks it.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdio>
#include <functional>
#include <initializer_list>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tatest
{
namespace detail
{
inline void giveTo (const juce::File& f, uid_t uid, gid_t gid)
{
    if (! f.exists())
        return;

    EXPECT_EQ (::lchown (f.getFullPathName().toRawUTF8(), uid, gid), 0) << f.getFullPathName();

    if (f.isDirectory() && ! f.isSymbolicLink())
        for (const auto& child : f.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                   juce::File::FollowSymlinks::no))
            giveTo (child, uid, gid);
}
} // namespace detail

/** Runs 'body' with the rights of an ordinary user.

    Not root: 'body' runs here. Root: the files and folders in 'owned' (with what they hold)
    are given to the user "nobody", the folders above them become passable, and 'body' runs in
    a child process that has taken nobody's user and group ids and dropped every other group.
    The child's failures are printed as usual and fail the calling test. */
inline void runAsOrdinaryUser (std::initializer_list<juce::File> owned, const std::function<void()>& body)
{
    if (::geteuid() != 0)
    {
        body();
        return;
    }

    const passwd* user = ::getpwnam ("nobody");
    ASSERT_NE (user, nullptr) << "no user \"nobody\" to run as";
    const uid_t uid = user->pw_uid;
    gid_t gid = user->pw_gid;
    if (const group* g = ::getgrnam ("nogroup"))
        gid = g->gr_gid;

    for (const auto& f : owned)
    {
        detail::giveTo (f, uid, gid);

        // Every folder above must let the user pass (the scratch folder is private to root).
        for (auto parent = f.getParentDirectory(); ! parent.isRoot(); parent = parent.getParentDirectory())
        {
            struct stat st {};
            if (::stat (parent.getFullPathName().toRawUTF8(), &st) == 0 && (st.st_mode & S_IXOTH) == 0)
            {
                ASSERT_EQ (::chmod (parent.getFullPathName().toRawUTF8(), (st.st_mode & 07777) | S_IXOTH), 0)
                    << parent.getFullPathName();
            }
        }
    }

    std::fflush (stdout);
    std::fflush (stderr);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0) << "fork failed";

    if (child == 0)
    {
        int code = 0;

        if (::setgroups (0, nullptr) != 0 || ::setgid (gid) != 0 || ::setuid (uid) != 0
            || ::geteuid() != uid || ::setuid (0) == 0)
        {
            std::fprintf (stderr, "could not become the user \"nobody\"\n");
            code = 2;
        }
        else
        {
            try
            {
                body();
                code = ::testing::Test::HasFailure() ? 1 : 0;
            }
            catch (...)
            {
                std::fprintf (stderr, "exception in the ordinary user's part\n");
                code = 3;
            }
        }

        std::fflush (stdout);
        std::fflush (stderr);
        ::_exit (code);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        << "the part run as the user \"nobody\" failed (see above); status " << status;
}
} // namespace tatest
