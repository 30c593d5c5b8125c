/*
 * Implements the window contract for a terminal by keeping every control's state (texts, check
 * marks, progress positions and maxima, dates, table rows) in maps and a vector behind one mutex.
 * Log entries are written to `m_out`, while message boxes and an optional one-line progress
 * display go to `m_err`. The progress line is redrawn when one of the `ProgressLabels` texts or
 * the `Progress` maximum changes. It is erased before a log entry or message box is written, and
 * redrawn after a log entry if it was showing, so other output never lands inside it.
 * `drawProgressLine` and `eraseProgressLine` expect the caller to hold `m_mutex`, which every
 * public method takes first.
 */
#include "app/console/console-window.h"

#include <algorithm>

#include "app/console/terminal-text.h"
#include "app/throttle-countdown.h"

namespace app::console {

namespace {

// The one control whose new maximum makes `setProgressMaximum` redraw the progress line.
constexpr char Progress[] = "进度条1";

// The labels the progress display is made of: the listing's status while
// it lists, then the job's album, photo counter and percentage.
constexpr char StatusLabel[] = "标签_动态";
constexpr char AlbumLabel[] = "标签_正在下载相册";
// The order here is the order the pieces appear on the progress line.
constexpr char const* ProgressLabels[] = {StatusLabel, AlbumLabel, "标签_第多少张照片", "标签_进度条比例"};

// Returns the stored value or `fallback`; a `string_view` key works because the maps use the
// transparent `std::less<>`.
template <typename Map, typename Value>
Value valueOr(Map const& map, std::string_view key, Value fallback)
{
    auto const found = map.find(key);
    return found == map.end() ? fallback : found->second;
}

// Drops a '\r' only when a '\n' follows, so "a\r\nb" becomes "a\nb" while a lone '\r' in "a\rb" is
// kept.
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

// Compares by contents, since each `char const*` is compared as a `string_view` against `control`.
bool isProgressLabel(std::string_view control)
{
    return std::ranges::find(ProgressLabels, control) != std::end(ProgressLabels);
}

}  // namespace

ConsoleWindow::ConsoleWindow(std::FILE* out, std::FILE* err, bool progressLine, bool countdownLines)
    : m_out(out), m_err(err), m_progressLine(progressLine), m_countdownLines(countdownLines)
{
}

ConsoleWindow::~ConsoleWindow()
{
    clearProgressLine();
}

// "\r\033[K" returns to the start of the line and clears to its end; nothing is written unless a
// line was drawn, so no escapes reach a stream that never showed one.
void ConsoleWindow::eraseProgressLine()
{
    if (m_progressShown) {
        std::fputs("\r\033[K", m_err);
        std::fflush(m_err);
        m_progressShown = false;
    }
}

// The pieces are joined by two spaces and empty ones are skipped. For example, with status
// "listing", album "A" and counter "3/10", the line is "A  3/10": the status is dropped because an
// album is set and the text lacks `CountdownLabelPrefix`.
void ConsoleWindow::drawProgressLine()
{
    if (!m_progressLine)
        return;
    bool const downloading = !valueOr(m_texts, AlbumLabel, std::string()).empty();
    std::string line;
    for (char const* label : ProgressLabels) {
        std::string const value = valueOr(m_texts, label, std::string());
        // While photos come in the listing's status is old news, but a
        // countdown of the job shows there too.
        bool const shown = label != StatusLabel || !downloading || value.starts_with(CountdownLabelPrefix);
        if (!value.empty() && shown)
            line += (line.empty() ? "" : "  ") + TerminalLine(value);
    }
    std::fputs(("\r\033[K" + line).c_str(), m_err);
    std::fflush(m_err);
    // Marked shown even when the line came out empty, so the next log entry still erases it.
    m_progressShown = true;
}

void ConsoleWindow::clearProgressLine()
{
    std::lock_guard lock(m_mutex);
    eraseProgressLine();
}

std::string ConsoleWindow::text(std::string_view control)
{
    std::lock_guard lock(m_mutex);
    return valueOr(m_texts, control, std::string());
}

void ConsoleWindow::setText(std::string_view control, std::string const& text)
{
    std::lock_guard lock(m_mutex);
    if (!m_progressLine && m_countdownLines && text.starts_with(CountdownLabelPrefix) &&
        !valueOr(m_texts, control, std::string()).starts_with(CountdownLabelPrefix)) {
        // No live line to count down on: say once that the job waits.
        std::fputs(("tervala-cli: " + TerminalLine(text) + "\n").c_str(), m_err);
        std::fflush(m_err);
    }
    m_texts.insert_or_assign(std::string(control), text);
    if (isProgressLabel(control))
        drawProgressLine();
}

bool ConsoleWindow::isChecked(std::string_view control)
{
    std::lock_guard lock(m_mutex);
    return valueOr(m_checked, control, false);
}

void ConsoleWindow::setChecked(std::string_view control, bool checked)
{
    std::lock_guard lock(m_mutex);
    m_checked.insert_or_assign(std::string(control), checked);
}

void ConsoleWindow::setVisible(std::string_view /*control*/, bool /*visible*/) {}

// A terminal shows no controls.
bool ConsoleWindow::isShown(std::string_view /*control*/)
{
    return false;
}

// An unset position reads as 0 and an unset maximum as 100.
int ConsoleWindow::progressPosition(std::string_view control)
{
    std::lock_guard lock(m_mutex);
    return valueOr(m_positions, control, 0);
}

int ConsoleWindow::progressMaximum(std::string_view control)
{
    std::lock_guard lock(m_mutex);
    return valueOr(m_maxima, control, 100);
}

void ConsoleWindow::setProgressPosition(std::string_view control, int position)
{
    std::lock_guard lock(m_mutex);
    // Held at the maximum, as a progress bar shows it.
    m_positions.insert_or_assign(std::string(control), std::min(position, valueOr(m_maxima, control, 100)));
}

// Lowering the maximum pulls a stored position down (position 80, new maximum 50 gives 50);
// raising it leaves the position as it was.
void ConsoleWindow::setProgressMaximum(std::string_view control, int maximum)
{
    std::lock_guard lock(m_mutex);
    m_maxima.insert_or_assign(std::string(control), maximum);
    auto const position = m_positions.find(control);
    if (position != m_positions.end())
        position->second = std::min(position->second, maximum);
    if (control == Progress)
        drawProgressLine();
}

void ConsoleWindow::appendLog(std::string const& entry)
{
    std::lock_guard lock(m_mutex);
    // Read before erasing, because `eraseProgressLine` clears `m_progressShown`.
    bool const redraw = m_progressShown;
    eraseProgressLine();
    // Entries carry titles and addresses from pages: each printed line is
    // made safe on its own, the entry's own line breaks stay.
    std::string const text = TerminalLines(withLineFeeds(entry));
    std::fwrite(text.data(), 1, text.size(), m_out);
    std::fflush(m_out);
    if (redraw)
        drawProgressLine();
}

// Also restarts cover indices at 0 for the next table.
void ConsoleWindow::clearRows()
{
    std::lock_guard lock(m_mutex);
    m_rows.clear();
    m_covers = 0;
}

int ConsoleWindow::appendRow()
{
    std::lock_guard lock(m_mutex);
    m_rows.emplace_back();
    return static_cast<int>(m_rows.size()) - 1;
}

int ConsoleWindow::rowCount()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_rows.size());
}

