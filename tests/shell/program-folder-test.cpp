// Where the program keeps its settings and records when the environment
// names no folder.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "shell/program-folder.h"
#include "tests/support/sandbox.h"

namespace {

TEST(ProgramFolderTest, EnvironmentThenPasswordDatabaseThenNothing)
{
    struct Case {
        char const* xdg;
        char const* home;
        std::string passwordHome;
        std::optional<std::string> folder;
    };
    Case const cases[] = {
        {"/data/xdg", "/home/a", "/home/p", "/data/xdg/tervala"},
        // A relative XDG_DATA_HOME is ignored, as the base-directory rules say.
        {"xdg", "/home/a", "/home/p", "/home/a/.local/share/tervala"},
        {nullptr, "/home/a", "/home/p", "/home/a/.local/share/tervala"},
        {nullptr, "", "/home/p", "/home/p/.local/share/tervala"},
        {nullptr, nullptr, "/home/p", "/home/p/.local/share/tervala"},
        {"", nullptr, "/home/p", "/home/p/.local/share/tervala"},
        // No home anywhere: no folder, never a shared one such as /tmp.
        {nullptr, nullptr, "", std::nullopt},
        {nullptr, nullptr, "relative", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)") + " " +
                     c.passwordHome);
        EXPECT_EQ(app::LocateProgramFolder(c.xdg, c.home, c.passwordHome), c.folder);
    }
}

TEST(ProgramFolderTest, WithoutXdgAndHomeTheUsersOwnHomeCountsNotTheTemporaryFolder)
{
    testing_support::Sandbox sandbox;
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    passwd const* entry = getpwuid(getuid());
    bool const hasHome = entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/';
    // Only asked, nothing created: the user's real home is not touched.
    EXPECT_EQ(app::ProgramFolderKnown(), hasHome);
    setenv("HOME", sandbox.root().c_str(), 1);
    EXPECT_TRUE(app::ProgramFolderKnown());
    EXPECT_EQ(app::ProgramFolder(), (sandbox.root() / ".local" / "share" / "tervala").string());
}

}  // namespace
