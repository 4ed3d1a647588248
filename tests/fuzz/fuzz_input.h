#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace amb::fuzz {

// Splits a fuzz input into parts at NUL bytes, so that one input can feed
// several arguments; past the end every part is empty.
class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size) : data_(reinterpret_cast<const char *>(data)), size_(size) { }

    std::string Next()
    {
        size_t end = pos_;
        while (end < size_ && data_[end] != '\0')
            ++end;
        std::string part(data_ + pos_, end - pos_);
        pos_ = end < size_ ? end + 1 : end;
        return part;
    }
    std::string Rest()
    {
        std::string rest(data_ + pos_, size_ - pos_);
        pos_ = size_;
        return rest;
    }

private:
    const char *data_;
    size_t size_;
    size_t pos_ = 0;
};

// A folder of its own under /tmp for the files of one run, removed at its end.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = "/tmp/amb-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        path_ = pattern;
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    const std::filesystem::path &Path() const { return path_; }
    std::string File(const char *name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Fails the run where libFuzzer and the sanitizers see it: an abort with the
// broken property on standard error.
[[noreturn]] inline void Fail(const char *property)
{
    std::fprintf(stderr, "broken property: %s\n", property);
    std::abort();
}
#define AMB_FUZZ_CHECK(condition)                                                                                      \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::amb::fuzz::Fail(#condition);                                                                             \
    } while (false)

}  // namespace amb::fuzz
