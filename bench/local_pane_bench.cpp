// The local pane's hot paths on a real disk.
//   --list DIR        fills the file list from DIR offscreen, icons and
//                     painting included: "list <n> rows <s> s"
//   --expand DIR      expands DIR's node in the folder tree:
//                     "expand <n> nodes <s> s"
//   --copy SRC DEST   CopyTree(SRC, DEST), then `cp -R` of SRC on the same
//                     disk for comparison:
//                     "copy <bytes> bytes <s> s <MB/s> MB/s" and "cp ..."
// A DIR that does not exist is made with 20,000 files (--list) or 10,000
// subfolders (--expand), a SRC that does not exist as a 1 GiB file, so the
// targets can be measured as they are.
#include <QApplication>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "client/local/dir_tree.h"
#include "client/local/file_types.h"
#include "client/local/local_file_model.h"
#include "client/local/local_ops.h"
#include "client/local/local_pane_rules.h"
#include "client/widgets/data_module.h"
#include "client/widgets/list_view.h"
#include "common/paths.h"
#include "common/recursion_scan.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void MakeFolders(const std::string &dir, int count)
{
    EnsureDirectory(dir);
    for (int i = 0; i < count; ++i)
        ::mkdir((AddBackslash(dir) + "folder_" + std::to_string(i)).c_str(), 0755);
}

void MakeFile(const std::string &path, int64_t size)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 31);
    for (int64_t done = 0; done < size; done += static_cast<int64_t>(block.size()))
        (void)!::write(fd, block.data(), block.size());
    ::fsync(fd);
    ::close(fd);
}

int64_t TreeBytes(const std::string &source)
{
    struct stat info { };
    if (::stat(source.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        return info.st_size;
    TRecursionScan scan;
    ScanTreeStart(AddBackslash(source) + "*.*", scan);
    int64_t bytes = 0;
    while (ScanTreeNext(scan))
        bytes += scan.Size;
    return bytes;
}

void PrintRate(const char *label, int64_t bytes, double seconds)
{
    std::printf("%s %lld bytes %.3f s %.1f MB/s\n", label, static_cast<long long>(bytes), seconds,
                static_cast<double>(bytes) / 1e6 / seconds);
}

void MakeFiles(const std::string &dir, int count)
{
    static const char *const endings[] = {".txt", ".zip", ".html", ".exe", ".jpg", "", ".c", ".mp3"};
    EnsureDirectory(dir);
    for (int i = 0; i < count; ++i) {
        const std::string name = AddBackslash(dir) + "file_" + std::to_string(i) + endings[i % std::size(endings)];
        ::close(::open(name.c_str(), O_CREAT | O_WRONLY, 0644));
    }
}

int List(const std::string &dir)
{
    if (!DirectoryExistsAt(dir))
        MakeFiles(dir, 20000);
    const FileTypeTables types("/nonexistent/");
    TAMBLDataModule images;
    TListView list(QStringLiteral("FileListView"));
    LocalFileModel model(types, [&](int image) { return images.ListViewIcon(image); });
    list.setModel(&model);
    list.setViewStyle(TListView::Report);
    list.resize(800, 600);
    list.show();
    QApplication::processEvents();
    const auto start = Clock::now();
    model.SetRows(ReadLocalRows(AddBackslash(dir), "*.*"));
    list.reportView()->scrollToTop();
    list.repaint();
    QApplication::processEvents();
    std::printf("list %d rows %.3f s\n", model.rowCount(), Since(start));
    return 0;
}

int Expand(const std::string &dir)
{
    if (!DirectoryExistsAt(dir))
        MakeFolders(dir, 10000);
    TDirTree tree;
    const std::string folder = AddBackslash(dir);
    tree.SetVolumeSource([&] { return std::vector<TVolume>{{folder, QStringLiteral("bench"), TVolume::Fixed}}; });
    tree.ReadDrives();
    QTreeWidgetItem *node = tree.topLevelItem(0);
    const auto start = Clock::now();
    node->setExpanded(true);
    const double seconds = Since(start);
    std::printf("expand %d nodes %.3f s\n", node->childCount(), seconds);
    return 0;
}

// Removes what a run wrote and lets the disk settle, so that no run pays
// for another one's writes.
void Clear(const std::string &path)
{
    std::system(("rm -rf '" + path + "'").c_str());
    ::sync();
}

int Copy(const std::string &source, const std::string &dest)
{
    struct stat info { };
    if (::stat(source.c_str(), &info) != 0)
        MakeFile(source, int64_t{1} << 30);
    const int64_t bytes = TreeBytes(source);
    const std::string cpDest = RemoveBackslash(dest) + ".cp";
    // Several rounds, copy and cp in turn with the order swapped each round,
    // and the best of each: a shared disk's passing load and the writes of
    // the run before would otherwise decide the comparison.
    constexpr int kRounds = 4;
    double best = 1e30;
    double bestCp = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool ours = (turn == 0) == (round % 2 == 0);
            const std::string &out = ours ? dest : cpDest;
            Clear(out);
            if (!ours)
                EnsureDirectory(out);
            const auto start = Clock::now();
            if (ours && CopyTree(source, dest) == CopyTreeResult::Refused) {
                std::fprintf(stderr, "copy refused\n");
                return 1;
            }
            if (!ours)
                std::system(("cp -R '" + source + "' '" + cpDest + "'").c_str());
            ::sync();
            (ours ? best : bestCp) = std::min(ours ? best : bestCp, Since(start));
        }
    }
    Clear(cpDest);
    PrintRate("copy", bytes, best);
    PrintRate("cp", bytes, bestCp);
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: local_pane_bench --list DIR | --expand DIR | --copy SRC DEST\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--list") == 0)
        return List(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--expand") == 0)
        return Expand(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--copy") == 0)
        return Copy(argv[2], argv[3]);
    return Usage();
}
