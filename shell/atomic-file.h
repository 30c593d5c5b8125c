#pragma once

#include <filesystem>
#include <string_view>

namespace app {

// Writes a sibling temporary file, syncs it and renames it over `target`, so
// the file is always either the old or the new text, also after a crash or
// a power cut. `keepMode`: the new file takes the old one's permissions.
bool ReplaceFileAtomically(std::filesystem::path const& target, std::string_view bytes, bool keepMode = false);

}  // namespace app
