/*
 * Loads a complete file into memory under a size limit, with cancellation and progress. Windows
 * and POSIX each have their own readOpened, and both use the same helpers for messages, the limit
 * and cancelling. The size is taken and tested before the buffer is allocated, then that many
 * bytes are read in pieces. The caller gets the full contents or an exception, not a partial
 * buffer.
 */
#include "editor/io/import/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ridgemere {

namespace fs = std::filesystem;

namespace {

// u8string gives char8_t units, so they are copied one by one into a plain string for the message.
std::string quoted(const fs::path& path) {
    const auto name = path.u8string();
    return "\"" + printable(std::string(name.begin(), name.end()), 200) + "\"";
}

// A file of exactly maxBytes passes. With the default limit of 0, just an empty file does.
void checkSize(const fs::path& path, std::uint64_t size, std::uint64_t maxBytes) {
    if (size > maxBytes) {
        throw ImportError({ImportReason::TooLarge, {}},
                          "the file " + quoted(path) + " has " + std::to_string(size) +
                              " bytes, more than the " + std::to_string(maxBytes) +
                              " bytes one import may read");
    }
}

// A null flag means that the read cannot be cancelled.
void checkCancel(const RegularFileRead& how) {
    if (how.cancel != nullptr && how.cancel->load()) {
        throw ImportCancelled{};
    }
}

// 8 MiB, the largest piece read between two looks at the cancel flag.
constexpr std::size_t kChunk = std::size_t{8} << 20;

#ifdef _WIN32

std::vector<std::uint8_t> readOpened(const fs::path& path, const RegularFileRead& how) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        throw UnreadableFile(quoted(path) + " is not a regular file");
    }
    std::ifstream in(path, std::ios::binary);
    const std::uintmax_t size = fs::file_size(path, ec);
    if (!in || ec) {
        throw UnreadableFile("cannot read " + quoted(path));
    }
    checkSize(path, size, how.maxBytes);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        checkCancel(how);
        // The last piece may be shorter: 20 MiB are read as 8, 8 and 4.
        const std::size_t n = std::min(kChunk, bytes.size() - at);
        if (!in.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(n))) {
            throw UnreadableFile("cannot read " + quoted(path) + ": it ended early");
        }
        // An empty file does not enter the loop, so there is no division by zero, and no progress
        // is reported.
        if (how.progress) {
            how.progress(static_cast<double>(at + n) / static_cast<double>(bytes.size()));
        }
    }
    return bytes;
}

#else

// Owns the descriptor, so that the exceptions thrown below still close it. Copying is deleted
// because two owners would close the same number twice.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::vector<std::uint8_t> readOpened(const fs::path& path, const RegularFileRead& how) {
    // Non-blocking, so that opening a FIFO returns at once; the type check below refuses it.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (how.followLink ? 0 : O_NOFOLLOW);
    const Descriptor fd(::open(path.c_str(), flags));
    if (fd.get() < 0) {
        throw UnreadableFile("cannot read " + quoted(path) + ": " + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        throw UnreadableFile("cannot read " + quoted(path) + ": " + std::strerror(errno));
    }
    // Opening a folder read-only succeeds on POSIX systems, so it has to be recognised here; it
    // gets a clearer message than other special files.
    if (S_ISDIR(info.st_mode)) {
        throw UnreadableFile(quoted(path) + " is a folder, not a file");
    }
    if (!S_ISREG(info.st_mode)) {
        throw UnreadableFile(quoted(path) + " is not a regular file");
    }
    checkSize(path, static_cast<std::uint64_t>(info.st_size), how.maxBytes);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    for (std::size_t at = 0; at < bytes.size();) {
        checkCancel(how);
        const std::size_t want = std::min(kChunk, bytes.size() - at);
        const ssize_t got = ::read(fd.get(), bytes.data() + at, want);
        // A signal interrupted the call before it read anything; the same range is tried again,
        // after another look at the cancel flag.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means end of file before the measured size, as when the file was shortened during
        // the read.
        if (got <= 0) {
            throw UnreadableFile("cannot read " + quoted(path) + ": " +
                                 (got == 0 ? "it ended early" : std::strerror(errno)));
        }
        // read may return fewer bytes than asked for, so the position moves by what arrived.
        at += static_cast<std::size_t>(got);
        if (how.progress) {
            how.progress(static_cast<double>(at) / static_cast<double>(bytes.size()));
        }
    }
    return bytes;
}

#endif

}  // namespace

std::vector<std::uint8_t> readRegularFile(const fs::path& path, const RegularFileRead& how) {
    return readOpened(path, how);
}

}  // namespace ridgemere
