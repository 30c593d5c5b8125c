/*
 * Keeps a window's state in memory instead of a toolkit. Text, checks, progress and list rows go
 * to ControlStates; visibility, enabled flags, dates, column widths, covers, messages and offered
 * verifications are kept in this class's own maps and vectors. Every public call takes the one
 * mutex, so calls from any thread run one at a time. Each writer that changes something visible
 * also appends an Effect through record(), giving tests the order of effects. The log is kept
 * apart as one growing string, and messageBox() runs the test's hook only after the lock is
 * released.
 */
#include "tests/support/memory-window.h"
#include "shell/control-names.h"

#include <algorithm>

namespace app {

namespace {

// Name of the log control: text() answers it from m_log rather than ControlStates, and appendLog()
// records its effects under this name.
std::string const LogControl = app::controls::LogBox;

// Looks a key up and returns the fallback when it is absent. The string-keyed maps use
// std::less<>, so a std::string_view key needs no temporary string.
template <typename Map, typename Key, typename Value>
Value valueOr(Map const& map, Key const& key, Value fallback)
{
    auto const found = map.find(key);
    return found == map.end() ? fallback : found->second;
}

}  // namespace

// Does not lock; every caller already holds m_mutex, so the effect lands in the same order as the
// state change it describes.
void MemoryWindow::record(std::string kind, std::string control, std::string value)
{
    m_effects.push_back({std::move(kind), std::move(control), std::move(value)});
}

std::string MemoryWindow::text(std::string_view control)
{
    std::lock_guard lock(m_mutex);
    if (control == LogControl)
        return m_log;
    return m_states.text(control);
}

void MemoryWindow::setText(std::string_view control, std::string const& text)
{
    std::lock_guard lock(m_mutex);
    m_states.setText(control, text);
    record("text", std::string(control), text);
}

bool MemoryWindow::isChecked(std::string_view control)
{
    std::lock_guard lock(m_mutex);
    return m_states.isChecked(control);
}

void MemoryWindow::setChecked(std::string_view control, bool checked)
{
    std::lock_guard lock(m_mutex);
    m_states.setChecked(control, checked);
    record("checked", std::string(control), checked ? "1" : "0");
}

void MemoryWindow::setVisible(std::string_view control, bool visible)
{
    std::lock_guard lock(m_mutex);
    m_visible.insert_or_assign(std::string(control), visible);
    record("visible", std::string(control), visible ? "1" : "0");
}

void MemoryWindow::setEnabled(std::string_view control, bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_enabled.insert_or_assign(std::string(control), enabled);
    record("enabled", std::string(control), enabled ? "1" : "0");
}

int MemoryWindow::progressPosition(std::string_view control)
{
    std::lock_guard lock(m_mutex);
    return m_states.progressPosition(control);
}

int MemoryWindow::progressMaximum(std::string_view control)
{
    std::lock_guard lock(m_mutex);
    return m_states.progressMaximum(control);
}

void MemoryWindow::setProgressPosition(std::string_view control, int position)
{
    std::lock_guard lock(m_mutex);
    // Records the position ControlStates returns, which may differ from the one asked for, so
    // effects show what the control actually holds.
    int const held = m_states.setProgressPosition(control, position);
    record("position", std::string(control), std::to_string(held));
}

void MemoryWindow::setProgressMaximum(std::string_view control, int maximum)
{
    std::lock_guard lock(m_mutex);
    m_states.setProgressMaximum(control, maximum);
    record("maximum", std::string(control), std::to_string(maximum));
}

void MemoryWindow::appendLog(std::string const& entry)
{
    std::lock_guard lock(m_mutex);
    m_log += entry;
    record("log", LogControl, entry);
}

// Covers and the selection are tied to rows, so they are cleared too; the next addCoverImage()
// index starts again at 0.
void MemoryWindow::clearRows()
{
    std::lock_guard lock(m_mutex);
    m_states.clearRows();
    m_covers.clear();
    m_selectedRow = -1;
    record("rows", "clear", "");
}

int MemoryWindow::appendRow()
{
    std::lock_guard lock(m_mutex);
    int const index = m_states.appendRow();
    record("rows", "append", std::to_string(index));
    return index;
}

int MemoryWindow::rowCount()
{
    std::lock_guard lock(m_mutex);
    return m_states.rowCount();
}

std::string MemoryWindow::cellText(int row, int column)
{
    std::lock_guard lock(m_mutex);
    return m_states.cellText(row, column);
}

void MemoryWindow::setCellText(int row, int column, std::string const& text)
{
    std::lock_guard lock(m_mutex);
    // When ControlStates reports false, nothing is recorded, so effects list only cell writes it
    // accepted.
    if (!m_states.setCellText(row, column, text))
        return;
    record("cell", std::to_string(row) + "," + std::to_string(column), text);
}

// Cell images change no recorded effect; tests read them through rows().
void MemoryWindow::setCellImage(int row, int column, int imageIndex)
{
    std::lock_guard lock(m_mutex);
    m_states.setCellImage(row, column, imageIndex);
}

int MemoryWindow::rowCheckState(int row)
{
    std::lock_guard lock(m_mutex);
    return m_states.rowCheckState(row);
}

// Row check states are not recorded as effects either; only rows() shows them.
void MemoryWindow::setRowCheckState(int row, int state)
{
    std::lock_guard lock(m_mutex);
    m_states.setRowCheckState(row, state);
}

void MemoryWindow::setColumnWidth(int column, int width)
{
    std::lock_guard lock(m_mutex);
    m_columnWidths[column] = width;
    record("width", std::to_string(column), std::to_string(width));
}

void MemoryWindow::selectRow(int row)
{
    std::lock_guard lock(m_mutex);
    m_selectedRow = row;
    record("select", std::to_string(row), "");
}

// Returns the new cover's index: the first cover after a clearRows() is 0, the next 1, and so on.
int MemoryWindow::addCoverImage(net::Bytes const& picture)
{
    std::lock_guard lock(m_mutex);
    m_covers.push_back(picture);
    return static_cast<int>(m_covers.size()) - 1;
}

net::DateTime MemoryWindow::dateTime(std::string_view control)
{
    std::lock_guard lock(m_mutex);
    // A control never given a date answers a default-constructed DateTime.
    return valueOr(m_dates, control, net::DateTime{});
}

void MemoryWindow::messageBox(std::string const& text)
{
    // The hook is copied under the lock and called after it is released, so a hook that blocks a
    // worker or calls back into this window cannot deadlock on m_mutex.
    std::function<void(std::string const&)> hook;
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(text);
        record("message", "信息：", text);
        hook = m_messageHook;
    }
    if (hook)
        hook(text);
}

