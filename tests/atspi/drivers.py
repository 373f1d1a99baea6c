"""The window on a real USB serial adapter (ftdi_sio), in tests/drivers/test-drivers' guest, met with
real X input events: choose COM17, read, change the range, program; then the adapter pulled out
while the window is idle and, put back and chosen again, in the middle of a request: each time
the window must say "No COM port !" within a second and keep running.
Run by tests/drivers/drivers-guest through tests/harness/atspi-check; the host pulls the adapter out when
the file /mnt/ask-unplug appears, and puts it back for /mnt/ask-plug.
"""
import os
import sys
import time

import pyatspi
from gi.repository import GLib

from tree import (Checks, answered, button, choose_port, click, connect_to_module, enabled,
                  find, find_all, focus, requests, tool_window, value, wait_until, xdotool)


def main():
    window = connect_to_module("window", 17)
    if window is None:
        return 1
    check = Checks("window")

    def status():
        bars = find_all(window, lambda n: n.getRole() == pyatspi.ROLE_STATUS_BAR)
        names = [n.name for n in bars if n.name != "Status bar"
                 and not n.name.startswith(("Port:", "Module version"))]
        return names[0] if names else ""

    def programmed():
        """The range of the last input programming the adapter's module received."""
        name = None
        with open("/mnt/usb.trace") as trace:
            for line in trace:
                fields = line.split("] ", 1)[-1].split()
                if len(fields) > 3 and fields[0] == "rx" and fields[-1] == "cmdProgramInputRange":
                    # The range's byte, unescaped (STX, ETX and DLE go as DLE and 255 - byte).
                    index = int(fields[3], 16)
                    index = 0xFF - int(fields[4], 16) if index == 0x10 else index
                    entry = inputs.getChildAtIndex(0).getChildAtIndex(index)
                    name = entry.name if entry is not None else index
        return name

    def pull_heard(what):
        """Asks the host to pull the adapter out; whether the window said No COM port !
        within a second of it, as a screen reader hears it."""
        heard, pulled = [], []

        def listener(event):
            if event.any_data == "No COM port !":
                heard.append(time.monotonic())

        def gone():
            if os.path.exists("/mnt/ask-unplug"):
                return True
            pulled.append(time.monotonic())
            return False
        pyatspi.Registry.registerEventListener(listener, "object:text-changed:insert")
        open("/mnt/ask-unplug", "w").close()
        GLib.timeout_add(10, gone)
        GLib.timeout_add(5000, pyatspi.Registry.stop)
        pyatspi.Registry.start()
        pyatspi.Registry.deregisterEventListener(listener, "object:text-changed:insert")
        took = heard[0] - pulled[0] if heard and pulled else None
        return (took is not None and took < 1.0,
                "%s: No COM port ! within a second (%s s)"
                % (what, took is not None and "%.2f" % took))

    def ask(what):
        open("/mnt/ask-" + what, "w").close()
        return wait_until(lambda: not os.path.exists("/mnt/ask-" + what), 15)

    inputs = find(window, lambda n: n.getRole() == pyatspi.ROLE_COMBO_BOX
                  and n.name == "Input ranges")
    click(button(window, "Press to read programmed input range"))
    check(wait_until(lambda: enabled(inputs), 10), "COM17 chosen and read: the group filled")
    before = value(inputs)
    focus(inputs, ["Escape"])
    xdotool("key", "Up")
    check(wait_until(lambda: value(inputs) != before and status() in ("Success.", "Ready"), 10),
          "another range chosen, as the module answered (%s, %s)" % (value(inputs), status()))
    chosen = value(inputs)
    click(button(window, "1) Press button to set input range"))
    check(wait_until(lambda: programmed() == chosen, 10),
          "the module on the adapter received the programming of %s (%s)"
          % (chosen, programmed()))
    wait_until(lambda: answered("cmdSetToolkitVersion", "/mnt/usb.trace") > 0, 10)
    wait_until(lambda: status() in ("Success.", "Ready"), 5)

    check(*pull_heard("the adapter pulled out while the window is idle"))

    # Put back, chosen again from the keyboard, read; then pulled out while a read waits on the
    # line (the module leaves the active range's read unanswered).
    ask("plug")
    check(wait_until(lambda: os.path.exists("/dev/ttyUSB0"), 20), "the adapter put back")
    click(find(window, lambda n: n.getRole() == pyatspi.ROLE_STATUS_BAR
               and n.name.startswith("Port:")))
    xdotool("key", "ctrl+p")
    check(tool_window("Select COM Port") is not None, "Ctrl+P opened the port dialog")
    choose_port(17)
    check(wait_until(lambda: status() == "COM port opened.", 10), "COM17 opened again")
    click(button(window, "Press to read programmed input range"))
    check(wait_until(lambda: enabled(inputs), 10), "read again")
    wait_until(lambda: status() == "Ready", 5)
    reads = len(requests("cmdReadActiveInput", "/mnt/usb.trace"))
    click(button(window, "Press to read active input range"))
    wait_until(lambda: len(requests("cmdReadActiveInput", "/mnt/usb.trace")) > reads, 5)
    check(*pull_heard("the adapter pulled out in the middle of a request"))
    check(find(window, lambda n: n.getRole() == pyatspi.ROLE_STATUS_BAR) is not None,
          "the window keeps running")
    return 1 if check.failures else 0


sys.exit(main())
