/*
 * Creates a uniquely named folder with mkdtemp and removes it with everything below it on
 * destruction, after first making each directory writable so that its entries can be deleted.
 * Paths given to write, read and mkdir are relative to that folder, and write and mkdir create
 * missing parents. readFile and writeFile move whole files in binary mode and throw
 * std::runtime_error when the file cannot be opened.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace amb::test {

TempDir::TempDir()
{
    // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the path it created.
    std::string pattern = (fs::temp_directory_path() / "amb-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    // The trailing slash lets read() join a relative path by plain concatenation.
    path_ = pattern + "/";
}

TempDir::~TempDir()
{
    // Errors go to ec instead of being thrown, since a destructor must not throw; a failed step
    // leaves the rest to remove_all.
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable first.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Symlinked directories are skipped so that permissions outside the folder are not
        // changed.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string TempDir::write(const std::string &relative, const std::string &contents) const
{
    const fs::path full = fs::path(path_) / relative;
    // Unlike the destructor's calls, this create_directories throws on failure.
    fs::create_directories(full.parent_path());
    writeFile(full.string(), contents);
    return full.string();
}

std::string TempDir::read(const std::string &relative) const
{
    return readFile(path_ + relative);
}

std::string TempDir::mkdir(const std::string &relative) const
{
    const fs::path full = fs::path(path_) / relative;
    fs::create_directories(full);
    return full.string();
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream out;
    // Streaming the rdbuf copies the whole file, zero bytes included, into the string.
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string &path, const std::string &contents)
{
    // trunc replaces any previous contents; binary keeps line ends unchanged.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

}  // namespace amb::test
