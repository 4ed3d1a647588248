/*
 * Converts between the permission dialog's nine boxes and the mode number they stand for, and
 * builds the chmod command.
 */
#include "client/remote/permission_mode.h"

namespace {

// Each weight is an octal bit value written in decimal, so the sum reads as three octal digits.
constexpr std::array<int, 9> kWeights = {400, 200, 100, 40, 20, 10, 4, 2, 1};

}  // namespace

int PermissionValue(const PermissionBoxes &boxes)
{
    int value = 0;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i])
            value += kWeights[i];
    // Owner read and write, group read and others read give 400+200+40+4 = 644.
    return value;
}

bool PermissionBoxesFromText(const std::string &text, PermissionBoxes &boxes)
{
    if (text.size() > 3)
        return false;
    for (char c : text)
        if (c < '0' || c > '7')
            return false;
    // Left-padding right-aligns the digits. For example, "75" becomes "075", which gives group rwx
    // and others r-x.
    std::string digits = std::string(3 - text.size(), '0') + text;
    for (size_t group = 0; group < 3; ++group) {
        int digit = digits[group] - '0';
        boxes[group * 3] = (digit & 4) != 0;
        boxes[group * 3 + 1] = (digit & 2) != 0;
        boxes[group * 3 + 2] = (digit & 1) != 0;
    }
    return true;
}

std::string ChmodCommand(int mode, const std::string &name)
{
    return "SITE CHMOD " + std::to_string(mode) + " " + name;
}
