#include "client/session/raw_commands.h"

#include "common/mask.h"
#include "common/text_lines.h"
#include "common/texts.h"

namespace {

struct RawCommandRow {
    std::vector<const char *> Masks;
    bool NeedsConnection;
    RawCommand Command;
};

const std::vector<RawCommandRow> &Table()
{
    static const std::vector<RawCommandRow> table = {
        {{"LOCALDIR *", "LOCALCD *", "CDLOCAL *", "LCD *"}, false, RawCommand::LocalDir},
        {{"LCDUP", "LOCALCDUP"}, false, RawCommand::LocalUp},
        {{"INPUT", "QUICKINPUT", "CONNECT INPUT"}, false, RawCommand::QuickConnect},
        {{"TABLE", "DBTABLE", "CONNECT TABLE"}, false, RawCommand::SiteTable},
        {{"CLEAR HISTROY URL"}, false, RawCommand::ClearAddressHistory},
        {{"FTP://*", "HTTP://*", "MAILTO:*"}, false, RawCommand::Address},
        {{"CLEAR CACHE"}, true, RawCommand::ClearCache},
        {{"CDUP", "UP"}, true, RawCommand::RemoteUp},
        {{"CWD *", "LIST *", "CD *"}, true, RawCommand::GoDir},
        {{"REFRESH", "LIST", "LS", "RELIST", "DIR"}, true, RawCommand::Refresh},
        {{"UPLOAD *", "PUT *"}, true, RawCommand::Upload},
        {{"ASYNCUPLOAD *"}, true, RawCommand::AsyncUpload},
        {{"SYNCUPLOAD *"}, true, RawCommand::SyncUpload},
        {{"ASYNCDOWNLOAD *"}, true, RawCommand::AsyncDownload},
        {{"SYNCDOWNLOAD *"}, true, RawCommand::SyncDownload},
        {{"DOWNLOAD *", "DOWN *", "GET *"}, true, RawCommand::Download},
        {{"RUN *"}, true, RawCommand::Run},
        {{"VIEW *"}, true, RawCommand::View},
        {{"EDIT *"}, true, RawCommand::Edit},
        {{"CREATE TEXT"}, true, RawCommand::CreateText},
        {{"SEL *", "SELECT *", "SELECTED *"}, true, RawCommand::Select},
    };
    return table;
}

}  // namespace

RawCommandMatch MatchRawCommand(const std::string &line)
{
    RawCommandMatch match;
    for (const RawCommandRow &row : Table()) {
        for (const char *mask : row.Masks) {
            if (MatchMask(true, mask, line)) {
                match.Command = row.Command;
                match.NeedsConnection = row.NeedsConnection;
                const std::string pattern = mask;
                if (pattern.size() > 2 && pattern.compare(pattern.size() - 2, 2, " *") == 0)
                    match.Argument = TokenRest(line, ' ');
                return match;
            }
        }
    }
    return match;
}

const std::vector<std::string> &CommandHistory::DesignedItems()
{
    static const std::vector<std::string> items = {
        "LOCALDIR *",
        "LOCALCD *",
        "CDLOCAL *",
        "LCD *",
        "LCDUP",
        "LOCALCDUP",
        "INPUT",
        "QUICKINPUT",
        "CONNECT INPUT",
        "TABLE",
        "DBTABLE",
        "CONNECT TABLE",
        "CLEAR HISTROY FILE URL",
        "CLEAR HISTROY URL",
        "FTP://*",
        "HTTP://*",
        "MAILTO:*",
        "CLEAR CACHE",
        "CDUP",
        "UP",
        "CWD *",
        "LIST *",
        "CD *",
        "REFRESH",
        "LIST",
        "LS",
        "RELIST",
        "DIR",
        "UPLOAD *",
        "UP *",
        "PUT *",
        "ASYNCUPLOAD *",
        "SYNCUPLOAD *",
        "ASYNCDOWNLOAD *",
        "SYNCDOWNLOAD *",
        "DOWNLOAD *",
        "DOWN *",
        "GET *",
        "RUN *",
        "VIEW *",
        "EDIT *",
        "CREATE TEXT",
        "SEL *",
        "SELECT *",
        "SELECTED *",
        "ASYNCUPLOAD *.JPG",
        "ASYNCUPLOAD *.GIF",
        "ASYNCUPLOAD *.ZIP",
        "ASYNCUPLOAD *.BMP",
        "ASYNCUPLOAD *.EXE",
        "SYNCUPLOAD *.HTM",
        "SYNCUPLOAD *.HTML",
        "SYNCUPLOAD *.TXT",
        "SYNCUPLOAD *.GIF",
        "SYNCUPLOAD *.JPG",
        "ASYNCDOWNLOAD *.JPG",
        "ASYNCDOWNLOAD *.GIF",
        "ASYNCDOWNLOAD *.ZIP",
        "ASYNCDOWNLOAD *.BMP",
        "ASYNCDOWNLOAD *.EXE",
        "SYNCDOWNLOAD *.HTM",
        "SYNCDOWNLOAD *.HTML",
        "SYNCDOWNLOAD *.TXT",
        "SYNCDOWNLOAD *.GIF",
        "SYNCDOWNLOAD *.JPG",
        "DOWNLOAD *.ZIP",
        "DOWNLOAD *.EXE",
        "DOWN *.ZIP",
        "DOWN *.EXE",
        "GET *.ZIP",
        "GET *.EXE",
        "GET *.TXT",
        "PUT *.ZIP",
        "PUT *.EXE",
        "UPLOAD *.ZIP",
        "UPLOAD *.EXE",
        "UPLOAD *.HTM",
        "UPLOAD *.HTML",
    };
    return items;
}

void CommandHistory::Load(const std::string &fileName)
{
    std::vector<std::string> lines;
    if (!ReadTextLines(fileName, lines)) {
        items_ = DesignedItems();
        return;
    }
    items_.clear();
    for (const std::string &line : lines)
        if (!line.empty())
            Add(line);
}

bool CommandHistory::Save(const std::string &fileName) const
{
    return WriteTextLines(fileName, items_);
}

void CommandHistory::Add(const std::string &line)
{
    if (items_.size() >= kLimit)
        items_.erase(items_.begin(), items_.begin() + static_cast<long>(items_.size() - kLimit + 1));
    items_.push_back(line);
}
