/*
 * Holds the two file-type tables in memory, loads them from files in one folder, saves them back
 * there, and answers lookups by file name. Each setter keeps the raw lines as given, for saving
 * and for the dialogs. Beside them it builds a parsed, upper-cased copy that the lookups scan, so
 * the raw and parsed vectors must only change together through SetImageTable and SetTextMasks.
 * Lookups fold the name once and return on the first matching rule, so table order decides which
 * rule applies.
 */
#include "client/local/file_types.h"

#include <sys/stat.h>

#include <charconv>

#include "common/mask.h"
#include "common/program.h"
#include "common/text_lines.h"
#include "common/texts.h"

namespace {

// Any entry that stat can reach counts, folders included.
bool FileExists(const std::string &path)
{
    struct stat st { };
    return stat(path.c_str(), &st) == 0;
}

// Reads a table file into `lines`, blank lines dropped. A missing file
// leaves `lines` alone and is no error.
bool LoadTableFile(const std::string &path, std::vector<std::string> &lines)
{
    if (!FileExists(path))
        return true;
    std::vector<std::string> read;
    if (!ReadTextLines(path, read))
        return false;
    // Only spaces and tabs count as blank. An existing file with nothing else in it gives an empty
    // table, not the defaults.
    std::erase_if(read, [](const std::string &line) { return line.find_first_not_of(" \t") == std::string::npos; });
    // Assigned only after a successful read, so a read error leaves the caller's defaults in
    // place.
    lines = std::move(read);
    return true;
}

}  // namespace

const std::vector<std::string> &FileTypeTables::DefaultImageTable()
{
    // Exact names come before the wildcard masks. Since the first match wins, reordering these
    // lines can change the image a name gets.
    static const std::vector<std::string> table = {
        "READ.ME,2", "CONFIG.SYS,2", "WELCOME,18", "README,2",   "INDEX,2",   "*.README,2", "*.TXT,2",  "*.PAS,2",
        "*.DPR,2",   "*.ASM,2",      "*.C,10",     "*.CPP,10",   "*.H,11",    "*.HPP,11",   "*.BAS,2",  "*.BAT,4",
        "*.INI,2",   "*.INF,2",      "*.BBS,2",    "*.HTM,14",   "*.HTML,14", "*.URL,2",    "*.LOG,2",  "*.LST,2",
        "*.CSV,17",  "*.CFG,2",      "*.MSG,17",   "*.INDEX,17", "*.IDX,17",  "*.SFL,17",   "*.EML,17", "*.PL,2",
        "*.PM,2",    "*.CGI,2",      "*.S,2",      "*.SOU,2",    "*.A,2",     "*.HP,2",     "*.JAVA,2", "*.PRG,2",
        "*.CH,2",    "*.DFM,2",      "*.EXE,3",    "*.COM,4",    "*.DLL,5",   "*.VXD,5",    "*.DRV,5",  "*.386,5",
        "*.DAT,5",   "*.HLP,6",      "*.CNT,6",    "*.GIF,7",    "*.JPG,7",   "*.JPEG,7",   "*.BMP,7",  "*.PCX,7",
        "*.TIF,7",   "*.PSD,7",      "*.PDF,15",   "*.MPG,16",   "*.MP3,16",  "*.RA,16",    "*.RAM,16", "*.REAL,16",
        "*.MIDI,16", "*.MID,16",     "*.WAV,16",   "*.VOC,16",   "*.FLI,16",  "*.ZIP,19",   "*.Z,19",   "*.LZH,19",
        "*.CAB,19",  "*.ARJ,19",     "*.RAR,19",   "*.DOC,20",   "*.WRI,20",  "*.RTF,20",   "*.EXL,13", "*.PPT,18",
        "*.TMP,8",   "*.TEMP,8",     "*.~~~,8",
    };
    return table;
}

const std::vector<std::string> &FileTypeTables::DefaultTextMasks()
{
    static const std::vector<std::string> masks = {
        "MESSAGE", "INFO",    "READ",  "READ.ME", "CONFIG.SYS", "README", "INDEX", "*.README", "*.INFO", "*.TXT",
        "*.PAS",   "*.DPR",   "*.ASM", "*.C",     "*.CPP",      "*.H",    "*.HPP", "*.BAS",    "*.BAT",  "*.INI",
        "*.INF",   "*.BBS",   "*.HTM", "*.HTML",  "*.URL",      "*.LOG",  "*.LST", "*.CSV",    "*.CFG",  "*.MSG",
        "*.RTF",   "*.INDEX", "*.IDX", "*.SFL",   "*.EML",      "*.CNT",  "*.PL",  "*.PM",     "*.CGI",  "*.S",
        "*.SOU",   "*.A",     "*.HP",  "*.JAVA",  "*.PRG",      "*.CH",   "*.DFM",
    };
    return masks;
}

