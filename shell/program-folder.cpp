/*
 * Finds the per-user data folder from XDG_DATA_HOME, then HOME, then the password database, trying
 * each only when the one before names nothing usable. LocateProgramFolder makes the choice as a
 * pure function of its three inputs, and LocateFromEnvironment feeds it the live environment.
 * ProgramFolder and ProgramFolderKnown both go through that, so they agree, but only ProgramFolder
 * creates the folder.
 */
#include "shell/program-folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace app {

namespace {

// The home folder the password database gives this user; empty when none.
std::string PasswordHome()
{
    long const suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // The buffer doubles on each ERANGE. It starts at the suggested size, or 16384 bytes when
    // sysconf gives none, and stops growing at 1 MiB: 16384 doubles six times to 1048576.
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return found != nullptr && found->pw_dir != nullptr ? std::string(found->pw_dir) : std::string();
}

std::optional<std::string> LocateFromEnvironment()
{
    char const* xdg = std::getenv("XDG_DATA_HOME");
    char const* home = std::getenv("HOME");
    bool const homeSet = home != nullptr && *home != '\0';
    // The database is asked only when the environment names no folder.
    bool const xdgUsable = xdg != nullptr && *xdg == '/';
    return LocateProgramFolder(xdg, home, xdgUsable || homeSet ? std::string() : PasswordHome());
}

}  // namespace

std::optional<std::string> LocateProgramFolder(char const* xdgDataHome, char const* home,
                                               std::string const& passwordHome)
{
    std::filesystem::path base;
    // A relative XDG_DATA_HOME is passed over. HOME counts when it is merely non-empty, while the
    // database's folder counts only when it is absolute.
    if (xdgDataHome != nullptr && *xdgDataHome == '/')
        base = xdgDataHome;
    else if (home != nullptr && *home != '\0')
        base = std::filesystem::path(home) / ".local" / "share";
    else if (passwordHome.starts_with('/'))
        base = std::filesystem::path(passwordHome) / ".local" / "share";
    else
        return std::nullopt;
    return (base / "tervala").string();
}

std::string ProgramFolder()
{
    auto const folder = LocateFromEnvironment();
    if (!folder)
        return {};
    std::error_code ignored;
    // Errors are dropped, so the path is returned whether or not the folder could be made.
    std::filesystem::create_directories(*folder, ignored);
    return *folder;
}

bool ProgramFolderKnown()
{
    return LocateFromEnvironment().has_value();
}

}  // namespace app
