#pragma once
#include <cstdint>
#include <string>

#include "server/engine/ftp_file_view.h"

// The local file that an upload writes, reached through the folder
// descriptor that the session resolved when the data arrived.
//
// An upload from the start goes to a temporary file in the same folder
// (a name no command can reach), which replaces the target only when the
// upload is committed: an upload cut short or a crash never leaves partial
// data in place of the old file. A resumed upload (a restart offset) or an
// append writes the file in place, so that what arrived is kept for the
// next resume; an append writes at the file's end at each write.
// Errors raise EFtpCtrlSocketException with the system's text.
class TFtpUploadFile {
public:
    enum class TMode { Fresh, Resume, Append };

    // Resume drops whatever an existing file holds beyond `offset` and
    // writes from there.
    TFtpUploadFile(TFtpEntryRef target, TMode mode, int64_t offset);
    // An upload that was neither committed nor discarded is discarded.
    ~TFtpUploadFile();
    TFtpUploadFile(const TFtpUploadFile &) = delete;
    TFtpUploadFile &operator=(const TFtpUploadFile &) = delete;

    void Write(const char *data, size_t size);
    // Closes the file; a temporary file replaces the target.
    void Commit();
    // Closes the file; a temporary file is removed and the target left as
    // it was. A file written in place keeps what arrived.
    void Discard();

private:
    TFtpEntryRef target_;
    std::string tempName_;  // empty when writing in place
    int fd_ = -1;
    void OpenTemporary();
    void OpenInPlace(TMode mode, int64_t offset);
    void CloseDescriptor();
};
