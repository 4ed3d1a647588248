/*
 * Turns the process's arguments into a start mode, help, version and usage texts, and feeds items
 * to the upload plan. A start switch counts only when it is the single argument; any other command
 * line starts the client. CommandLineIntake::Add routes each item: an ftp address goes to the
 * address callback, a local path or local file URL becomes an upload plan row through the plan
 * model, with the icon taken from the callback. LoadUploadPlan feeds each line of a plan file
 * through Add, and SaveUploadPlan writes each plan row back as one line, so a saved plan loads as
 * the same paths.
 */
#include "client/shell/command_line.h"

#include <QUrl>
#include <filesystem>
#include <optional>

#include "client/core/product.h"
#include "client/transfers/plan_model.h"
#include "common/dostime.h"
#include "common/find.h"
#include "common/mask.h"
#include "common/paths.h"
#include "common/text_lines.h"

bool IsHelpSwitch(const std::string &arg)
{
    return MatchMask(true, "/Help", arg) || IsTerminalHelpSwitch(arg);
}

bool IsTerminalHelpSwitch(const std::string &arg)
{
    return arg == "--help" || arg == "-h";
}

bool IsVersionSwitch(const std::string &arg)
{
    return arg == "--version";
}

StartMode ParseStartMode(const std::vector<std::string> &args)
{
    // Two or more arguments always start the client: {"/Edit", "notes.txt"} gives Client even
    // though "/Edit" alone would give Edit.
    if (args.size() != 1)
        return StartMode::Client;
    const std::string &arg = args.front();
    if (MatchMask(true, "/About", arg))
        return StartMode::About;
    if (MatchMask(true, "/Edit", arg))
        return StartMode::Edit;
    if (MatchMask(true, "/WebBrowse", arg))
        return StartMode::WebBrowse;
    // Help is tested last, so "/About", "/Edit" and "/WebBrowse" are matched first.
    if (IsHelpSwitch(arg))
        return StartMode::Help;
    return StartMode::Client;
}

std::string StartModeTitle(StartMode mode)
{
    switch (mode) {
    case StartMode::About: return "关于";
    case StartMode::Edit: return "文本编辑器";
    case StartMode::WebBrowse: return "内嵌 Web 浏览器";
    // Help gives no title, so the caller sets none; Client falls out of the switch to the product
    // title.
    case StartMode::Help: return {};
    case StartMode::Client: break;
    }
    return kProductTitle;
}

namespace {

std::string UsageLines()
{
    // Shared by UsageText and HelpText; each line gets its own line break, the last one included.
    static const char *const lines[] = {
        "无参数将直接进入FTP目录浏览器",
        "允许的参数有:\"/About\" 关于这个软件",
        "\"/Path/File or /Path/Path\" 文件或者目录",
        "比如 \"AMBL2000 ~/public_html\" 加入public_html目录中，包括子目录内的所有文件",
        "比如 \"AMBL2000 ~/public_html/index.html\"  加入public_html目录中的index.html文件",
        "比如 \"AMBL2000 /Edit\"",
        "比如 \"AMBL2000 /WebBrowse\"",
        "比如 \"AMBL2000 /About\"",
    };
    std::string text;
    for (const char *line : lines) {
        text += line;
        text += "\n";
    }
    return text;
}

}  // namespace

std::string UsageText(const std::string &commandLine)
{
    // The offending command line comes first, then the error line, then the allowed arguments.
    return commandLine + "\n参数错误！\n" + UsageLines();
}

std::string HelpText()
{
    // The synopsis and option table come first, followed by the same explanation lines as the
    // usage box.
    return "用法: AMBL2000 [/About | /Edit | /WebBrowse | /Help | --help | --version | --connect 地址 | 文件或者目录 "
           "...]\n"
           "  /About             关于这个软件\n"
           "  /Edit              内嵌文本编辑器\n"
           "  /WebBrowse         内嵌 Web 浏览器\n"
           "  /Help              显示本说明（有显示器时也显示参数对话框）\n"
           "  -h, --help         在终端显示本说明\n"
           "  --version          显示版本\n"
           "  --connect 地址     窗口显示后连接到 ftp://主机:端口/路径\n"
           "  文件或者目录       加入规划上载（也可以是 file:// 地址）；ftp:// 地址放入地址栏\n" +
        UsageLines();
}

