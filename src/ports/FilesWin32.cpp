// Files on Windows: a new file is created with CREATE_NEW (which never opens what is there) and
// named with MoveFileEx without MOVEFILE_REPLACE_EXISTING, which never replaces.
#include "Files.h"

#include <windows.h>

#include <cstdio>
#include <random>

namespace zx {
namespace {

// Owns one handle and closes it when it leaves scope. Code that closes the handle early resets H
// so the destructor does not close it again.
struct Handle {
    HANDLE H = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (H != INVALID_HANDLE_VALUE) {
            CloseHandle(H);
        }
    }
};

// GetLastError is read here, so the message has to be built before any other call can change the
// error.
std::string Why(const std::filesystem::path& file, const char* what) {
    return file.string() + ": " + what + " (Windows error " + std::to_string(GetLastError()) + ")";
}

} // namespace

std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t limit,
                                           std::string& problem) {
    // OPEN_EXISTING never creates the file. Sharing read and write lets the file be read while
    // another process holds it open.
    Handle h{CreateFileW(file.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (h.H == INVALID_HANDLE_VALUE) {
        problem = GetLastError() == ERROR_FILE_NOT_FOUND ? file.string() + ": no such file"
                                                         : Why(file, "cannot be read");
        return std::nullopt;
    }
    // Pipes and character devices report another type, so they are refused before any byte is
    // read.
    if (GetFileType(h.H) != FILE_TYPE_DISK) {
        problem = file.string() + ": not a regular file";
        return std::nullopt;
    }
    LARGE_INTEGER size{};
    // A failed size query is reported as too large as well. With a limit of 65536 the message says
    // 64 KiB.
    if (!GetFileSizeEx(h.H, &size) || static_cast<unsigned long long>(size.QuadPart) > limit) {
        problem = file.string() + ": larger than " + std::to_string(limit / 1024) + " KiB";
        return std::nullopt;
    }
    // The buffer is sized from the file's length so that one read can fill it. The resize at the
    // end keeps only the bytes actually read.
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() &&
        !ReadFile(h.H, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
        problem = Why(file, "cannot be read");
        return std::nullopt;
    }
    bytes.resize(read);
    return bytes;
}

bool WriteNewFile(const std::filesystem::path& file, std::string_view bytes, Taking taking,
                  std::string& problem, bool* exists) {
    if (exists != nullptr) {
        *exists = false;
    }
    // Any existing entry, a folder included, counts as taken. With KeepExisting it is reported as
    // written without being examined.
    if (GetFileAttributesW(file.wstring().c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (exists != nullptr) {
            *exists = true;
        }
        if (taking == Taking::KeepExisting) {
            return true;
        }
        problem = file.string() + " exists: a new file is never written over another";
        return false;
    }
    std::random_device random;
    std::wstring temporary;
    Handle h;
    // Up to 16 random names are tried. Only a name collision (ERROR_FILE_EXISTS) tries again, and
    // any other failure stops at once.
    for (int attempt = 0; attempt < 16 && h.H == INVALID_HANDLE_VALUE; ++attempt) {
        wchar_t suffix[32];
        std::swprintf(suffix, 32, L".%08x%08x.part", random(), random());
        temporary = file.wstring() + suffix;
        // Share mode 0 keeps other processes from opening the temporary file while it is being
        // written.
        h.H = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h.H == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (h.H == INVALID_HANDLE_VALUE) {
        problem = Why(file, "cannot be written");
        return false;
    }
    DWORD written = 0;
    // The data is flushed before the rename, so the final name never points at bytes still held in
    // cache.
    if ((!bytes.empty() &&
         (!WriteFile(h.H, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
          written != bytes.size())) ||
        !FlushFileBuffers(h.H)) {
        problem = Why(file, "cannot be written");
        // The handle is closed first because the file cannot be deleted while this unshared handle
        // holds it open.
        CloseHandle(h.H);
        h.H = INVALID_HANDLE_VALUE;
        DeleteFileW(temporary.c_str());
        return false;
    }
    CloseHandle(h.H);
    h.H = INVALID_HANDLE_VALUE;
    // Without MOVEFILE_REPLACE_EXISTING the move fails if the name appeared in the meantime.
    // Write-through makes the call return only after the move is flushed.
    if (!MoveFileExW(temporary.c_str(), file.wstring().c_str(), MOVEFILE_WRITE_THROUGH)) {
        const bool taken = GetLastError() == ERROR_ALREADY_EXISTS;
        problem = taken ? file.string() + " exists: a new file is never written over another"
                        : Why(file, "cannot be named");
        DeleteFileW(temporary.c_str());
        if (taken && exists != nullptr) {
            *exists = true;
        }
        // A name taken by another writer in the meantime still counts as written under
        // KeepExisting, matching the check at the start.
        return taken && taking == Taking::KeepExisting;
    }
    return true;
}

} // namespace zx
