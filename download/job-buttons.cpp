/*
 * Shows only the buttons that fit the job's state: start when idle, pause while running, continue
 * when paused, and stop in every state but idle.
 */
#include "download/job-buttons.h"

#include "shell/control-names.h"
#include "shell/window.h"

namespace download {

namespace controls = app::controls;

void ShowButtons(app::Window& window, ButtonState state)
{
    window.setVisible(controls::StartButton, state == ButtonState::Idle);
    window.setVisible(controls::PauseButton, state == ButtonState::Running);
    window.setVisible(controls::ContinueButton, state == ButtonState::Paused);
    window.setVisible(controls::StopButton, state != ButtonState::Idle);
}

}  // namespace download
