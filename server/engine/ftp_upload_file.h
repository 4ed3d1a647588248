#pragma once
#include <cstdint>
#include <string>

// The local file that an upload writes.
//
// An upload from the start goes to a hidden temporary file in the same
// folder, which replaces the target when the upload ends: a crash never
// leaves a half-written file in place of the old one. A resumed upload
// (a restart offset) or an append writes the file in place from the offset.
// Errors raise EFtpCtrlSocketException with the system's text.
class TFtpUploadFile {
public:
    // inPlace: write into `path` itself from `offset`; truncateAtOffset
    // drops whatever an existing file holds beyond the offset.
    TFtpUploadFile(std::string path, bool inPlace, int64_t offset, bool truncateAtOffset);
    // An upload still open is committed: what arrived is kept.
    ~TFtpUploadFile();
    TFtpUploadFile(const TFtpUploadFile &) = delete;
    TFtpUploadFile &operator=(const TFtpUploadFile &) = delete;

    void Write(const char *data, size_t size);
    // Closes the file; a temporary file replaces the target.
    void Commit();
    // Closes the file; a temporary file is removed and the target left as it was.
    void Discard();

private:
    std::string path_;
    std::string tempPath_;  // empty when writing in place
    int fd_ = -1;
    void OpenTemporary();
    void OpenInPlace(int64_t offset, bool truncateAtOffset);
    void CloseDescriptor();
};
