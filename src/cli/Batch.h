#pragma once

#include "Arguments.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

// "17-24,49", "COM17-COM24", "49": the COM numbers, in the order given. A number given twice,
// a span running backwards or a number outside 1 to 50 is refused with the reason.
std::optional<std::vector<int>> ParsePortList(std::string_view text, std::string& problem);

// A module's tag as typed or scanned: what the records and certificates name it by. Why it
// cannot be one ("is empty", "is longer than 64 characters", ...), or empty.
std::string TagProblem(std::string_view tag);

// A tags file: a port and a tag per line ("COM17 A-1001" or "17 A-1001"), blank lines and
// lines beginning with # passed over. A port given twice or a line without a tag is refused.
std::optional<std::map<int, std::string>> ParseTags(const std::string& text,
                                                    const std::string& name, std::string& problem);

// save, apply and verify: a configuration file and one module or many, each module on its own
// line and engine, all at the same time. Prints the progress, one result per module and the
// summary; returns the exit status. interrupt is set, while the modules are served, to what
// stops them all (the program's answer to a signal).
int RunBatch(const Options& options, std::function<void()>& interrupt);

} // namespace zx
