/*
 * POSIX versions of the terminal queries: isatty for each standard stream, and the TIOCGWINSZ
 * ioctl for the width. A password is read byte by byte from standard input with echo switched off
 * in between.
 */
#include "Terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace zx {

bool IsTerminal(Stream stream) {
    return isatty(stream == Stream::Input    ? STDIN_FILENO
                  : stream == Stream::Output ? STDOUT_FILENO
                                             : STDERR_FILENO) != 0;
}

std::size_t TerminalColumns() {
    winsize size{};
    // A failed query, or a width of 10 columns or fewer, falls back to 80.
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 10 ? size.ws_col : 80;
}

std::string ReadHidden() {
    termios before{};
    const bool terminal = tcgetattr(STDIN_FILENO, &before) == 0;
    if (terminal) {
        termios hidden = before;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH drops input already typed but not yet read before echo goes off. The restore
        // at the end does the same.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    std::string line;
    // A password is short: a line of more than 1 KiB is not read further.
    for (char c = 0; line.size() < 1024 && ::read(STDIN_FILENO, &c, 1) == 1 && c != '\n';) {
        line += c;
    }
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
    }
    // Input with CRLF line ends leaves a carriage return, which is dropped.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace zx
