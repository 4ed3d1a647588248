#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One file of a transfer batch.
struct TransferQueueEntry {
    std::string RemoteDir;
    std::string RemoteName;
    int64_t Size = 0;  // the remote size for a download, the local size for an upload
    std::string LocalPath;
    // The connection of the batch, for the background transfers.
    std::string Host;
    int Port = 21;
    std::string User;
    std::string Password;
    int TimeOut = 0;
    std::string ProxyHost;
    int ProxyPort = 0;
    bool Done = false;
};

// The text lines that describe one transfer batch: the kind, the proxy
// mark, the number of entries, then twelve lines per entry (remote
// directory, remote name, size, local path, host, port, user, password,
// time-out, proxy host, proxy port, status "0" or "1"). The batch is read
// from the lines as they stand, so a damaged list gives fewer entries,
// never a read beyond its end.
class TransferQueue {
public:
    static constexpr const char *DownloadKind = "queuedownload";
    static constexpr const char *UploadKind = "queueupload";
    static constexpr int EntryLines = 12;
    static constexpr int HeaderLines = 3;

    std::vector<std::string> Lines;

    void Build(const std::string &kind, bool proxySession, const std::vector<TransferQueueEntry> &entries);
    void Clear() { Lines.clear(); }
    bool Empty() const { return EntryCount() == 0; }

    std::string Kind() const;
    bool ProxySession() const;
    // The count line's number (the text after its last "*"), limited to the
    // entries the lines hold in full; 0 when it is not a number.
    int EntryCount() const;
    TransferQueueEntry Entry(int index) const;
    void SetLocalPath(int index, const std::string &path);
    void SetDone(int index, bool done);

private:
    std::string &Line(int index, int offset);
};
