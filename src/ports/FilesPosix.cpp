// Files on POSIX: opened without following links or blocking, created with O_EXCL, named with
// a rename that never replaces.
#include "Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zx {
namespace {

struct Descriptor {
    int Fd = -1;
    ~Descriptor() {
        if (Fd >= 0) {
            ::close(Fd);
        }
    }
};

std::string Why(const std::filesystem::path& file, const char* what) {
    return file.string() + ": " + what + ": " + std::strerror(errno);
}

// rename(2) that fails with EEXIST where the name is taken; EINVAL where the file system has no
// such rename (then a hard link, which never replaces either).
int RenameNoReplace(const char* from, const char* to) {
#ifdef SYS_renameat2
    constexpr unsigned NoReplace = 1; // RENAME_NOREPLACE
    if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, NoReplace) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
#endif
    if (::link(from, to) != 0) {
        return -1;
    }
    ::unlink(from);
    return 0;
}

} // namespace

std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t limit,
                                           std::string& problem) {
    // Non-blocking: a FIFO named as a file must not hold the program until somebody writes.
    const Descriptor d{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (d.Fd < 0) {
        problem = file.string() + (errno == ENOENT
                                       ? ": no such file"
                                       : ": cannot be read: " + std::string(std::strerror(errno)));
        return std::nullopt;
    }
    struct stat st = {};
    if (::fstat(d.Fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = file.string() + ": not a regular file";
        return std::nullopt;
    }
    if (static_cast<std::size_t>(st.st_size) > limit) {
        problem = file.string() + ": larger than " + std::to_string(limit / 1024) + " KiB";
        return std::nullopt;
    }
    std::string bytes(limit + 1, '\0');
    std::size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t n = ::read(d.Fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR) {
            problem = file.string() + ": reading was interrupted";
            return std::nullopt; // a signal ends the reading: the program is asked to end
        }
        if (n < 0) {
            problem = Why(file, "cannot be read");
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        have += static_cast<std::size_t>(n);
    }
    if (have > limit) {
        problem = file.string() + ": larger than " + std::to_string(limit / 1024) + " KiB";
        return std::nullopt;
    }
    bytes.resize(have);
    return bytes;
}

bool WriteNewFile(const std::filesystem::path& file, std::string_view bytes, Taking taking,
                  std::string& problem, bool* exists) {
    if (exists != nullptr) {
        *exists = false;
    }
    struct stat st = {};
    if (::lstat(file.c_str(), &st) == 0) {
        if (exists != nullptr) {
            *exists = true;
        }
        if (taking == Taking::KeepExisting && S_ISREG(st.st_mode)) {
            return true;
        }
        problem = file.string() + " exists: a new file is never written over another";
        return false;
    }
    // A name of our own, unguessable, created afresh beside the file: a link planted under a
    // predictable name is never followed.
    std::random_device random;
    Descriptor d;
    std::string temporary;
    for (int attempt = 0; attempt < 16 && d.Fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x%08x.part", random(), random());
        temporary = file.string() + suffix;
        d.Fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (d.Fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (d.Fd < 0) {
        problem = Why(file, "cannot be written");
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(d.Fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            problem = Why(file, "cannot be written");
            ::unlink(temporary.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(d.Fd) != 0 && errno != EINVAL) {
        problem = Why(file, "cannot be written");
        ::unlink(temporary.c_str());
        return false;
    }
    if (RenameNoReplace(temporary.c_str(), file.c_str()) != 0) {
        const bool taken = errno == EEXIST;
        problem = taken ? file.string() + " exists: a new file is never written over another"
                        : Why(file, "cannot be named");
        ::unlink(temporary.c_str());
        if (taken && exists != nullptr) {
            *exists = true;
        }
        return taken && taking == Taking::KeepExisting;
    }
    return true;
}

} // namespace zx
