#pragma once

#include <string>
#include <string_view>

namespace zx {

// What zentrix-cli --help prints.
extern const char* const HelpText;

// One command's part of it: its usage lines with what they do, then where the rest is.
std::string CommandHelp(std::string_view command);

} // namespace zx
