/*
 * Prepares what every simulated line needs: end-signal handling that only sets a flag, and a raw,
 * non-blocking pseudo-terminal.
 */
#include "SimLine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>

namespace zx::sim {

sigset_t HoldEndSignals(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(s, &action, nullptr);
        sigaddset(&blocked, s);
    }
    sigset_t wait;
    // wait receives the mask from before blocking. Removing the three end signals from it gives a
    // wait mask that lets them through, whatever that earlier state was.
    sigprocmask(SIG_BLOCK, &blocked, &wait);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        sigdelset(&wait, s);
    }
    return wait;
}

bool OpenRawPty(int& master, int& slave, std::string& device, std::string& error) {
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        error = std::string("cannot open a pseudo-terminal (/dev/ptmx): ") + std::strerror(errno);
        return false;
    }
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    cfsetspeed(&raw, B9600);
    tcsetattr(slave, TCSANOW, &raw);
    // Only the master is non-blocking, so reads return at once when no byte is waiting.
    // Close-on-exec keeps both ends out of child programs.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    device = name;
    return true;
}

} // namespace zx::sim
