// The records' system side on Windows: the user and machine, the application data folder, and
// an append that leaves whole lines only.
#include "RecordBook.h"
#include "RecordFile.h"
#include "RecordReader.h"

#include <windows.h>

#include <cstdlib>

namespace zx {
namespace {

std::string Utf8(const wchar_t* text, int length = -1) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    while (!utf8.empty() && utf8.back() == '\0') {
        utf8.pop_back();
    }
    return utf8;
}

std::string Reason(const char* what, const std::filesystem::path& file) {
    wchar_t* message = nullptr;
    const DWORD error = GetLastError();
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string reason = message != nullptr ? Utf8(message) : "error " + std::to_string(error);
    LocalFree(message);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
        reason.pop_back();
    }
    return std::string(what) + " " + file.string() + ": " + reason;
}

} // namespace

std::string SystemUserName() {
    wchar_t name[257] = {};
    DWORD size = 257;
    return GetUserNameW(name, &size) ? Utf8(name) : "unknown";
}

bool SyncFolder(const std::filesystem::path&) {
    return true; // NTFS journals a new name with its file
}

std::string SystemMachineName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? Utf8(name) : "unknown";
}

std::filesystem::path SystemDataFolder() {
    if (const wchar_t* data = _wgetenv(L"APPDATA"); data != nullptr && data[0] != L'\0') {
        return data;
    }
    return std::filesystem::temp_directory_path();
}

std::filesystem::path SystemConfigFolder() {
    return SystemDataFolder();
}

std::string RecordsFolderProblem(const std::filesystem::path& folder, bool make) {
    // The folder lies in the user's own profile, which Windows keeps private.
    std::error_code error;
    if (make) {
        std::filesystem::create_directories(folder, error);
    }
    if (!std::filesystem::is_directory(folder, error)) {
        return "cannot make the records folder " + folder.string() +
               (error ? ": " + error.message() : std::string());
    }
    return {};
}

std::string RecordsFileProblem(const std::filesystem::path&) {
    return {};
}

namespace {

// The writers' lock is one byte far beyond any record: Windows' locks are mandatory, and a lock
// over the data would stop every reader of the month (zentrix-cli records, a certificate) for as
// long as a writer holds it. Writers of both programs lock this byte alone.
constexpr LONGLONG LockedByte = 1LL << 62;

class Win32RecordFile final : public RecordFile {
public:
    Win32RecordFile(HANDLE h, std::filesystem::path path) : H_(h), Path_(std::move(path)) {}
    ~Win32RecordFile() override {
        if (Locked_) {
            OVERLAPPED at = LockPlace();
            UnlockFileEx(H_, 0, 1, 0, &at);
        }
        CloseHandle(H_);
    }

    bool Lock(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& giveUp,
              std::string& problem) override {
        for (;;) {
            OVERLAPPED at = LockPlace();
            if (LockFileEx(H_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
                Locked_ = true;
                return true;
            }
            if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) {
                problem = Reason("cannot lock", Path_);
                return false;
            }
            if (giveUp || std::chrono::steady_clock::now() >= deadline) {
                problem = "another program holds the lock of " + Path_.string();
                return false;
            }
            Sleep(10);
        }
    }
    std::uint64_t Size() override {
        LARGE_INTEGER size{};
        return GetFileSizeEx(H_, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    }
    bool ReadAt(std::uint64_t offset, std::size_t count, std::string& bytes) override {
        bytes.resize(count);
        std::size_t have = 0;
        while (have < count) {
            OVERLAPPED at = At(offset + have);
            DWORD n = 0;
            if (!ReadFile(H_, bytes.data() + have, static_cast<DWORD>(count - have), &n, &at)) {
                if (GetLastError() == ERROR_HANDLE_EOF) {
                    break;
                }
                Error_ = GetLastError();
                return false;
            }
            if (n == 0) {
                break;
            }
            have += n;
        }
        bytes.resize(have);
        return true;
    }
    bool WriteAt(std::uint64_t offset, std::string_view bytes) override {
        OVERLAPPED at = At(offset);
        DWORD written = 0;
        if (!WriteFile(H_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &at) ||
            written != bytes.size()) {
            Error_ = GetLastError();
            return false;
        }
        return true;
    }
    bool Truncate(std::uint64_t size) override {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
        return SetFileInformationByHandle(H_, FileEndOfFileInfo, &end, sizeof end) != 0 ||
               (Error_ = GetLastError(), false);
    }
    bool Sync() override { return FlushFileBuffers(H_) != 0 || (Error_ = GetLastError(), false); }
    std::string Error() const override { return "Windows error " + std::to_string(Error_); }

private:
    static OVERLAPPED At(std::uint64_t offset) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        return at;
    }
    static OVERLAPPED LockPlace() { return At(static_cast<std::uint64_t>(LockedByte)); }

    HANDLE H_;
    std::filesystem::path Path_;
    bool Locked_ = false;
    DWORD Error_ = 0;
};

} // namespace

std::unique_ptr<RecordFile> RecordFile::Open(const std::filesystem::path& path, bool create,
                                             std::string& problem) {
    // A reparse point (a link) is opened as itself and refused, never followed.
    HANDLE h =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        problem = Reason("cannot open", path);
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        GetFileType(h) != FILE_TYPE_DISK) {
        problem = "not a regular file: " + path.string();
        CloseHandle(h);
        return nullptr;
    }
    return std::make_unique<Win32RecordFile>(h, path);
}

} // namespace zx
