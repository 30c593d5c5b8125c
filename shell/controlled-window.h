#pragma once

#include "shell/window.h"

namespace net {
class JobControl;
}

namespace app {

// The window as a worker sees it. Each write tests the worker's control and
// writes in one window step, so once the stop handler (run as a step of its
// own) has returned, no write of that worker reaches the window. While the
// job is paused a write is held until continue, unless the view is made for
// the display that must go on during a pause (the countdown of a refusal
// wait), which only stops. Reads made after the stop answer empty values.
class ControlledWindow : public Window {
public:
    enum class OnPause { Hold, Write };

    ControlledWindow(Window& window, net::JobControl& control, OnPause onPause = OnPause::Hold);

    std::string text(std::string_view control) override;
    void setText(std::string_view control, std::string const& text) override;
    bool isChecked(std::string_view control) override;
    void setChecked(std::string_view control, bool checked) override;
    void setVisible(std::string_view control, bool visible) override;
    bool isShown(std::string_view control) override;
    void setEnabled(std::string_view control, bool enabled) override;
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
    void offerVerification(std::string const& address) override;
    void windowStep(std::function<void()> const& step) override;

private:
    [[nodiscard]] bool mayRead() const;
    // Runs `write` in one window step with the test of the control; waits
    // out a pause and tries again. False when it was dropped (stopped, or
    // the window is closing).
    bool guardedWrite(std::function<void()> const& write);

    Window& m_window;
    net::JobControl& m_control;
    OnPause const m_onPause;
};

}  // namespace app
