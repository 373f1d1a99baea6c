#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zx {

// Files read and written where other users may have been first (one file per system).

// Reads a regular file of at most limit bytes. A FIFO, a device or a folder is refused before
// anything is read (a FIFO never blocks the reader), and so is a larger file; nullopt with the
// reason in problem ("not a regular file", "larger than 64 KiB").
std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t limit,
                                           std::string& problem);

// How a new file's name is taken.
enum class Taking {
    NewOnly,     // the name must not exist: an existing file, or one made meanwhile, refuses
    KeepExisting // an existing file is left as it is and counts as written (made before)
};

// Writes a file whole under its name or not at all: the bytes go to a temporary file created
// afresh (never following a link, never opening what another user planted), made durable,
// then given the name without replacing anything there. False with the reason in problem;
// exists is set when the name was taken already.
bool WriteNewFile(const std::filesystem::path& file, std::string_view bytes, Taking taking,
                  std::string& problem, bool* exists = nullptr);

} // namespace zx
