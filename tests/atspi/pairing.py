"""A scripted module met with real X input events, as a person meets it on the screen: answers
pair oldest first within a code, late answers speak, an unknown answer says so at once, a
calibration goes to the range in the list at that range's point, and another port shows
nothing of the previous module. Run by tests/harness/atspi-check with the module's options
--delay 100 --late-ms 6000 --schedule 4:late,3:unknown,6:late,6:fail,7:late+fail: the first
programmed input read answered 6 s late, the first active read with an unknown code, the first
range choice late and the second refused, the first programming late and refused.
"""
import os
import struct
import subprocess
import sys
import time

import pyatspi

from tree import (Checks, button, choose_port, click, confirm_full_mode, connect_to_module,
                  enabled, find,
                  find_all, focus, index_of, quiet, requests, tool_window, value, wait_until,
                  xdotool)


def main():
    window = connect_to_module("pairing")
    if window is None:
        return 1
    check = Checks("pairing")

    def status():
        bars = find_all(window, lambda n: n.getRole() == pyatspi.ROLE_STATUS_BAR)
        names = [n.name for n in bars
                 if n.name != "Status bar" and not n.name.startswith(("Port:", "Module version"))]
        return names[0] if names else ""

    shown_for = {}

    def statuses(seconds):
        """The status line's texts over the next seconds, each change once, in order; how long
        each stood goes to shown_for."""
        seen, since = [], []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            now = status()
            if not seen or seen[-1] != now:
                seen.append(now)
                since.append(time.monotonic())
            time.sleep(0.03)
        since.append(time.monotonic())
        shown_for.clear()
        for i, text in enumerate(seen):
            shown_for[text] = max(shown_for.get(text, 0), since[i + 1] - since[i])
        return seen

    def edit(name):
        return find(window, lambda n: n.getRole() == pyatspi.ROLE_TEXT and n.name == name)

    inputs = find(window, lambda n: n.getRole() == pyatspi.ROLE_COMBO_BOX
                  and n.name == "Input ranges")
    read_programmed = button(window, "Press to read programmed input range")
    read_active = button(window, "Press to read active input range")
    program = button(window, "1) Press button to set input range")
    at_start = value(edit("Input minimum"))
    check(not enabled(inputs), "at start the range list waits for the module's first answer")

    # A read answered after its "No response !": the late answer is the module's word and
    # speaks, as nothing else is on the line.
    click(read_programmed)
    seen = statuses(7.5)
    check("No response !" in seen and "Success." in seen[seen.index("No response !"):],
          "a late answer replaced No response ! with Success. (%s)" % seen)
    check(wait_until(lambda: enabled(inputs), 2), "the late answer filled the group")

    # Something other than the module answers: said at once, not 4 s later as no response.
    started = time.monotonic()
    click(read_active)
    check(wait_until(lambda: status() == "Unknown response.", 2)
          and time.monotonic() - started < 2,
          "an unknown answer said at once (%s after %.1f s)" % (status(),
                                                                 time.monotonic() - started))
    quiet()

    # Two choices of a range: the first answered late (and taken), the second refused. The
    # first answer belongs to the first choice: the second ends in Failed., never Success.
    start, _ = index_of(inputs)
    focus(inputs, ["Escape"])
    xdotool("key", "Up")
    check(wait_until(lambda: status() == "No response !", 6), "the late choice: No response !")
    xdotool("key", "Up")
    seen = statuses(5)
    check("Failed." in seen and "Success." not in seen,
          "the refused choice ends in Failed., the late one says nothing over it (%s)" % seen)
    quiet()

    # A programming answered late with a refusal: the refusal is said, and the toolkit version
    # behind it waits until it has been read.
    click(program)
    seen = statuses(9)
    failed = seen.index("Failed.") if "Failed." in seen else -1
    check(failed > 0 and "No response !" in seen[:failed],
          "a late refusal is said after No response ! (%s)" % seen)
    check(failed > 0 and shown_for.get("Failed.", 0) > 1.5,
          "the toolkit's Success. does not cover Failed., which stands %.1f s (%s)"
          % (shown_for.get("Failed.", 0), seen))
    quiet(2.5)

    # Full mode; a range chosen in the list; then the programmed range read, which is another.
    # The full-scale calibration goes to the list's range at that range's own point.
    focus(read_programmed)
    xdotool("key", "ctrl+alt+shift+F11")
    confirm_full_mode()
    focus(inputs, ["Escape"])
    xdotool("key", "Up")
    quiet()
    chosen, _ = index_of(inputs)
    caption = value(inputs)
    click(read_programmed)
    quiet()
    check(index_of(inputs)[0] == chosen, "the list keeps the range chosen (%s)" % value(inputs))
    full = find(window, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                and n.name == "Calibrate input full scale")
    check(full is not None and wait_until(lambda: enabled(full), 3),
          "the full-scale calibration is usable in full mode")
    shown = value(edit("FS"))
    click(full)
    quiet()
    sent = requests("cmdCalInputFull")
    point = float(caption.lstrip("±").split()[0])
    point = 312.0 if caption == "±300 mV" else point
    ok = len(sent) == 1 and sent[0][1] == chosen
    fs = struct.unpack("<f", bytes(sent[0][2:6]))[0] if ok else None
    check(ok and abs(fs - point) < 1e-3 and abs(float(shown) - point) < 1e-3,
          "calibrated %s at its own point %s (sent %s, the field showed %s)"
          % (caption, point, sent and (sent[0][1], fs), shown))

    # Another port, another module: nothing of the previous one stays, the working controls
    # wait for this module's first read, and only its CAL/RUN is asked.
    trace48 = os.path.join(os.environ["HOME"], "module48.trace")
    with open(trace48, "w") as out:
        other = subprocess.Popen([os.path.join(os.environ.get("ZX_BUILD_DIR", "build"),
                                               "tools/module-sim/zentrix-module-sim"),
                                  "--com", "48"], stdout=subprocess.DEVNULL,
                                 stderr=out)
    try:
        wait_until(lambda: os.path.exists(os.path.join(os.environ["HOME"], ".zentrix", "ports",
                                                       "com48")), 5)
        click(find(window, lambda n: n.getRole() == pyatspi.ROLE_STATUS_BAR
                   and n.name.startswith("Port:")))
        xdotool("key", "ctrl+p")
        check(tool_window("Select COM Port") is not None, "Ctrl+P opened the port dialog")
        choose_port(48)
        check(wait_until(lambda: status() == "COM port opened.", 8), "COM48 opened")
        check(not enabled(inputs) and not enabled(program),
              "the working controls wait for the new module's first answer")
        check(value(edit("Input minimum")) == at_start,
              "the input minimum is as at start (%r, at start %r)"
              % (value(edit("Input minimum")), at_start))
        with open(trace48) as trace:
            heard = [line.split()[-1] for line in trace if "] rx " in line]
        check(heard == ["cmdQueryCalMode"], "the new module was only asked CAL/RUN (%s)" % heard)
        click(read_programmed)
        check(wait_until(lambda: enabled(inputs), 3) and value(inputs) == "±10 V",
              "its first read shows its own range, not the last module's (%s)" % value(inputs))
    finally:
        other.terminate()
    return 1 if check.failures else 0


sys.exit(main())
