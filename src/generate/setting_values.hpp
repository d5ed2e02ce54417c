#pragma once
// Numbers typed into the window's edit boxes. A text that is not a number counts
// as 0; leading blanks and a sign are allowed and reading stops at the first
// character that does not belong to the number.
#include <string_view>

#include "core/form.hpp"

namespace quillary {

long long parseInteger(std::string_view text);
// False for a number too large for parseInteger (which then reads 0): a value to
// correct, not a quiet zero.
bool integerInRange(std::string_view text);
double parseReal(std::string_view text);

inline long long readInteger(Form& form, ControlId id) { return parseInteger(form.text(id)); }
inline double readReal(Form& form, ControlId id) { return parseReal(form.text(id)); }

}  // namespace quillary
