#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "shell/job-file.h"

namespace app::console {

struct Options;

enum class SavedJobLoad { None, Unreadable, Found };

// Reads the job file for --resume and --job. One that cannot be read is
// renamed out of the way and told once on `err`, so it is never acted on,
// unless its owner's job runs now (in another window or program).
SavedJobLoad LoadSavedJob(std::FILE* err, SavedJob& job);

// --job: the saved job's owner ("正在下载" when another window or program
// runs it now), then one line per album (number, title, state, and its
// account once it has ended). Returns the exit status.
int PrintSavedJob(std::FILE* out, std::FILE* err);

// "等待", "进行中", "完成" or "失败".
char const* AlbumStateText(AlbumState state);

// A plain run's word that `ownerKey` has a saved job and how to go on with
// it; "" when there is none (or the saved job is another owner's, or runs
// now in another window or program).
std::string SavedJobNotice(std::string const& ownerKey);

// One line for each option on the command line that replaces what the
// saved job ran with; `dest` is the save location -d names.
std::vector<std::string> OverrideNotices(Options const& options, std::string const& dest);

}  // namespace app::console
