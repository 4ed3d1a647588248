#pragma once
#include <string>

class IniFile;
class QWidget;

// Every window keeps its placement in a section of its own, named after the
// window: "WindowStyle" (0 normal, 1 minimised, 2 maximised) and the outer
// bounds "Height", "Width", "TOP", "Left" (for a maximised window its
// maximised bounds).
enum class WindowStyleCode { Normal = 0, Minimized = 1, Maximized = 2 };

// Places the window as its section says; keys that are missing or unusable
// keep what the window has. A window stored minimised comes back normal: a
// window (above all a modal one) that opens as an icon looks like a hang.
// A stored rectangle that lies off every screen keeps the window's own
// position. Call before the window is shown.
void LoadWindowGeometry(const IniFile &ini, const std::string &section, QWidget &window);
// Writes the window's state and outer bounds into its section.
void SaveWindowGeometry(IniFile &ini, const std::string &section, const QWidget &window);

// Loads the window's placement when it is first shown and saves it whenever
// it is hidden or closed (accept/reject of a dialog hide it without a close
// event). The keeper lives as a child of the window; `ini` must outlive it.
void KeepWindowGeometry(QWidget &window, IniFile &ini, const std::string &section);

// A list view's view style, kept in its window's section under the list
// view's name.
enum class ListViewStyle { Report = 0, SmallIcon = 1, LargeIcon = 2, List = 3 };

ListViewStyle ReadListViewStyle(const IniFile &ini, const std::string &section, const std::string &listView,
                                ListViewStyle def);
void WriteListViewStyle(IniFile &ini, const std::string &section, const std::string &listView, ListViewStyle style);
