#pragma once

#include <optional>
#include <string>

namespace app {

// The per-user data folder: $XDG_DATA_HOME/tervala, or
// ~/.local/share/tervala with the home folder from $HOME or, when that is
// unset, from the password database. Created on first use; no trailing "/".
// Empty when the user has no home folder at all: the front ends refuse to
// start then (ProgramFolderKnown), so no caller meets it.
std::string ProgramFolder();

// Whether there is a program's folder to use. Creates nothing.
bool ProgramFolderKnown();

// Where the program's folder lies, from the values of XDG_DATA_HOME and HOME
// (null when unset) and the password database's home folder (empty when
// none); nullopt when none of them names a folder. Never a shared folder
// such as /tmp, where another user could plant the settings file.
std::optional<std::string> LocateProgramFolder(char const* xdgDataHome, char const* home,
                                               std::string const& passwordHome);

}  // namespace app
