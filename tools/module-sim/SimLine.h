#pragma once

#include <csignal>
#include <string>

namespace zx::sim {

// Ctrl+C, SIGTERM and SIGHUP only call handler (which sets a flag), from before any link
// exists, so that a link is always removed again; they are held back except while the program
// waits. Returns the mask its waits use, which lets them through whatever the mask was before
// (a second start after a taken number finds them blocked already by the first).
sigset_t HoldEndSignals(void (*handler)(int));

// A pseudo-terminal for a virtual device, raw at 9600 from the start, so that a program
// writing to it before it sets the line up (a shell's printf) reaches the device unchanged and
// nothing is echoed back. The device keeps its own descriptor of the slave: without one, the
// master reports a hang-up each time the tool closes the port. False with the reason.
bool OpenRawPty(int& master, int& slave, std::string& device, std::string& error);

} // namespace zx::sim
