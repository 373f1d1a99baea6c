#pragma once

#include "TagRules.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

// "17-24,49", "COM17-COM24", "49": the COM numbers, in the order given. A number given twice,
// a span running backwards or a number outside 1 to 50 is refused with the reason.
std::optional<std::vector<int>> ParsePortList(std::string_view text, std::string& problem);

// A tags file: a port and a tag per line ("COM17 A-1001" or "17 A-1001"), blank lines and
// lines beginning with # passed over, and what follows a blank and # on a line a comment. A
// port or a tag given twice, or a line without a tag, is refused with its line.
std::optional<std::map<int, std::string>> ParseTags(std::string_view text, const std::string& name,
                                                    std::string& problem);

// The largest tags file read: a fixture's tags fit many times over.
inline constexpr std::size_t LargestTagsFile = 64 * 1024;

// Reads a tags file: a regular file of at most LargestTagsFile bytes (a FIFO, a device or
// /dev/zero is refused before it is read), a byte order mark passed over.
std::optional<std::string> ReadTagsFile(const std::string& name, std::string& problem);

// The tags of the run's modules, one per port: --tag (one module), --tags FILE, or asked on
// the terminal. The same tag for two modules is refused, naming both ports. An empty tag:
// the module runs untagged.
std::optional<std::vector<std::string>> TagsForPorts(const std::vector<int>& ports,
                                                     const std::optional<std::string>& tag,
                                                     const std::optional<std::string>& tagsFile,
                                                     bool ask, std::string& problem);

} // namespace zx
