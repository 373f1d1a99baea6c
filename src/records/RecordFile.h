#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace zx {

// One file of the records folder as the system gives it (one implementation per system): opened
// without following a link, refused when it is not a regular file of this user's alone, locked
// by one writer at a time without ever stopping a reader, read and written at byte offsets.
class RecordFile {
public:
    virtual ~RecordFile() = default;

    // Opens the file for reading and writing (creating it, private, where create is set);
    // nullptr with the reason in problem.
    static std::unique_ptr<RecordFile> Open(const std::filesystem::path& path, bool create,
                                            std::string& problem);

    // Takes the writers' lock, waited for until the deadline or giveUp; readers go on reading
    // meanwhile. False with the reason in problem.
    virtual bool Lock(std::chrono::steady_clock::time_point deadline,
                      const std::atomic<bool>& giveUp, std::string& problem) = 0;
    virtual std::uint64_t Size() = 0;
    // Up to count bytes from offset; fewer at the end of the file; false on an error.
    virtual bool ReadAt(std::uint64_t offset, std::size_t count, std::string& bytes) = 0;
    virtual bool WriteAt(std::uint64_t offset, std::string_view bytes) = 0;
    virtual bool Truncate(std::uint64_t size) = 0;
    // The bytes written are on the disk.
    virtual bool Sync() = 0;
    // The system's words for the last failure.
    virtual std::string Error() const = 0;
};

} // namespace zx
