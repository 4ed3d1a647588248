#pragma once
#include <string>
#include <vector>

// The raw command box: a line typed there either names one of the client's
// own commands or goes to the server as it stands.
enum class RawCommand {
    LocalDir,  // show the local folder named by the argument
    LocalUp,
    QuickConnect,
    SiteTable,
    ClearAddressHistory,
    Address,  // the whole line is an address for the address box
    ClearCache,
    RemoteUp,
    GoDir,  // change to the argument and list it
    Refresh,
    Upload,  // select the local rows fitting the argument, then upload
    AsyncUpload,
    SyncUpload,
    AsyncDownload,  // select the remote rows fitting the argument, then download
    SyncDownload,
    Download,
    Run,
    View,
    Edit,
    CreateText,
    Select,  // select the remote rows fitting the argument
    SendToServer,  // no row fits: the line itself is an FTP command
};

struct RawCommandMatch {
    RawCommand Command = RawCommand::SendToServer;
    bool NeedsConnection = true;
    // Everything after the first word and its blanks, as typed.
    std::string Argument;
};

// The first table row whose mask fits the line, letters compared without
// regard to case. The line's own case is kept in the argument.
RawCommandMatch MatchRawCommand(const std::string &line);

// The box's history ("command.IDX"): at most 200 lines, oldest first,
// repeats kept. A new installation starts with the 78 designed items.
class CommandHistory {
public:
    static constexpr size_t kLimit = 200;

    static const std::vector<std::string> &DesignedItems();
    static constexpr const char *kInitialText = "REFRESH";

    // Reads the file; a missing file gives the designed items.
    void Load(const std::string &fileName);
    bool Save(const std::string &fileName) const;
    // Appends the line as typed; a full list loses its oldest line first.
    void Add(const std::string &line);
    const std::vector<std::string> &Items() const { return items_; }

private:
    std::vector<std::string> items_ = DesignedItems();
};
