"""A line that loses answers, met with real X input events: a lost answer costs its own request
one "No response !" and never the next ones; another port is asked with RUN. Run by
tests/harness/atspi-check with the module's options --delay 100
--schedule 4:silent,20:silent,20:silent,16:silent: the first programmed input read lost, the
first two programmed output reads lost (as if another program read the line, then stopped), and
the first DAC step lost.
"""
import os
import subprocess
import sys
import time

import pyatspi

from tree import (Checks, button, choose_port, click, confirm_full_mode, connect_to_module,
                  enabled, find, find_all, focus, quiet, requests, tool_window, value,
                  wait_until, xdotool)


def main():
    window = connect_to_module("lost answers")
    if window is None:
        return 1
    check = Checks("lost answers")

    def shown():
        """What the status line shows (its text), not what was said last (its name)."""
        bars = find_all(window, lambda n: n.getRole() == pyatspi.ROLE_STATUS_BAR)
        texts = [value(n) for n in bars if n.childCount == 0 and n.name != "Status bar"
                 and not n.name.startswith(("Port:", "Module version"))]
        return texts[0] if texts else ""

    def watch(seconds):
        seen = []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            now = shown()
            if not seen or seen[-1] != now:
                seen.append(now)
            time.sleep(0.03)
        return seen

    def answered_each(press, what, times=3):
        for n in range(times):
            press()
            seen = watch(1.2)
            check("Success." in seen and "No response !" not in seen,
                  "%s %d after the lost one: Success. (%s)" % (what, n + 1, seen))
            wait_until(lambda: shown() == "Ready", 2)
        seen = watch(4.5)
        check("No response !" not in seen, "no time-out follows them (%s)" % seen)

    read_input = button(window, "Press to read programmed input range")
    read_output = button(window, "Press button to read programmed output range")

    # One lost read, then three the module answers at once: each its own Success.
    click(read_input)
    check(wait_until(lambda: shown() == "No response !", 6), "the lost read: No response !")
    wait_until(lambda: shown() == "Ready", 4)
    answered_each(lambda: click(read_input), "input read")

    # Another reader took two answers, then stopped: the next read is written at once and
    # turns green.
    for _ in range(2):
        click(read_output)
        check(wait_until(lambda: shown() == "No response !", 6), "a taken output read")
        wait_until(lambda: shown() == "Ready", 4)
    before = len(requests("cmdReadProgrammedOutput"))
    started = time.monotonic()
    click(read_output)
    check(wait_until(lambda: shown() == "Success.", 2),
          "the read after the other reader stopped: Success. within %.1f s (%s)"
          % (time.monotonic() - started, shown()))
    check(len(requests("cmdReadProgrammedOutput")) == before + 1, "it was written at once")
    quiet()

    # Full mode and CAL, then DAC steps: one lost, three answered at once.
    focus(read_input)
    xdotool("key", "ctrl+alt+shift+F11")
    confirm_full_mode()
    click(read_input)
    quiet()
    click(read_output)
    quiet()
    switch = find(window, lambda n: n.getRole() == pyatspi.ROLE_CHECK_BOX
                  and n.name.startswith("CAL/RUN switch"))
    e = switch.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("mousemove", e.x + e.width // 2, e.y + e.height // 4, "click", 1)
    check(wait_until(lambda: switch.name.endswith("CAL"), 3), "the module went to CAL")
    quiet()
    spin = find_all(window, lambda n: n.getRole() == pyatspi.ROLE_SPIN_BUTTON)[0]
    focus(spin)
    xdotool("key", "Up")
    check(wait_until(lambda: shown() == "No response !", 6), "the lost DAC step: No response !")
    wait_until(lambda: shown() == "Ready", 4)
    answered_each(lambda: xdotool("key", "Up"), "DAC step")
    check(len(requests("cmdSetOutputCode")) == 4, "four steps reached the module")

    # Another port, another module: COM49 is in CAL; COM48 answers nothing. The query carries
    # RUN and the switch shows RUN.
    trace48 = os.path.join(os.environ["HOME"], "module48.trace")
    with open(trace48, "w") as out:
        other = subprocess.Popen([os.path.join(os.environ.get("ZX_BUILD_DIR", "build"),
                                               "tools/module-sim/zentrix-module-sim"),
                                  "--com", "48", "--silent", "all"],
                                 stdout=subprocess.DEVNULL, stderr=out)
    try:
        wait_until(lambda: os.path.exists(os.path.join(os.environ["HOME"], ".zentrix", "ports",
                                                       "com48")), 5)
        xdotool("key", "ctrl+p")
        check(tool_window("Select COM Port") is not None, "Ctrl+P opened the port dialog")
        choose_port(48)
        check(wait_until(lambda: switch.name.endswith("RUN"), 3),
              "the switch shows RUN for the new module (%s)" % switch.name)
        with open(trace48) as trace:
            heard = [line.split("] rx ", 1)[1].split() for line in trace if "] rx " in line]
        check([h[:-1] for h in heard] == [["02", "21", "00", "03"]],
              "the new module was asked CAL/RUN with RUN (%s)" % heard)
        check(wait_until(lambda: shown() == "No response !", 6), "its silence said")
        check(switch.name.endswith("RUN"), "and RUN stays when it does not answer")
    finally:
        other.terminate()
    if check.failures:
        with open(os.environ["ZX_SIM_TRACE"]) as trace:
            print("lost answers: the module heard\n" + trace.read())
    return 1 if check.failures else 0


sys.exit(main())
