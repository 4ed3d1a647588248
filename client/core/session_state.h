#pragma once
#include <QString>

#include <cstdint>
#include <string>

// The connection state and busy marks of the main window, shared by every
// subsystem class of the form. A command that talks to the server tests the
// marks it depends on and holds them for its whole run with a BusyGuard.
class SessionState {
public:
    bool SessionOpen = false;
    bool CommandBusy = false;
    bool DownloadBusy = false;
    bool UploadBusy = false;
    bool RepairBusy = false;
    bool ProxySession = false;
    std::string CurrentRemoteDir;  // normalised; empty while disconnected

    // Set by every per-file transfer step and read by the progress display;
    // both keep the last transfer's values until the next step replaces them.
    QString TransferLabel;  // "文件名“<remote name>”"
    std::int64_t ProgressTotal = 0;  // bytes of the file being moved: 100 percent
};

// Holds one busy mark for a scope. Acquiring fails (Held() false) when the
// mark is already set, so two commands never share one mark; only the guard
// that set a mark clears it again.
class BusyGuard {
public:
    explicit BusyGuard(bool &mark);
    ~BusyGuard();
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

    bool Held() const { return mark_ != nullptr; }
    explicit operator bool() const { return Held(); }

private:
    bool *mark_;
};
