#pragma once
#include <array>
#include <string>

// The nine boxes of the permission dialog, owner read/write/execute first,
// then group, then others, and the mode they stand for: three octal digits
// written as a decimal number (read+write for all is 666).
using PermissionBoxes = std::array<bool, 9>;

int PermissionValue(const PermissionBoxes &boxes);

// The mode text as typed into the value field: up to three octal digits,
// right-aligned like chmod's ("4" is others-read). False for any other
// text; an empty field ticks nothing.
bool PermissionBoxesFromText(const std::string &text, PermissionBoxes &boxes);

// "SITE CHMOD 644 name".
std::string ChmodCommand(int mode, const std::string &name);
