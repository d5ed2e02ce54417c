/*
 * Keeps each control's state in a map keyed by control name, filled from the control table at
 * construction, and guards every read and write with one recursive mutex. Text changes and
 * messages reach the observer while that lock is held. runSerialized runs its function under the
 * same lock, and the recursive mutex lets that function call the other methods on the same thread
 * without deadlock.
 */
#include "core/memory_form.hpp"

namespace quillary {

MemoryForm::MemoryForm() {
  for (const ControlSpec& spec : controlTable()) {
    Control& c = controls_[std::string(spec.name)];
    // Edit boxes start with their default text; every other kind of control starts with its
    // caption.
    c.text = std::string(spec.kind == ControlKind::EditBox ? spec.defaultText : spec.caption);
    c.checked = spec.defaultChecked;
    c.masked = spec.password;
  }
}

MemoryForm::Control& MemoryForm::slot(ControlId id) {
  auto it = controls_.find(id);
  // A name that is not in the table gets a fresh control on first use: empty text, unchecked,
  // enabled and unmasked.
  if (it == controls_.end()) it = controls_.emplace(std::string(id), Control{}).first;
  return it->second;
}

std::string MemoryForm::text(ControlId id) {
  std::lock_guard lock(mutex_);
  return slot(id).text;
}

void MemoryForm::setText(ControlId id, std::string_view text) {
  std::lock_guard lock(mutex_);
  slot(id).text = std::string(text);
  if (observer_) observer_(id, text, false);
}

void MemoryForm::appendText(ControlId id, std::string_view text) {
  std::lock_guard lock(mutex_);
  // The observer receives only the appended piece, not the control's whole text.
  slot(id).text += text;
  if (observer_) observer_(id, text, false);
}

bool MemoryForm::checked(ControlId id) {
  std::lock_guard lock(mutex_);
  return slot(id).checked;
}

void MemoryForm::setChecked(ControlId id, bool on) {
  std::lock_guard lock(mutex_);
  const ControlSpec* spec = findControl(id);
  // Only checking a grouped button clears its group; unchecking touches no other control. The loop
  // clears the button itself too, and the line below then sets it.
  if (on && spec && !spec->radioGroup.empty()) {
    // Radio buttons of one group exclude each other.
    for (const ControlSpec& other : controlTable()) {
      if (other.radioGroup == spec->radioGroup) slot(other.name).checked = false;
    }
  }
  slot(id).checked = on;
}

bool MemoryForm::enabled(ControlId id) {
  std::lock_guard lock(mutex_);
  return slot(id).enabled;
}

void MemoryForm::setEnabled(ControlId id, bool on) {
  std::lock_guard lock(mutex_);
  slot(id).enabled = on;
}

void MemoryForm::showMessage(std::string_view message) {
  std::lock_guard lock(mutex_);
  messages_.emplace_back(message);
  // A message reaches the observer with an empty control id and isMessage set.
  if (observer_) observer_({}, message, true);
}

void MemoryForm::runSerialized(const std::function<void()>& fn) {
  std::lock_guard lock(mutex_);
  fn();
}

void MemoryForm::setMasked(ControlId id, bool on) {
  std::lock_guard lock(mutex_);
  slot(id).masked = on;
}

bool MemoryForm::masked(ControlId id) {
  std::lock_guard lock(mutex_);
  return slot(id).masked;
}

std::vector<std::string> MemoryForm::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

void MemoryForm::setObserver(Observer observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

}  // namespace quillary
