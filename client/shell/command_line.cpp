#include "client/shell/command_line.h"

#include <filesystem>

#include "client/core/product.h"
#include "client/transfers/plan_model.h"
#include "common/dostime.h"
#include "common/find.h"
#include "common/mask.h"
#include "common/paths.h"
#include "common/text_lines.h"

bool IsHelpSwitch(const std::string &arg)
{
    return MatchMask(true, "/Help", arg) || arg == "--help" || arg == "-h";
}

StartMode ParseStartMode(const std::vector<std::string> &args)
{
    if (args.size() != 1)
        return StartMode::Client;
    const std::string &arg = args.front();
    if (MatchMask(true, "/About", arg))
        return StartMode::About;
    if (MatchMask(true, "/Edit", arg))
        return StartMode::Edit;
    if (MatchMask(true, "/WebBrowse", arg))
        return StartMode::WebBrowse;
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
    case StartMode::Help: return {};
    case StartMode::Client: break;
    }
    return kProductTitle;
}

namespace {

std::string UsageLines()
{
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
    return commandLine + "\n参数错误！\n" + UsageLines();
}

std::string HelpText()
{
    return "用法: AMBL2000 [/About | /Edit | /WebBrowse | /Help | --help | 文件或者目录 ...]\n" + UsageLines();
}

CommandLineIntake::CommandLineIntake(AddressSink address, TransferPlanModel &uploadPlan, IconLookup fileTypeIcon)
    : address_(std::move(address)), plan_(uploadPlan), icon_(std::move(fileTypeIcon))
{ }

namespace {

// A path from the command line may be relative to the folder the program was
// started in; plan rows always hold full paths.
std::string Absolute(const std::string &path)
{
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    return full.lexically_normal().string();
}

}  // namespace

bool CommandLineIntake::Add(const std::string &text)
{
    if (MatchMask(true, "FTP://*", text)) {
        address_(text);
        return true;
    }
    if (text.empty() || IsDriveRoot(text))
        return false;
    const std::string path = Absolute(text);
    if (IsDriveRoot(path))
        return false;

    bool accepted = false;
    if (DirectoryExistsAt(AddBackslash(path))) {
        const std::string folder = RemoveBackslash(path);
        plan_.AddRow({ExtractFileName(folder), ExtractFilePath(folder), 1, FileDateText(NowFileDate()), "0"});
        accepted = true;
    }
    TSearchRec rec;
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
    if (!ReadTextLines(fileName, lines))
        return;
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
