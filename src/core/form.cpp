/*
 * Writes one entry to the general log, followed by a blank line that separates it from the next
 * entry.
 */
#include "core/form.hpp"

#include <string>

#include "support/text_codec.hpp"

namespace quillary {

void appendLog(Form& form, std::string_view message) {
  form.runSerialized([&] {
    if (!form.checked(ctl::ShowLog)) return;
    std::string entry(message);
    entry += "\r\n\r\n";
    if (gbkLength(form.text(ctl::LogBox)) <= 3000) {
      form.appendText(ctl::LogBox, entry);
    } else {
      form.setText(ctl::LogBox, entry);
    }
  });
}

}  // namespace quillary
