#pragma once

namespace zx {

// What zentrix-cli --help prints.
extern const char* const HelpText;

} // namespace zx