// Nothing is ever queued here, so there are no events to pump.
void MemoryWindow::processEvents() {}

void MemoryWindow::offerVerification(std::string const& address)
{
    std::lock_guard lock(m_mutex);
    m_verifications.push_back(address);
    record("verification", "", address);
}

std::vector<MemoryWindow::Effect> MemoryWindow::effects() const
{
    std::lock_guard lock(m_mutex);
    return m_effects;
}

std::vector<std::string> MemoryWindow::offeredVerifications() const
{
    std::lock_guard lock(m_mutex);
    return m_verifications;
}

std::string MemoryWindow::log() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

std::vector<std::string> MemoryWindow::messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

// Shares m_visible with isVisible(); a control never passed to setVisible() counts as shown.
bool MemoryWindow::isShown(std::string_view control)
{
    std::lock_guard lock(m_mutex);
    return valueOr(m_visible, control, true);
}

bool MemoryWindow::isVisible(std::string const& control) const
{
    std::lock_guard lock(m_mutex);
    return valueOr(m_visible, control, true);
}

bool MemoryWindow::isEnabled(std::string const& control) const
{
    std::lock_guard lock(m_mutex);
    return valueOr(m_enabled, control, true);
}

// -1 marks a column whose width was never set.
int MemoryWindow::columnWidth(int column) const
{
    std::lock_guard lock(m_mutex);
    return valueOr(m_columnWidths, column, -1);
}

std::vector<MemoryWindow::Row> MemoryWindow::rows() const
{
    std::lock_guard lock(m_mutex);
    return m_states.rows();
}

std::vector<net::Bytes> MemoryWindow::coverImages() const
{
    std::lock_guard lock(m_mutex);
    return m_covers;
}

int MemoryWindow::selectedRow() const
{
    std::lock_guard lock(m_mutex);
    return m_selectedRow;
}

void MemoryWindow::setDateTime(std::string const& control, net::DateTime const& value)
{
    std::lock_guard lock(m_mutex);
    m_dates.insert_or_assign(control, value);
}

// Replaces any earlier hook; an empty function turns the hook off, since messageBox() tests it
// before calling.
void MemoryWindow::onMessageBox(std::function<void(std::string const&)> hook)
{
    std::lock_guard lock(m_mutex);
    m_messageHook = std::move(hook);
}

}  // namespace app
