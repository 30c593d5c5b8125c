#pragma once

namespace app {

class Window;
struct SavedJob;

// Puts a saved job back on show before it goes on, as if listed here: the
// address box holds the job's address, the album list the job's rows
// (ticked as they were, done albums unticked, with the counts the file
// knows) in the columns a listing shows, the owner is the job's, and the
// mode, size and save location are the ones it ran with. Window thread.
void ApplySavedJob(Window& window, SavedJob const& job);

}  // namespace app