std::string VersionText(const std::string &version)
{
    return "AMBL2000 " + version + "\n";
}

CommandLineIntake::CommandLineIntake(AddressSink address, TransferPlanModel &uploadPlan, IconLookup fileTypeIcon)
    : address_(std::move(address)), plan_(uploadPlan), icon_(std::move(fileTypeIcon))
{ }

namespace {

// A path from the command line may be relative to the folder the program was
// started in; plan rows always hold full paths.
std::string Absolute(const std::string &path)
{
    // The error_code overload does not throw; when the path cannot be made absolute it is returned
    // as given.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    // Normalizing removes "." and ".." parts, so "docs/../a.txt" started in "/home/u" becomes
    // "/home/u/a.txt".
    return full.lexically_normal().string();
}

// "file:///home/a%20b.txt" (or with the host "localhost") is the path
// "/home/a b.txt"; a file URL of another host names nothing here.
std::optional<std::string> LocalPathOf(const std::string &text)
{
    // Anything that is not a file URL is passed through unchanged as a path.
    if (!MatchMask(true, "FILE://*", text))
        return text;
    QUrl url(QString::fromStdString(text));
    // Treating "localhost" as an empty host makes both URL forms name the same local file.
    if (url.host() == QLatin1String("localhost"))
        url.setHost(QString());
    // An invalid URL or one naming another host gives nullopt, which Add rejects.
    if (!url.isValid() || !url.host().isEmpty())
        return std::nullopt;
    return url.toLocalFile().toStdString();
}

}  // namespace

bool CommandLineIntake::Add(const std::string &text)
{
    // An ftp address is checked first and never becomes a plan row; Add reports it accepted
    // without checking the address.
    if (MatchMask(true, "FTP://*", text)) {
        address_(text);
        return true;
    }
    const std::optional<std::string> local = LocalPathOf(text);
    // Empty paths and drive roots are rejected before any disk access.
    if (!local || local->empty() || IsDriveRoot(*local))
        return false;
    const std::string path = Absolute(*local);
    // Checked again because a relative path can resolve to a root: "." started in "/" becomes "/".
    if (IsDriveRoot(path))
        return false;

    bool accepted = false;
    // A folder row has icon 1, the current date as its date and the size "0"; its name and path
    // come from the path with the trailing separator removed.
    if (DirectoryExistsAt(AddBackslash(path))) {
        const std::string folder = RemoveBackslash(path);
        plan_.AddRow({ExtractFileName(folder), ExtractFilePath(folder), 1, FileDateText(NowFileDate()), "0"});
        accepted = true;
    }
    TSearchRec rec;
    // Both lookups run, so accepted is true when either one added a row; the search handle is
    // closed only after a match.
    if (FindFirstFileOnly(path, rec)) {
        plan_.AddRow(
            {rec.Name, ExtractFilePath(path), icon_(rec.Name), FileDateText(rec.Time), std::to_string(rec.Size)});
        FindClose(rec);
        accepted = true;
    }
    return accepted;
}

void LoadUploadPlan(const std::string &fileName, CommandLineIntake &intake)
{
    std::vector<std::string> lines;
    // An unreadable file loads nothing and reports nothing.
    if (!ReadTextLines(fileName, lines))
        return;
    // Add's result is ignored, so rejected lines are simply dropped.
    for (const std::string &line : lines)
        intake.Add(line);
}

bool SaveUploadPlan(const std::string &fileName, const TransferPlanModel &plan)
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(plan.Count()));
    for (int i = 0; i < plan.Count(); ++i)
        lines.push_back(AddBackslash(plan.Row(i).Directory) + plan.Row(i).Name);
    return WriteTextLines(fileName, lines);
}
