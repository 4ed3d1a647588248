#pragma once
#include <QIcon>

// An icon of the desktop's theme by its freedesktop name, or its monochrome
// "-symbolic" form where the theme has only that; Adwaita stands in for a
// desktop without a theme. Null when neither exists, so that a tool button
// shows its text instead.
QIcon ThemedIcon(const char *name);
