/*
 * Windows console versions of the terminal queries. IsTerminal is true only when the handle is a
 * console. For output and error, it also switches on virtual terminal processing as a side effect.
 * The width is that of the visible window. ReadHidden turns off console echo while reading one
 * line byte by byte.
 */
#include "Terminal.h"

#include <windows.h>

namespace zx {
namespace {

HANDLE Handle(Stream stream) {
    return GetStdHandle(stream == Stream::Input    ? STD_INPUT_HANDLE
                        : stream == Stream::Output ? STD_OUTPUT_HANDLE
                                                   : STD_ERROR_HANDLE);
}

} // namespace

bool IsTerminal(Stream stream) {
    DWORD mode = 0;
    if (!GetConsoleMode(Handle(stream), &mode)) {
        return false; // a file or a pipe
    }
    if (stream != Stream::Input) {
        // The progress view moves the cursor with the escape sequences a console takes once
        // asked to.
        SetConsoleMode(Handle(stream), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    return true;
}

std::size_t TerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(Handle(Stream::Output), &info)) {
        return 80;
    }
    // The window's edges are inclusive: Left 0 and Right 119 give 120 columns. A width of 10 or
    // fewer falls back to 80.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 10 ? static_cast<std::size_t>(columns) : 80;
}

std::string ReadHidden() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool console = GetConsoleMode(in, &mode) != 0;
    if (console) {
        // The console's own echo is switched off, and the saved mode is put back after the read.
        SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    std::string line;
    char c = 0;
    DWORD got = 0;
    // One byte per ReadFile. The loop stops on failure, zero bytes read, a newline or 1024 bytes.
    while (line.size() < 1024 && ReadFile(in, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
        line += c;
    }
    if (console) {
        SetConsoleMode(in, mode);
    }
    // A console line ends in CRLF, so the carriage return left before the newline is dropped.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace zx
