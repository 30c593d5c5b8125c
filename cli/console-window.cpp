#include "cli/console-window.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <utility>

#include "cli/terminal-text.h"
#include "shell/control-names.h"
#include "shell/throttle-countdown.h"

namespace app::console {

namespace {

constexpr int FallbackColumns = 80;

// The signal handler's view of the display: the descriptor it is drawn on
// while it is on screen, -1 otherwise; and whether a signal has put it away.
std::atomic<int> g_lineShownOn = -1;
std::atomic<bool> g_lineWithdrawn = false;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

std::string withLineFeeds(std::string const& entry)
{
    std::string text;
    text.reserve(entry.size());
    for (size_t i = 0; i < entry.size(); ++i) {
        if (entry[i] == '\r' && i + 1 < entry.size() && entry[i + 1] == '\n')
            continue;
        text += entry[i];
    }
    return text;
}

// A count as a progress bar holds it.
long long barValue(long long value)
{
    return std::clamp<long long>(value, 0, INT_MAX);
}

// The columns of the terminal behind `file` now; it may have been resized
// since the last draw.
int terminalColumns(std::FILE* file)
{
    winsize size = {};
    if (ioctl(fileno(file), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return FallbackColumns;
}

}  // namespace

ConsoleWindow::ConsoleWindow(std::FILE* out, std::FILE* err, bool progressLine, bool countdownLines)
    : m_out(out), m_err(err), m_progressLine(progressLine), m_countdownLines(countdownLines),
      m_clock([] { return ProgressClock::now(); })
{
}

void ConsoleWindow::setClock(std::function<ProgressClock::time_point()> clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

ConsoleWindow::~ConsoleWindow()
{
    clearProgressLine();
}

void ConsoleWindow::eraseProgressLine()
{
    if (m_progressShown) {
        g_lineShownOn = -1;
        std::fputs("\r\033[K", m_err);
        std::fflush(m_err);
        m_progressShown = false;
    }
}

std::string ConsoleWindow::downloadLine(ProgressClock::time_point now, int width) const
{
    ProgressLineInput input;
    input.album = m_album;
    input.albums = std::max(m_albums, m_album);
    input.title = m_albumTitle;
    // Until the album's page is read nothing of it is known.
    input.done = m_albumBegun ? m_done : 0;
    input.stated = m_albumBegun ? m_stated : 0;
    input.samples = m_samples;
    input.now = now;
    input.width = width;
    input.countdown = m_countdown;
    input.bytesKnown = m_bytesKnown;
    return ProgressLine(input);
}

void ConsoleWindow::drawProgressLine(bool albumEnded)
{
    if (!m_progressLine || g_lineWithdrawn)
        return;
    auto const now = m_clock();
    if (m_progressShown && !ShouldRedraw(m_lastDraw, now, albumEnded))
        return;
    // Three columns spare: the terminal echoes Ctrl-C as "^C" after the line,
    // and a line that wrapped then could no longer be erased from its start.
    int const width = std::max(1, terminalColumns(m_err) - 3);
    std::string const line =
        downloading() ? downloadLine(now, width)
                    : FitTitle(TerminalLine(m_states.text(controls::StatusLabel)), width);
    std::fputs(("\r\033[K" + line).c_str(), m_err);
    std::fflush(m_err);
    m_progressShown = true;
    m_lastDraw = now;
    g_lineShownOn = fileno(m_err);
}

void ConsoleWindow::notePhotos(long long done)
{
    // The count starts again at each album: the rate counts the albums'
    // photos over the run.
    bool const counted = m_albumBegun && done > m_lastPosition;
    if (counted)
        m_photosCounted += done - m_lastPosition;
    m_lastPosition = done;
    if (counted)
        sampleNow();
}

void ConsoleWindow::sampleNow()
{
    auto const now = m_clock();
    m_samples.push_back({now, m_bytesSaved, m_photosCounted});
    DropOldSamples(m_samples, now);
}

void ConsoleWindow::countdownBegins(std::string const& labelText)
{
    if (m_progressLine || !m_countdownLines)
        return;
    // No live line to count down on: say once that the job waits.
    std::fputs(("tervala-cli: " + TerminalLine(labelText) + "\n").c_str(), m_err);
    std::fflush(m_err);
}

void ConsoleWindow::jobStart(download::JobStartEvent const& event)
{
    std::lock_guard lock(m_mutex);
    m_inJob = true;
    m_albums = event.albums;
}

void ConsoleWindow::albumNumber(download::AlbumNumberEvent const& event)
{
    std::lock_guard lock(m_mutex);
    // The next album's title comes once its page is read.
    if (event.number != m_album) {
        m_albumTitle.clear();
        m_albumBegun = false;
    }
    m_album = event.number;
    m_albums = event.albums;
    drawProgressLine();
}

void ConsoleWindow::albumBegin(download::AlbumBeginEvent const& event)
{
    std::lock_guard lock(m_mutex);
    m_albumBegun = true;
    m_albumTitle = event.title;
    m_done = 0;
    m_stated = barValue(event.stated);
    m_lastPosition = 0;
    sampleNow();  // the rate's start, should this be the first album
}

void ConsoleWindow::photo(download::PhotoEvent const& event)
{
    if (event.status != download::PhotoEvent::Status::Saved)
        return;
    std::lock_guard lock(m_mutex);
    m_bytesSaved += event.bytes;
    m_bytesKnown = true;
}

void ConsoleWindow::progress(download::ProgressEvent const& event)
{
    std::lock_guard lock(m_mutex);
    m_stated = barValue(event.stated);
    m_done = std::min(barValue(event.done), m_stated);
    notePhotos(m_done);
    drawProgressLine();
}

void ConsoleWindow::countdown(download::CountdownEvent const& event)
{
    std::lock_guard lock(m_mutex);
    if (!m_countdown)
        countdownBegins(CountdownLabelText(event.secondsLeft));
    m_countdown = event.secondsLeft;
    drawProgressLine();
}

void ConsoleWindow::countdownEnd()
{
    std::lock_guard lock(m_mutex);
    m_countdown.reset();
    drawProgressLine();
}

void ConsoleWindow::albumEnd(download::AlbumEndEvent const& /*event*/)
{
    std::lock_guard lock(m_mutex);
    m_albumEndPending = true;
}

void ConsoleWindow::jobEnd(download::JobEndEvent const& /*event*/)
{
    std::lock_guard lock(m_mutex);
    m_inJob = false;
}

void ConsoleWindow::clearProgressLine()
{
    std::lock_guard lock(m_mutex);
    eraseProgressLine();
}

std::string ConsoleWindow::text(std::string_view control)
{
    std::lock_guard lock(m_mutex);
    return m_states.text(control);
}

void ConsoleWindow::setText(std::string_view control, std::string const& text)
{
    std::lock_guard lock(m_mutex);
    // A job tells its countdown by its events; the listing's shows here.
    if (!m_inJob && text.starts_with(CountdownLabelPrefix) &&
        !m_states.text(control).starts_with(CountdownLabelPrefix))
        countdownBegins(text);
    m_states.setText(control, text);
    if (control == controls::StatusLabel && !downloading())
        drawProgressLine();
}

bool ConsoleWindow::isChecked(std::string_view control)
{
    std::lock_guard lock(m_mutex);
    return m_states.isChecked(control);
}

void ConsoleWindow::setChecked(std::string_view control, bool checked)
{
    std::lock_guard lock(m_mutex);
    m_states.setChecked(control, checked);
}

void ConsoleWindow::setVisible(std::string_view /*control*/, bool /*visible*/) {}

// A terminal shows no controls.
bool ConsoleWindow::isShown(std::string_view /*control*/)
{
    return false;
}

int ConsoleWindow::progressPosition(std::string_view control)
{
    std::lock_guard lock(m_mutex);
    return m_states.progressPosition(control);
}

int ConsoleWindow::progressMaximum(std::string_view control)
{
    std::lock_guard lock(m_mutex);
    return m_states.progressMaximum(control);
}

void ConsoleWindow::setProgressPosition(std::string_view control, int position)
{
    std::lock_guard lock(m_mutex);
    m_states.setProgressPosition(control, position);
    if (control == controls::ProgressBar && !downloading())
        drawProgressLine();
}

void ConsoleWindow::setProgressMaximum(std::string_view control, int maximum)
{
    std::lock_guard lock(m_mutex);
    m_states.setProgressMaximum(control, maximum);
    if (control == controls::ProgressBar && !downloading())
        drawProgressLine();
}

void ConsoleWindow::appendLog(std::string const& entry)
{
    std::lock_guard lock(m_mutex);
    bool const redraw = m_progressShown;
    // The album's end entry follows its end event: the line is drawn under
    // it, whatever the time since the last draw, so the final count stays.
    bool const albumEnded = std::exchange(m_albumEndPending, false);
    eraseProgressLine();
    // Entries carry titles and addresses from pages: each printed line is
    // made safe on its own, the entry's own line breaks stay.
    std::string const text = TerminalLines(withLineFeeds(entry));
    std::fwrite(text.data(), 1, text.size(), m_out);
    std::fflush(m_out);
    if (redraw || albumEnded)
        drawProgressLine(true);
}

void ConsoleWindow::clearRows()
{
    std::lock_guard lock(m_mutex);
    m_states.clearRows();
    m_covers = 0;
}

int ConsoleWindow::appendRow()
{
    std::lock_guard lock(m_mutex);
    return m_states.appendRow();
}

int ConsoleWindow::rowCount()
{
    std::lock_guard lock(m_mutex);
    return m_states.rowCount();
}

std::string ConsoleWindow::cellText(int row, int column)
{
    std::lock_guard lock(m_mutex);
    return m_states.cellText(row, column);
}

void ConsoleWindow::setCellText(int row, int column, std::string const& text)
{
    std::lock_guard lock(m_mutex);
    m_states.setCellText(row, column, text);
}

// Covers are not shown on a terminal.
void ConsoleWindow::setCellImage(int /*row*/, int /*column*/, int /*imageIndex*/) {}

int ConsoleWindow::rowCheckState(int row)
{
    std::lock_guard lock(m_mutex);
    return m_states.rowCheckState(row);
}

void ConsoleWindow::setRowCheckState(int row, int state)
{
    std::lock_guard lock(m_mutex);
    m_states.setRowCheckState(row, state);
}

void ConsoleWindow::setColumnWidth(int /*column*/, int /*width*/) {}

void ConsoleWindow::selectRow(int /*row*/) {}

int ConsoleWindow::addCoverImage(net::Bytes const& /*picture*/)
{
    std::lock_guard lock(m_mutex);
    return m_covers++;
}

// A terminal shows no date pickers: the job takes its dates from its request.
net::DateTime ConsoleWindow::dateTime(std::string_view /*control*/)
{
    return {};
}

void ConsoleWindow::messageBox(std::string const& text)
{
    std::lock_guard lock(m_mutex);
    eraseProgressLine();
    std::fputs((TerminalLines(withLineFeeds(text)) + "\n").c_str(), m_err);
    std::fflush(m_err);
}

void ConsoleWindow::processEvents() {}

void ConsoleWindow::onVerificationOffer(std::function<void(std::string const&)> hook)
{
    std::lock_guard lock(m_mutex);
    m_verificationHook = std::move(hook);
}

void ConsoleWindow::offerVerification(std::string const& address)
{
    std::function<void(std::string const&)> hook;
    {
        std::lock_guard lock(m_mutex);
        if (!m_verifications.insert(address).second)
            return;
        bool const redraw = m_progressShown;
        eraseProgressLine();
        // The console has no browser: the check is passed where the console's
        // cookies come from, the window's login or a browser's cookie file.
        std::string const line = "tervala-cli: 网站要求验证：请在 tervala 窗口的“一：登录”页或浏览器中打开 " +
                                 TerminalLine(address) + " 完成验证（浏览器的 cookies 用 --cookies 读入）\n";
        std::fputs(line.c_str(), m_err);
        std::fflush(m_err);
        if (redraw)
            drawProgressLine(true);
        hook = m_verificationHook;
    }
    if (hook)
        hook(address);
}

void EraseProgressLineOnSignal() noexcept
{
    g_lineWithdrawn = true;
    int const fd = g_lineShownOn.exchange(-1);
    if (fd >= 0) {
        constexpr char Erase[] = "\r\033[K";
        [[maybe_unused]] auto const written = write(fd, Erase, sizeof Erase - 1);
    }
}

}  // namespace app::console