FileTypeTables::FileTypeTables() : FileTypeTables(ProgramPath())
{ }

FileTypeTables::FileTypeTables(std::string folder) : folder_(std::move(folder))
{
    SetImageTable(DefaultImageTable());
    SetTextMasks(DefaultTextMasks());
}

bool FileTypeTables::LoadFileTables()
{
    // Starts from the defaults, not the current tables, so a table whose file is missing or
    // unreadable goes back to its defaults.
    std::vector<std::string> image = DefaultImageTable();
    std::vector<std::string> text = DefaultTextMasks();
    // Both files are tried even when the first one fails; only the result combines them.
    const bool imageRead = LoadTableFile(folder_ + kImageTableFile, image);
    const bool textRead = LoadTableFile(folder_ + kTextMaskFile, text);
    SetImageTable(std::move(image));
    SetTextMasks(std::move(text));
    return imageRead && textRead;
}

bool FileTypeTables::SaveFileTables() const
{
    // The && skips writing the text file when the image table cannot be written.
    return WriteTextLines(folder_ + kImageTableFile, imageLines_) &&
        WriteTextLines(folder_ + kTextMaskFile, textMasks_);
}

// Masks are kept in capitals, so the name is folded once per lookup rather
// than once per mask; matching capitals exactly is matching ignoring case.
int FileTypeTables::FileTypeIcon(const std::string &name) const
{
    const std::string upper = UpperAscii(name);
    for (const auto &rule : imageRules_) {
        if (MatchMask(false, rule.mask, upper))
            return rule.image;
    }
    return 0;
}

bool FileTypeTables::IsTextFile(const std::string &name) const
{
    const std::string upper = UpperAscii(name);
    for (const auto &mask : upperTextMasks_) {
        if (MatchMask(false, mask, upper))
            return true;
    }
    return false;
}

void FileTypeTables::SetImageTable(std::vector<std::string> lines)
{
    imageLines_ = std::move(lines);
    // Rebuilt from scratch on every set. imageLines_ keeps unusable lines too, so saving writes
    // back exactly what was given.
    imageRules_.clear();
    imageRules_.reserve(imageLines_.size());
    for (const auto &line : imageLines_) {
        const int image = LineImageIndex(line);
        // A line whose index is missing, not a number or negative stays in imageLines_ but is
        // never matched.
        if (image >= 0)
            imageRules_.push_back({UpperAscii(LineMask(line)), image});
    }
}

void FileTypeTables::SetTextMasks(std::vector<std::string> masks)
{
    textMasks_ = std::move(masks);
    // Parallel to textMasks_ and upper-cased here, so IsTextFile only has to fold the name.
    upperTextMasks_.clear();
    upperTextMasks_.reserve(textMasks_.size());
    for (const auto &mask : textMasks_)
        upperTextMasks_.push_back(UpperAscii(mask));
}

bool FileTypeTables::MaskFitsLine(const std::string &mask)
{
    return mask.find(',') == std::string::npos;
}

std::string FileTypeTables::LineMask(const std::string &line)
{
    // Takes the text before the first comma. With no comma, npos makes this the whole line.
    return line.substr(0, line.find(','));
}

int FileTypeTables::LineImageIndex(const std::string &line)
{
    // The last comma is used here and the first in LineMask, so for "a,b,3" the mask is "a" and
    // the index is 3. MaskFitsLine keeps stored masks free of commas.
    const size_t comma = line.rfind(',');
    if (comma == std::string::npos)
        return -1;
    // Spaces around the number are skipped, tabs are not. For "*.C, 10 ", first lands on "1" and
    // last on "0".
    size_t first = line.find_first_not_of(' ', comma + 1);
    size_t last = line.find_last_not_of(' ');
    if (first == std::string::npos || last < first)
        return -1;
    int value = -1;
    const char *begin = line.data() + first;
    const char *end = line.data() + last + 1;
    // from_chars must consume the whole trimmed range: "*.C,10" gives 10, while "*.C,1x" gives -1
    // because ptr stops before end.
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || value < 0)
        return -1;
    return value;
}

std::string FileTypeTables::MakeLine(const std::string &mask, int imageIndex)
{
    // The inverse of LineMask and LineImageIndex for a comma-free mask: ("*.C", 10) gives
    // "*.C,10".
    return mask + "," + std::to_string(imageIndex);
}
