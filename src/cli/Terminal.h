#pragma once

#include <cstddef>
#include <string>

namespace zx {

// What a person sits at (one file per system): whether standard input, output or error is a
// terminal, and how many columns the output's terminal shows. A terminal whose output is a
// console is made to take the escape sequences the progress view redraws with.
enum class Stream { Input, Output, Error };
bool IsTerminal(Stream stream);
std::size_t TerminalColumns();
// A line of standard input, what is typed not shown where it is a terminal (a password).
std::string ReadHidden();

} // namespace zx
