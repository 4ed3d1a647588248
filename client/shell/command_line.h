#pragma once
#include <functional>
#include <string>
#include <vector>

class TransferPlanModel;

// The four ways the client process runs, chosen by its command line, and
// the help request, which only shows the usage.
enum class StartMode { Client, About, Edit, WebBrowse, Help };

// "/Help" (any case) and the usual "--help" and "-h".
bool IsHelpSwitch(const std::string &arg);
// "--help" and "-h": the usage on the terminal only, never a window.
bool IsTerminalHelpSwitch(const std::string &arg);
bool IsVersionSwitch(const std::string &arg);  // "--version"

// A switch counts only when it is the first argument and the only one;
// anything else starts the FTP client.
StartMode ParseStartMode(const std::vector<std::string> &args);

// The application title of a mode; empty for "/Help", which sets none.
std::string StartModeTitle(StartMode mode);

// The text of the usage box: the process's command line and the lines that
// explain the allowed arguments, each line ended by a line break.
std::string UsageText(const std::string &commandLine);
// The usage for the terminal: a synopsis, every option, and the same
// explanation lines.
std::string HelpText();
// "AMBL2000 <version>" and a line break.
std::string VersionText(const std::string &version);

// Takes one item from the command line, a dropped file or a line of the
// upload plan file: an "ftp://" address goes to the address box, a folder
// and a file become rows of the upload plan. A desktop may hand local files
// over as "file://" URLs; they count as the paths they name.
class CommandLineIntake {
public:
    using AddressSink = std::function<void(const std::string &address)>;
    using IconLookup = std::function<int(const std::string &name)>;

    CommandLineIntake(AddressSink address, TransferPlanModel &uploadPlan, IconLookup fileTypeIcon);

    // AddCommandLineItem: true when the text was accepted.
    bool Add(const std::string &text);

private:
    AddressSink address_;
    TransferPlanModel &plan_;
    IconLookup icon_;
};

// The upload plan file: one full local path per line, CR LF line ends.
// Loading hands every line to the intake; rejected lines are dropped.
void LoadUploadPlan(const std::string &fileName, CommandLineIntake &intake);
// Writes the file whole (also when the plan is empty); false when the disk refuses.
bool SaveUploadPlan(const std::string &fileName, const TransferPlanModel &plan);
