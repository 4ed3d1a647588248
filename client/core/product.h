#pragma once

// The client's name as its windows and boxes show it.
inline constexpr const char *kProductTitle = "Ambrel2000 中文版";
