#pragma once
// The window's job buttons and its other button actions, one row each. A job's row
// names its entry (`void runXxx(JobContext&)`) and its pre-start check; an action's
// row names the function its control runs, and whether it may wait on the network.
#include <functional>
#include <vector>

#include "app/app_environment.hpp"
#include "app/worker_task.hpp"

namespace quillary {

// One row per job button: collection, import, screening, conversion, generation,
// text rewriting.
std::vector<JobSpec> jobTable();

// A control's click handler that is not a job (credentials test, clearing the
// rewriting page, the two previews).
using ButtonAction = std::function<void(Form&, const AppEnvironment&)>;
struct ButtonActionSpec {
  ControlId control;
  ButtonAction action;  // empty: the control does nothing yet
  // May wait on the network: the window runs it off its thread (with the control
  // disabled) through its form, as it does with pre-start checks. Otherwise it runs
  // on the window thread.
  bool blocking = false;
};
std::vector<ButtonActionSpec> buttonActions();

// The action of a control, or nullptr.
const ButtonActionSpec* findButtonAction(const std::vector<ButtonActionSpec>& actions,
                                         ControlId control);

}  // namespace quillary
