// Command lines as a client sends them: split into keyword and parameters,
// and the parameters resolved as a path inside a home folder. Whatever the
// line, a resolved path never leaves the home folder.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "server/engine/ftp_command_line.h"
#include "server/engine/ftp_errors.h"
#include "server/engine/ftp_file_view.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

namespace fs = std::filesystem;

// A home folder with a subfolder, a file, a link that leads out of it and
// one that leads to itself; removed when the run ends.
class Home {
public:
    Home()
    {
        const fs::path &base = scratch_.Path();
        fs::create_directories(base / "home/sub/deep");
        fs::create_directories(base / "outside");
        std::ofstream(base / "home/a.txt") << "a";
        fs::create_symlink(base / "outside", base / "home/out");
        fs::create_symlink("loop", base / "home/loop");
        fs::create_symlink("sub", base / "home/in");
        view_ = TFtpFileView::Open((base / "home").string());
        if (!view_.Valid())
            std::abort();
    }
    const TFtpFileView &View() const { return view_; }

private:
    amb::fuzz::ScratchFolder scratch_;
    TFtpFileView view_;
};

// The folder a path was resolved to lies in the home folder or is it.
void CheckInside(const TFtpFileView &view, const TFtpEntryRef &ref)
{
    if (ref.Error != 0 || !ref.Folder.Valid())
        return;
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(ref.Folder.Get());
    const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
    AMB_FUZZ_CHECK(length > 0);
    const std::string folder(buffer, static_cast<size_t>(length));
    std::string root = view.Root();
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    AMB_FUZZ_CHECK(folder == root || folder.starts_with(root + "/"));
}

void CheckVirtual(const std::string &path)
{
    AMB_FUZZ_CHECK(!path.empty() && path.front() == '/');
    AMB_FUZZ_CHECK(path.find("/../") == std::string::npos && !path.ends_with("/.."));
    AMB_FUZZ_CHECK(path.find("/./") == std::string::npos && !path.ends_with("/."));
}

void Resolve(const TFtpFileView &view, const std::string &current, const std::string &param)
{
    const std::string path = NormalizeVirtualPath(current, param);
    CheckVirtual(path);
    AMB_FUZZ_CHECK(path == "/" || path.back() != '/');
    VirtualDirectory(path);
    VirtualName(path);
    CheckVirtual(VirtualParent(path));
    try {
        CheckInside(view, view.Target(path));
    } catch (const EFtpCtrlSocketException &) { }
    try {
        CheckInside(view, view.Entry(path));
    } catch (const EFtpCtrlSocketException &) { }
    try {
        CheckVirtual(NewDirectoryFor(current, param));
    } catch (const EFtpCtrlSocketException &) { }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Home home;
    const TFtpFileView &view = home.View();
    amb::fuzz::FuzzInput input(data, size);
    const std::string line = RemoveTelnetCommands(input.Next());
    const TFtpCommandLine command = ParseCommandLine(line);
    for (const char c : command.Keyword)
        AMB_FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
    const std::string params = TrimBlanks(command.Params);
    Resolve(view, "/", ListingPathParameter(params));
    Resolve(view, "/sub/deep/", params);
    return 0;
}
