#pragma once
#include <string>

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