// A row out of range or a cell never set both read as empty.
std::string ConsoleWindow::cellText(int row, int column)
{
    std::lock_guard lock(m_mutex);
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return {};
    auto const& cells = m_rows[static_cast<size_t>(row)].cells;
    auto const found = cells.find(column);
    return found == cells.end() ? std::string() : found->second;
}

// A row index out of range is ignored.
void ConsoleWindow::setCellText(int row, int column, std::string const& text)
{
    std::lock_guard lock(m_mutex);
    if (row >= 0 && row < static_cast<int>(m_rows.size()))
        m_rows[static_cast<size_t>(row)].cells[column] = text;
}

// Covers are not shown on a terminal.
void ConsoleWindow::setCellImage(int /*row*/, int /*column*/, int /*imageIndex*/) {}

int ConsoleWindow::rowCheckState(int row)
{
    std::lock_guard lock(m_mutex);
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return 0;
    return m_rows[static_cast<size_t>(row)].checkState;
}

void ConsoleWindow::setRowCheckState(int row, int state)
{
    std::lock_guard lock(m_mutex);
    if (row >= 0 && row < static_cast<int>(m_rows.size()))
        m_rows[static_cast<size_t>(row)].checkState = state;
}

void ConsoleWindow::setColumnWidth(int /*column*/, int /*width*/) {}

void ConsoleWindow::selectRow(int /*row*/) {}

// The picture is discarded; callers get successive indices 0, 1, 2… until `clearRows`.
int ConsoleWindow::addCoverImage(net::Bytes const& /*picture*/)
{
    std::lock_guard lock(m_mutex);
    return m_covers++;
}

net::DateTime ConsoleWindow::dateTime(std::string_view control)
{
    std::lock_guard lock(m_mutex);
    return valueOr(m_dates, control, net::DateTime{});
}

void ConsoleWindow::setDateTime(std::string const& control, net::DateTime const& value)
{
    std::lock_guard lock(m_mutex);
    m_dates.insert_or_assign(control, value);
}

// The progress line is not redrawn here; the next `setText` on a progress label draws it again.
void ConsoleWindow::messageBox(std::string const& text)
{
    std::lock_guard lock(m_mutex);
    eraseProgressLine();
    std::fputs((TerminalLines(withLineFeeds(text)) + "\n").c_str(), m_err);
    std::fflush(m_err);
}

// Calls run on the caller's thread, so there is no event queue to pump.
void ConsoleWindow::processEvents() {}

}  // namespace app::console
