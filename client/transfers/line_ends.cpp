/*
 * Converts CR LF line ends to LF in a stream read in blocks, and uses that to rewrite a received
 * text file in place. CrLfToLf carries one flag between calls: a CR seen as the last byte of a
 * block. ConvertReceivedText reads the file in 64 KiB blocks, feeds each block through one
 * converter, and writes the output to a temporary file. It calls Finish at end of file and renames
 * the temporary file over the original only when every step succeeded.
 */
#include "client/transfers/line_ends.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/atomic_file.h"

void CrLfToLf::Feed(const char *data, size_t size, std::string &out)
{
    size_t i = 0;
    // An empty block leaves a held CR pending. Otherwise the held CR is dropped before an LF and
    // kept before anything else. For example, "a\r" then "\nb" gives "a" then "\nb", while "a\r"
    // then "x" gives "a" then "\rx".
    if (pendingCr_ && size > 0) {
        pendingCr_ = false;
        if (data[0] != '\n')
            out += '\r';
    }
    while (i < size) {
        const void *found = std::memchr(data + i, '\r', size - i);
        if (found == nullptr) {
            out.append(data + i, size - i);
            return;
        }
        const size_t cr = static_cast<size_t>(static_cast<const char *>(found) - data);
        out.append(data + i, cr - i);
        if (cr + 1 == size) {
            pendingCr_ = true;
            return;
        }
        // Only the CR is skipped; i moves to the byte after it, so the LF is copied by the next
        // append.
        if (data[cr + 1] != '\n')
            out += '\r';
        i = cr + 1;
    }
}

void CrLfToLf::Finish(std::string &out)
{
    if (pendingCr_)
        out += '\r';
    pendingCr_ = false;
}

bool ConvertReceivedText(const std::string &path, std::string &error)
{
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = "Cannot open file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info { };
    ::fstat(in, &info);
    // The temporary file sits beside the target, so the final rename stays on one file system.
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int out = ::mkstemp(name.data());
    if (out < 0) {
        error = "Cannot create file " + temp + ": " + std::strerror(errno);
        ::close(in);
        return false;
    }
    temp = name.data();
    ::fchmod(out, info.st_mode & 07777);
    CrLfToLf converter;
    std::vector<char> block(1 << 16);
    std::string converted;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        converted.clear();
        // A read of zero bytes flushes any held CR through Finish, and that output is still
        // written before the loop ends.
        if (n == 0)
            converter.Finish(converted);
        else
            converter.Feed(block.data(), static_cast<size_t>(n), converted);
        if (!WriteFully(out, converted)) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
    }
    // The read or write error is saved because the close calls below may change errno.
    const int savedErrno = errno;
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    error = "Cannot write file " + path + ": " + std::strerror(ok ? errno : savedErrno);
    ::unlink(temp.c_str());
    return false;
}
