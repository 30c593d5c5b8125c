#pragma once

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "download/download-job.h"
#include "download/job-events.h"

namespace app::console {

// --json: one JSON object per line on `out`, each with "event" and its
// fields, for scripts. Texts are UTF-8, paths as given to the file system.
// Events come from the job's worker and from the main thread; each line is
// written whole.
class JsonEventWriter : public download::JobEvents {
public:
    explicit JsonEventWriter(std::FILE* out);

    void albumStart(download::AlbumStartEvent const& event) override;
    void photo(download::PhotoEvent const& event) override;
    void wait(download::WaitEvent const& event) override;
    void albumEnd(download::AlbumEndEvent const& event) override;

    // The site asks for a verification at `address` (once per address).
    void verification(std::string const& address);
    // A listed row (with --list).
    // A listed album: "count" when its entry states one, "new" when the
    // record tells what of it is new.
    void row(std::string const& number, std::string const& title, std::string const& address,
             std::string const& countText = {}, std::optional<long long> newPhotos = std::nullopt);
    // The job's sums, kept for jobEnd().
    void noteSummary(download::JobSummary const& summary);
    // The last line: the sums (when a job ran) and the exit status.
    void lastLine(int exitStatus);

private:
    void writeLine(std::string const& line);

    std::FILE* m_out;
    std::mutex m_mutex;
    std::optional<download::JobSummary> m_summary;
};

}  // namespace app::console
