#pragma once

// The on/off settings of the client that commands and subsystems read. The
// switch table (switch_table.h) binds each to its action, its configuration
// key and its box in the options dialog; the actions only mirror them.
struct ClientSwitches {
    bool AutoSaveCache = true;  // "缓冲": the listing cache is kept on disk
    bool DownloadFileMessage = true;  // ask before a download
    bool UploadFileMessage = true;  // ask before an upload
    bool FlatTrackInterface = true;  // flat toolbar buttons
    bool HintInfoWindow = false;  // texts go to the floating hint window
    bool AsyncFTP = false;  // transfers run in background threads
    bool Sound = true;  // beeps after file operations
    bool AllowClick = false;  // a single click on a folder row opens it
    bool ShowFTPDirTree = true;  // the remote directory tree is kept
    bool AntiIdle = false;  // keep idle sessions alive
    bool Allocate = false;  // ALLO before uploads
    bool AutoClearTasks = true;  // finished tasks leave the task monitor
};
