#pragma once
// A thread-safe in-memory Form that starts from the control table's defaults.
// Used by the tests and the batch program. Messages are recorded, and passed to an
// optional sink, without waiting.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/form.hpp"

namespace quillary {

class MemoryForm : public Form {
 public:
  MemoryForm();
  std::string text(ControlId id) override;
  void setText(ControlId id, std::string_view text) override;
  void appendText(ControlId id, std::string_view text) override;
  bool checked(ControlId id) override;
  void setChecked(ControlId id, bool on) override;
  bool enabled(ControlId id) override;
  void setEnabled(ControlId id, bool on) override;
  void showMessage(std::string_view message) override;
  void runSerialized(const std::function<void()>& fn) override;
  void setMasked(ControlId id, bool on) override;
  bool masked(ControlId id) override;

  std::vector<std::string> messages() const;
  // Called (inside the form's lock) after every text change and message.
  using Observer = std::function<void(ControlId id, std::string_view text, bool isMessage)>;
  void setObserver(Observer observer);

 private:
  struct Control {
    std::string text;
    bool checked = false;
    bool enabled = true;
    bool masked = false;
  };
  Control& slot(ControlId id);

  mutable std::recursive_mutex mutex_;
  std::map<std::string, Control, std::less<>> controls_;
  std::vector<std::string> messages_;
  Observer observer_;
};

}  // namespace quillary
