// The records' system side on POSIX: the user and machine, the data folder, and an append that
// leaves whole lines only.
#include "RecordBook.h"
#include "RecordFile.h"

#include "Accounts.h"
#include "Json.h"
#include "RecordReader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zx {
namespace {

std::string Reason(const char* what, const std::filesystem::path& file) {
    return std::string(what) + " " + file.string() + ": " + std::strerror(errno);
}

std::string Untrusted(const char* what, const std::filesystem::path& path, const struct stat& st) {
    if (st.st_uid != ::geteuid()) {
        const std::string owner = UserNameOf(st.st_uid);
        return "the records " + std::string(what) + " " + path.string() + " belongs to " + owner +
               ", not to this user: refused";
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "the records " + std::string(what) + " " + path.string() +
               " can be written by others: refused (chmod go-w it)";
    }
    return {};
}

// The records folder, or a month's file, as it stands (never followed): of its kind, and this
// user's alone.
std::string NodeProblem(const std::filesystem::path& path, bool folder) {
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0) {
        return Reason(folder ? "cannot read the records folder" : "cannot read", path);
    }
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
        return path.string() + (folder ? " is not a folder" : " is not a regular file") +
               ": refused";
    }
    return Untrusted(folder ? "folder" : "file", path, st);
}

} // namespace

std::string SystemUserName() {
    return UserNameOf(::geteuid());
}

bool SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

std::string SystemMachineName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "unknown";
    }
    return name;
}

std::filesystem::path SystemDataFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return data;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        const std::string own = UserDatabaseHome(::geteuid());
        return std::filesystem::path(own.empty() ? "/" : own) / ".local" / "share";
    }
    return std::filesystem::path(home) / ".local" / "share";
}

std::filesystem::path SystemConfigFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME");
        config != nullptr && config[0] == '/') {
        return config;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        const std::string own = UserDatabaseHome(::geteuid());
        return std::filesystem::path(own.empty() ? "/" : own) / ".config";
    }
    return std::filesystem::path(home) / ".config";
}

std::string RecordsFolderProblem(const std::filesystem::path& folder, bool make) {
    // Made private; taken only where it is this user's alone: another user's folder, or one
    // others can write in, could take the records or swap a month's file under them.
    if (make) {
        std::error_code error;
        const std::filesystem::path parent = folder.parent_path();
        if (!std::filesystem::exists(parent, error)) {
            std::filesystem::create_directories(parent, error);
            if (error) {
                return "cannot make the records folder " + folder.string() + ": " + error.message();
            }
        }
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return Reason("cannot make the records folder", folder);
        }
    }
    return NodeProblem(folder, true);
}

std::string RecordsFileProblem(const std::filesystem::path& file) {
    return NodeProblem(file, false);
}

namespace {

class PosixRecordFile final : public RecordFile {
public:
    PosixRecordFile(int fd, std::filesystem::path path) : Fd_(fd), Path_(std::move(path)) {}
    ~PosixRecordFile() override { ::close(Fd_); }

    bool Lock(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& giveUp,
              std::string& problem) override {
        // An advisory lock: writers of both programs take it, readers never wait for it.
        while (::flock(Fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                problem = Reason("cannot lock", Path_);
                return false;
            }
            if (giveUp || std::chrono::steady_clock::now() >= deadline) {
                problem = "another program holds the lock of " + Path_.string();
                return false;
            }
            ::usleep(10000);
        }
        return true;
    }
    std::uint64_t Size() override {
        struct stat st = {};
        return ::fstat(Fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    bool ReadAt(std::uint64_t offset, std::size_t count, std::string& bytes) override {
        bytes.resize(count);
        std::size_t have = 0;
        while (have < count) {
            const ssize_t n =
                ::pread(Fd_, bytes.data() + have, count - have, static_cast<off_t>(offset + have));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                Errno_ = errno;
                return false;
            }
            if (n == 0) {
                break;
            }
            have += static_cast<std::size_t>(n);
        }
        bytes.resize(have);
        return true;
    }
    bool WriteAt(std::uint64_t offset, std::string_view bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pwrite(Fd_, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                Errno_ = n < 0 ? errno : ENOSPC;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool Truncate(std::uint64_t size) override {
        return ::ftruncate(Fd_, static_cast<off_t>(size)) == 0 || (Errno_ = errno, false);
    }
    bool Sync() override {
        return ::fdatasync(Fd_) == 0 || errno == EINVAL || (Errno_ = errno, false);
    }
    std::string Error() const override { return std::strerror(Errno_); }

private:
    int Fd_;
    std::filesystem::path Path_;
    int Errno_ = 0;
};

} // namespace

std::unique_ptr<RecordFile> RecordFile::Open(const std::filesystem::path& path, bool create,
                                             std::string& problem) {
    // Never a link, never a FIFO another user planted (O_NONBLOCK: opening one does not wait).
    const int fd = ::open(
        path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        problem = Reason(errno == ELOOP ? "a link stands in the place of" : "cannot open", path);
        return nullptr;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = "not a regular file: " + path.string();
        ::close(fd);
        return nullptr;
    }
    if (problem = Untrusted("file", path, st); !problem.empty()) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixRecordFile>(fd, path);
}

} // namespace zx
