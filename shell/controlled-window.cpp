/*
 * Wraps a Window for a worker. Every write goes through guardedWrite, which tests the job
 * control's stop and pause flags and makes the write inside the same window step. Each read is
 * passed on only while the job is not stopped, and otherwise answers an empty string, false, 0 or
 * a default date. The OnPause choice, fixed at construction, decides whether a paused job's writes
 * wait for continue or go straight through.
 */
#include "shell/controlled-window.h"

#include "base/job-control.h"

namespace app {

ControlledWindow::ControlledWindow(Window& window, net::JobControl& control, OnPause onPause)
    : m_window(window)
    , m_control(control)
    , m_onPause(onPause)
{
}

bool ControlledWindow::mayRead() const
{
    // Only a stop matters to reads; a paused job still reads the real window.
    return !m_control.isStopped();
}

bool ControlledWindow::guardedWrite(std::function<void()> const& write)
{
    for (;;) {
        // Dropped is the starting value, so a step the window never runs (the header ties this to
        // closing) counts as dropped.
        enum class Outcome { Dropped, Held, Written } outcome = Outcome::Dropped;
        m_window.windowStep([&] {
            if (m_control.isStopped())
                return;
            // Under OnPause::Write the pause is not tested, so writes go through during a pause
            // and only a stop drops them.
            if (m_onPause == OnPause::Hold && m_control.isPaused()) {
                outcome = Outcome::Held;
                return;
            }
            write();
            outcome = Outcome::Written;
        });
        // Held loops. After the checkpoint the stop and pause tests are made again in a fresh
        // step, so a stop that arrives during the pause drops the held write.
        if (outcome != Outcome::Held)
            return outcome == Outcome::Written;
        // Outside the step, so the continue and stop handlers can run.
        if (!m_control.checkpoint())
            return false;
    }
}

// Forwarded without testing the job control.
void ControlledWindow::windowStep(std::function<void()> const& step)
{
    m_window.windowStep(step);
}

std::string ControlledWindow::text(std::string_view control)
{
    return mayRead() ? m_window.text(control) : std::string();
}

void ControlledWindow::setText(std::string_view control, std::string const& text)
{
    guardedWrite([&] { m_window.setText(control, text); });
}

bool ControlledWindow::isChecked(std::string_view control)
{
    return mayRead() && m_window.isChecked(control);
}

bool ControlledWindow::isShown(std::string_view control)
{
    return mayRead() && m_window.isShown(control);
}

void ControlledWindow::setChecked(std::string_view control, bool checked)
{
    guardedWrite([&] { m_window.setChecked(control, checked); });
}

void ControlledWindow::setVisible(std::string_view control, bool visible)
{
    guardedWrite([&] { m_window.setVisible(control, visible); });
}

void ControlledWindow::setEnabled(std::string_view control, bool enabled)
{
    guardedWrite([&] { m_window.setEnabled(control, enabled); });
}

int ControlledWindow::progressPosition(std::string_view control)
{
    return mayRead() ? m_window.progressPosition(control) : 0;
}

int ControlledWindow::progressMaximum(std::string_view control)
{
    // After a stop this answers 0, like the other numeric reads.
    return mayRead() ? m_window.progressMaximum(control) : 0;
}

void ControlledWindow::setProgressPosition(std::string_view control, int position)
{
    guardedWrite([&] { m_window.setProgressPosition(control, position); });
}

void ControlledWindow::setProgressMaximum(std::string_view control, int maximum)
{
    guardedWrite([&] { m_window.setProgressMaximum(control, maximum); });
}

void ControlledWindow::appendLog(std::string const& entry)
{
    guardedWrite([&] { m_window.appendLog(entry); });
}

void ControlledWindow::clearRows()
{
    guardedWrite([&] { m_window.clearRows(); });
}

int ControlledWindow::appendRow()
{
    // Stays -1 when the write is dropped, so the caller can tell that no row was added.
    int row = -1;
    guardedWrite([&] { row = m_window.appendRow(); });
    return row;
}

int ControlledWindow::rowCount()
{
    return mayRead() ? m_window.rowCount() : 0;
}

std::string ControlledWindow::cellText(int row, int column)
{
    return mayRead() ? m_window.cellText(row, column) : std::string();
}

void ControlledWindow::setCellText(int row, int column, std::string const& text)
{
    guardedWrite([&] { m_window.setCellText(row, column, text); });
}

void ControlledWindow::setCellImage(int row, int column, int imageIndex)
{
    guardedWrite([&] { m_window.setCellImage(row, column, imageIndex); });
}

int ControlledWindow::rowCheckState(int row)
{
    return mayRead() ? m_window.rowCheckState(row) : 0;
}

void ControlledWindow::setRowCheckState(int row, int state)
{
    guardedWrite([&] { m_window.setRowCheckState(row, state); });
}

void ControlledWindow::setColumnWidth(int column, int width)
{
    guardedWrite([&] { m_window.setColumnWidth(column, width); });
}

void ControlledWindow::selectRow(int row)
{
    guardedWrite([&] { m_window.selectRow(row); });
}

int ControlledWindow::addCoverImage(net::Bytes const& picture)
{
    // As with appendRow, -1 means the picture was not added.
    int index = -1;
    guardedWrite([&] { index = m_window.addCoverImage(picture); });
    return index;
}

net::DateTime ControlledWindow::dateTime(std::string_view control)
{
    return mayRead() ? m_window.dateTime(control) : net::DateTime{};
}

// Under OnPause::Hold a paused job's box waits for continue like any write, and a stopped job's
// box is never shown.
void ControlledWindow::messageBox(std::string const& text)
{
    // The box waits for the user, so it cannot be part of a step: the test
    // is made in one, and the box shown after it.
    if (guardedWrite([] {}))
        m_window.messageBox(text);
}

void ControlledWindow::offerVerification(std::string const& address)
{
    guardedWrite([&] { m_window.offerVerification(address); });
}

void ControlledWindow::processEvents()
{
    // After a stop, this worker no longer pumps the window's events.
    if (mayRead())
        m_window.processEvents();
}

}  // namespace app
