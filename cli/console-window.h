#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/progress-line.h"
#include "download/job-events.h"
#include "shell/control-states.h"
#include "shell/window.h"

namespace app::console {

// The window contract on a terminal: controls keep their state in memory,
// log entries go to stdout as the window's log gets them ("\r\n" written as
// "\n"), message boxes to stderr, and, when enabled, a one-line progress
// display on stderr. Any thread may call in; calls are serialised, which is
// the contract's "as if on the window thread, in order". Nothing grows with
// the number of photos: the log is written, not kept.
//
// The progress display is one status line at the bottom: while listing, the
// listing's status label; while downloading, album n of m, its title, a bar,
// the photos done of those stated, the percentage, photos a second and the
// time left, or the site's countdown when it makes the job wait, all told by
// the job's events. It is redrawn at most 10 times a second and at each
// album's end, at the terminal's width of the moment, and erased before each
// log entry is printed above it.
class ConsoleWindow : public Window, public download::JobEvents {
public:
    // `progressLine`: draw the progress display (stderr is a terminal and
    // the user did not ask for quiet).
    // Without a progress line, a countdown (the site limiting access) still
    // gets one line on `err` when it begins, if `countdownLines`.
    ConsoleWindow(std::FILE* out, std::FILE* err, bool progressLine, bool countdownLines = true);
    ~ConsoleWindow() override;

    std::string text(std::string_view control) override;
    void setText(std::string_view control, std::string const& text) override;
    bool isChecked(std::string_view control) override;
    void setChecked(std::string_view control, bool checked) override;
    void setVisible(std::string_view control, bool visible) override;
    bool isShown(std::string_view control) override;
    int progressPosition(std::string_view control) override;
    int progressMaximum(std::string_view control) override;
    void setProgressPosition(std::string_view control, int position) override;
    void setProgressMaximum(std::string_view control, int maximum) override;
    void appendLog(std::string const& entry) override;
    void clearRows() override;
    int appendRow() override;
    int rowCount() override;
    std::string cellText(int row, int column) override;
    void setCellText(int row, int column, std::string const& text) override;
    void setCellImage(int row, int column, int imageIndex) override;
    int rowCheckState(int row) override;
    void setRowCheckState(int row, int state) override;
    void setColumnWidth(int column, int width) override;
    void selectRow(int row) override;
    int addCoverImage(net::Bytes const& picture) override;
    net::DateTime dateTime(std::string_view control) override;
    void messageBox(std::string const& text) override;
    void processEvents() override;
    // One line on stderr per address (also when quiet: the user has to act),
    // saying where to pass the check; then the hook, if any.
    void offerVerification(std::string const& address) override;

    // The job's events: what the live line shows while downloading. Any
    // thread.
    void jobStart(download::JobStartEvent const& event) override;
    void albumNumber(download::AlbumNumberEvent const& event) override;
    void albumBegin(download::AlbumBeginEvent const& event) override;
    // The bytes of a saved photo give the live line its MB/s.
    void photo(download::PhotoEvent const& event) override;
    void progress(download::ProgressEvent const& event) override;
    void countdown(download::CountdownEvent const& event) override;
    void countdownEnd() override;
    void albumEnd(download::AlbumEndEvent const& event) override;
    void jobEnd(download::JobEndEvent const& event) override;

    // Front-end side.
    // Removes the progress display, e.g. before the program ends.
    void clearProgressLine();
    // Called once per verification address after its line (e.g. the --json
    // event). Set before the job starts.
    void onVerificationOffer(std::function<void(std::string const&)> hook);
    // Where the progress display takes the time from (tests step it).
    void setClock(std::function<ProgressClock::time_point()> clock);

private:
    // `albumEnded`: draw even if the last draw was a moment ago.
    void drawProgressLine(bool albumEnded = false);
    void eraseProgressLine();
    std::string downloadLine(ProgressClock::time_point now, int width) const;
    // An album has been named: the line shows the job, not the listing.
    [[nodiscard]] bool downloading() const { return m_album > 0; }
    void notePhotos(long long done);
    void sampleNow();
    void countdownBegins(std::string const& labelText);

    std::mutex m_mutex;
    std::FILE* m_out;
    std::FILE* m_err;
    bool const m_progressLine;
    bool const m_countdownLines;
    bool m_progressShown = false;
    std::function<ProgressClock::time_point()> m_clock;
    std::optional<ProgressClock::time_point> m_lastDraw;
    // The job's progress as its events tell it.
    bool m_inJob = false;  // from the job's start to its end
    int m_album = 0;       // 0: no album yet, the listing's status shows
    int m_albums = 0;
    std::string m_albumTitle;
    bool m_albumBegun = false;  // its page was read
    long long m_done = 0;
    long long m_stated = 0;
    std::optional<long long> m_countdown;  // seconds left of a wait the site imposes
    bool m_albumEndPending = false;        // the next log entry is the album's end
    long long m_lastPosition = 0;
    long long m_photosCounted = 0;  // over the whole run, for the rate
    long long m_bytesSaved = 0;     // told by the photo events, for the rate
    bool m_bytesKnown = false;
    std::vector<ProgressSample> m_samples;
    ControlStates m_states;
    int m_covers = 0;
    std::set<std::string, std::less<>> m_verifications;  // addresses already told
    std::function<void(std::string const&)> m_verificationHook;
};

// For a signal handler (async-signal-safe): erases the progress display if
// one is on the terminal and keeps it off from then on, so the terminal is
// left clean however the program ends after the signal.
void EraseProgressLineOnSignal() noexcept;

}  // namespace app::console
