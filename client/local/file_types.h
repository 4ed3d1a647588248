#pragma once
#include <string>
#include <vector>

// The two user-editable tables that decide how files are treated by name:
// the file-type table ("mask,imageIndex" lines; image 0 is a plain file,
// 1 a folder, 2 and above file types) and the text-file mask list. Masks
// are matched with MatchMask, ignoring case; the first matching line wins.
class FileTypeTables {
public:
    static constexpr const char *kImageTableFile = "image.IDX";
    static constexpr const char *kTextMaskFile = "text.IDX";

    static const std::vector<std::string> &DefaultImageTable();
    static const std::vector<std::string> &DefaultTextMasks();

    // Starts with the default tables; the files live in `folder` (with its
    // trailing "/"), the program folder unless told otherwise.
    FileTypeTables();
    explicit FileTypeTables(std::string folder);

    const std::string &Folder() const { return folder_; }

    // Each table comes from its file when the file exists, else from the
    // defaults. False when a file exists but cannot be read (that table then
    // keeps its defaults).
    [[nodiscard]] bool LoadFileTables();
    // Writes both tables, one line each ended by CR LF, replacing the files
    // atomically. False (errno set) when a file cannot be written.
    [[nodiscard]] bool SaveFileTables() const;

    // Image index of the first line whose mask (text before the first ",")
    // accepts the name; the index is the number after the last ",". Lines
    // whose index is not a number are passed over. 0 when none matches.
    int FileTypeIcon(const std::string &name) const;
    bool IsTextFile(const std::string &name) const;

    const std::vector<std::string> &ImageTable() const { return imageLines_; }
    const std::vector<std::string> &TextMasks() const { return textMasks_; }
    void SetImageTable(std::vector<std::string> lines);
    void SetTextMasks(std::vector<std::string> masks);

    // The parts of one file-type line. The mask ends at the first ",", so a
    // mask with a comma cannot be stored.
    static bool MaskFitsLine(const std::string &mask);
    static std::string LineMask(const std::string &line);
    static int LineImageIndex(const std::string &line);  // -1 when not a number
    static std::string MakeLine(const std::string &mask, int imageIndex);

private:
    struct ImageRule {
        std::string mask;
        int image;
    };
    std::string folder_;
    std::vector<std::string> imageLines_;
    std::vector<ImageRule> imageRules_;  // the usable lines, parsed once, masks in capitals
    std::vector<std::string> textMasks_;
    std::vector<std::string> upperTextMasks_;
};
