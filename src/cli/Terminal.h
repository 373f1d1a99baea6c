#pragma once

#include <cstddef>

namespace zx {

// What a person sits at (one file per system): whether standard input, output or error is a
// terminal, and how many columns the output's terminal shows. A terminal whose output is a
// console is made to take the escape sequences the progress view redraws with.
enum class Stream { Input, Output, Error };
bool IsTerminal(Stream stream);
std::size_t TerminalColumns();

} // namespace zx
