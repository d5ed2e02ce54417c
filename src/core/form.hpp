#pragma once
// The window's controls are the settings: jobs read a control when they need its
// value and write their progress into labels and log boxes. Form is that surface,
// served by the Qt window, by MemoryForm (tests, batch) and by JobForm (a job's
// stop-guarded view).
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "core/controls.hpp"

namespace quillary {

class Form {
 public:
  virtual ~Form() = default;
  // Texts are UTF-8. For a button the text is its caption; for a check box or radio
  // button its caption too.
  virtual std::string text(ControlId id) = 0;
  virtual void setText(ControlId id, std::string_view text) = 0;
  virtual void appendText(ControlId id, std::string_view text) = 0;
  virtual bool checked(ControlId id) = 0;
  virtual void setChecked(ControlId id, bool on) = 0;
  virtual bool enabled(ControlId id) = 0;
  virtual void setEnabled(ControlId id, bool on) = 0;
  // OK-only message box owned by the window; blocks the caller until it is closed.
  virtual void showMessage(std::string_view message) = 0;
  // Runs fn as one step, serialised with every other call on this form (the Qt
  // window: on the window thread). Calls on the form from inside fn are allowed.
  virtual void runSerialized(const std::function<void()>& fn) = 0;
  // Password entry on or off for an edit box ("编辑框_密钥" under "选择框_密钥隐藏").
  // Forms without a screen keep nothing but may remember it.
  virtual void setMasked(ControlId /*id*/, bool /*on*/) {}
  virtual bool masked(ControlId /*id*/) { return false; }
  // Progress of the job of button `job`, for a front end that shows it: `done` of
  // `total` steps (total 0: a count without an end), with the time still expected
  // (negative: not known). Forms without such a display ignore it.
  virtual void showProgress(ControlId /*job*/, long long /*done*/, long long /*total*/,
                            std::chrono::milliseconds /*remaining*/) {}
};

// The general log on the "日志" tab: written only while "选择框1" is checked; an
// entry is appended while the box holds at most 3000 GBK bytes, otherwise it
// replaces the box's text. One serialised step, so entries never interleave.
void appendLog(Form& form, std::string_view message);

}  // namespace quillary
