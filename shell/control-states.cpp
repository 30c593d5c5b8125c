/*
 * Keeps each control's text, tick, progress position and maximum in maps keyed by control name,
 * plus a vector of list rows, and answers fixed defaults for anything never written. Progress
 * positions are held at the maximum from both sides: a position is clamped when it is set, and a
 * lowered maximum pulls an existing position down.
 */
#include "shell/control-states.h"

#include <algorithm>

namespace app {

namespace {

// The same default that progressMaximum answers, so a position set before any maximum is clamped
// against 100.
constexpr int UnsetMaximum = 100;

// The maps compare with std::less<>, so find accepts the string_view key without building a
// std::string.
template <typename Map, typename Value>
Value valueOr(Map const& map, std::string_view key, Value fallback)
{
    auto const found = map.find(key);
    return found == map.end() ? fallback : found->second;
}

}  // namespace

std::string ControlStates::text(std::string_view control) const
{
    return valueOr(m_texts, control, std::string());
}

void ControlStates::setText(std::string_view control, std::string const& text)
{
    m_texts.insert_or_assign(std::string(control), text);
}

bool ControlStates::isChecked(std::string_view control) const
{
    return valueOr(m_checked, control, false);
}

void ControlStates::setChecked(std::string_view control, bool checked)
{
    m_checked.insert_or_assign(std::string(control), checked);
}

int ControlStates::progressPosition(std::string_view control) const
{
    return valueOr(m_positions, control, 0);
}

int ControlStates::progressMaximum(std::string_view control) const
{
    return valueOr(m_maxima, control, UnsetMaximum);
}

int ControlStates::setProgressPosition(std::string_view control, int position)
{
    // Only the top is held. With no maximum set, 150 becomes 100 and stays 100 even if the maximum
    // is later raised to 200; a negative position is kept as given.
    int const held = std::min(position, progressMaximum(control));
    m_positions.insert_or_assign(std::string(control), held);
    return held;
}

void ControlStates::setProgressMaximum(std::string_view control, int maximum)
{
    m_maxima.insert_or_assign(std::string(control), maximum);
    // Only a position already written is lowered, e.g. 80 becomes 50 under a new maximum of 50; an
    // unwritten one stays absent and still reads 0.
    if (auto const position = m_positions.find(control); position != m_positions.end())
        position->second = std::min(position->second, maximum);
}

void ControlStates::clearRows()
{
    m_rows.clear();
}

int ControlStates::appendRow()
{
    m_rows.emplace_back();
    // The new row comes last, with no cells and check state 0.
    return static_cast<int>(m_rows.size()) - 1;
}

int ControlStates::rowCount() const
{
    return static_cast<int>(m_rows.size());
}

ControlStates::Row const* ControlStates::rowAt(int row) const
{
    // Pointers into m_rows go stale on appendRow or clearRows; the methods here use them only
    // within one call.
    return row >= 0 && row < rowCount() ? &m_rows[static_cast<std::size_t>(row)] : nullptr;
}

ControlStates::Row* ControlStates::rowAt(int row)
{
    return row >= 0 && row < rowCount() ? &m_rows[static_cast<std::size_t>(row)] : nullptr;
}

std::string ControlStates::cellText(int row, int column) const
{
    Row const* at = rowAt(row);
    if (at == nullptr)
        return {};
    auto const found = at->cells.find(column);
    return found == at->cells.end() ? std::string() : found->second;
}

bool ControlStates::setCellText(int row, int column, std::string const& text)
{
    Row* at = rowAt(row);
    if (at != nullptr)
        at->cells[column] = text;
    return at != nullptr;
}

bool ControlStates::setCellImage(int row, int column, int imageIndex)
{
    Row* at = rowAt(row);
    if (at != nullptr)
        at->images[column] = imageIndex;
    return at != nullptr;
}

int ControlStates::rowCheckState(int row) const
{
    Row const* at = rowAt(row);
    return at != nullptr ? at->checkState : 0;
}

bool ControlStates::setRowCheckState(int row, int state)
{
    Row* at = rowAt(row);
    if (at != nullptr)
        at->checkState = state;
    return at != nullptr;
}

}  // namespace app
