#pragma once
#include <string>

// The caption of a cached remote text file: its folder without trailing
// "/", then "/ : " and its name ("/pub/" and "/pub" give one key; at the
// root "/ : name"). Listings are cached under their folder alone. The
// captions are stored in the host's cache file, so this form stays.
inline std::string CacheKey(const std::string &folder, const std::string &name)
{
    size_t end = folder.size();
    while (end > 0 && folder[end - 1] == '/')
        --end;
    return folder.substr(0, end) + "/ : " + name;
}
