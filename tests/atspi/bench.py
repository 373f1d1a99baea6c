"""The bench beside the window, met with real X input events: the live reading's rate, the
technician's click first, no reads once it is closed; a configuration file opened, applied
under a tag and verified, the module then holding it and the records carrying the tag; a check
at test points with the virtual calibrator and its certificate. Under ZX_LOCALE=de_DE.UTF-8 the
same up to the check, in German. Run by tests/harness/atspi-check with ZX_CALIBRATOR=1 and the
module's options --wired-to 50 --jp6 mA --delay 20.
"""
import glob
import json
import os
import re
import subprocess
import sys
import tempfile
import time

import pyatspi

from tree import (Checks, click, connect_to_module, find, find_all, focus, requests, tool_window,
                  value, wait_until, xdotool)

GERMAN = os.environ.get("ZX_LOCALE", "").startswith("de")
WORDS = {
    "port dialog": ("Select COM Port", "COM-Schnittstelle wählen"),
    "input group": ("Input", "Eingang"),
    "read programmed input": ("Read programmed input range", "Gespeicherten Eingangsbereich lesen"),
    "success": ("Success.", "Erfolgreich."),
    "live": ("Live reading", "Live-Messwert"),
    "reading": ("Reading", "Messwert"),
    "file dialog": ("Configuration file", "Konfigurationsdatei"),
    "tag": ("Tag", "Kennzeichen"),
    "customer": ("Customer", "Auftraggeber"),
    "outcome": ("Outcome", "Ergebnis"),
    "applied": ("Applied: PASS.", "Angewendet: BESTANDEN."),
    "verify": ("&Verify", "&Prüfen"),
    "verified": ("Verified: PASS.", "Geprüft: BESTANDEN."),
    "check": ("&Check...", "&Messpunkte..."),
    "check dialog": ("Check at test points", "Messung an Prüfpunkten"),
    "start": ("&Start", "&Starten"),
    "checked": ("PASS: as left within tolerance", "BESTANDEN: wie hinterlassen"),
    "certificate": ("C&ertificate", "&Zertifikat"),
    "close": ("Close", "Schließen"),
}


def word(key):
    return WORDS[key][1 if GERMAN else 0]


def text_of(node):
    try:
        return value(node)
    except NotImplementedError:
        return node.name


def named(root, name, role=None):
    return find(root, lambda n: n.name == name and (role is None or n.getRole() == role))


def described(root, description):
    return find(root, lambda n: n.description == description)


def dump(root, depth=0):
    for i in range(root.childCount):
        c = root.getChildAtIndex(i)
        print("  " * depth, c.getRoleName(), repr(c.name), repr(c.description))
        dump(c, depth + 1)


def push(root, text):
    node = named(root, text.replace("&", ""), pyatspi.ROLE_PUSH_BUTTON) or \
        named(root, text, pyatspi.ROLE_PUSH_BUTTON)
    if node is not None:
        click(node)
    return node is not None


# Words of the program's English that a German desktop must never see; what a person typed or a
# file holds (names, tags, serials) is data and is taken out first.
ENGLISH = re.compile(r"\b(the|and|of|is|was|are|not|at|within|from|points?|module|range|"
                     r"reading|made|file|found|left|calibrated|tolerance|PASS|FAIL|passed|"
                     r"failed|verify|apply|check|simple|acceptance|down|up|Invert|Space|No)\b")
DATA = ("Line 3 pressure", "Virtual calibrator", "Zentrix virtual module V2.03 (simulated)",
        "VC-1001", "CAL-2026-0412", "PT-301", "line.json")


def english_in(root):
    """The texts under root, names, descriptions and contents, that hold English words."""
    found = []
    for node in find_all(root, lambda n: True) + [root]:
        texts = [node.name, node.description]
        try:
            texts.append(value(node))
        except NotImplementedError:
            pass
        found += [text for text in texts if is_english(text)]
    return sorted(set(found))


def is_english(text):
    for data in DATA:
        text = text.replace(data, "")
    return ENGLISH.search(re.sub(r"/\S+", "", text)) is not None  # paths are data too


def heard():
    """The names of the requests the module received, in order."""
    with open(os.environ["ZX_SIM_TRACE"]) as trace:
        return [line.split()[-1] for line in trace if "] rx " in line]


def main():
    window = connect_to_module("bench", dialog=word("port dialog"))
    if window is None:
        return 1
    check = Checks("bench" + (" (German)" if GERMAN else ""))
    check(named(window, word("input group")) is not None,
          "the window's groups are named in its language (%s)" % word("input group"))

    # The technician's first read, then the live view.
    click(named(window, word("read programmed input"), pyatspi.ROLE_PUSH_BUTTON))
    check(wait_until(lambda: any(value(n) == word("success") for n in find_all(
        window, lambda n: n.getRole() == pyatspi.ROLE_STATUS_BAR and n.childCount == 0)), 5),
        "the status line says %s" % word("success"))
    focus(named(window, word("read programmed input"), pyatspi.ROLE_PUSH_BUTTON))
    xdotool("key", "ctrl+l")
    live = tool_window(word("live"))
    check(live is not None, "Ctrl+L opens the window %r" % word("live"))
    time.sleep(0.5)
    first = len(requests("cmdReadActiveInput"))
    time.sleep(2.0)
    reads = len(requests("cmdReadActiveInput")) - first
    check(reads >= 8, "at least four reads a second while it is open (%d in 2 s)" % reads)
    # A screen reader hears the value: the label is named for what it is and describes what it
    # shows (the module's 5 V on its ±10 V input).
    reading = live and find(live, lambda n: n.name == word("reading"))
    check(reading is not None and reading.description[:1].isdigit(),
          "the live value is exposed (%r)" % (reading and reading.description))

    # The technician's request goes next on the line: at most the one live read already
    # written comes before it (how long that takes is the benchmark's, reported here).
    button = named(window, word("read programmed input"), pyatspi.ROLE_PUSH_BUTTON)
    before = len(heard())
    began = time.monotonic()
    click(button)
    wait_until(lambda: "cmdReadProgrammedInput" in heard()[before:], 3)
    took = time.monotonic() - began
    after = heard()[before:]
    ahead = after[:after.index("cmdReadProgrammedInput")] if "cmdReadProgrammedInput" in after \
        else after
    check("cmdReadProgrammedInput" in after and ahead.count("cmdReadActiveInput") <= 1,
          "a click goes to the module next, after at most the live read on the line "
          "(%s before it, %.3f s)" % (ahead, took))

    if live is not None:
        click(live)
        xdotool("key", "Escape")
    check(wait_until(lambda: tool_window(word("live")) is None or
                     not tool_window(word("live")).getState().contains(pyatspi.STATE_SHOWING), 3),
          "Esc closes it")
    time.sleep(0.5)
    after = len(requests("cmdReadActiveInput"))
    time.sleep(1.5)
    check(len(requests("cmdReadActiveInput")) == after, "no read once it is closed")

    # A configuration file, applied under a tag and verified.
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "line.json")
    with open(path, "w") as f:
        json.dump({"schema": 1, "name": "Line 3 pressure",
                   "input": {"range": "\u00b110 V", "min": -5, "max": 5},
                   "output": {"range": "0-20 mA", "min": 4, "max": 20, "invert": False},
                   "check": {"points": [0, 50, 100], "tolerance": 0.1, "adjust": 0.05}}, f)
    references = os.path.join(os.environ["HOME"], ".config", "zentrix")
    os.makedirs(references, exist_ok=True)
    with open(os.path.join(references, "references.json"), "w") as f:
        json.dump({"schema": 1, "references": [
            {"serial": "VC-1001", "model": "Virtual calibrator", "certificate": "CAL-2026-0412",
             "due": "2099-06-30",
             "uncertainty": {"percent": 0.005, "volts": 0.00002, "milliamps": 0.0002}}]}, f)
    with open(os.path.join(references, "laboratory.json"), "w") as f:
        json.dump({"schema": 1, "name": "Bench Lab", "address": "Musterstadt", "country": "DE",
                   "method": {"id": "ZX-1", "title": "Input calibration"}}, f)
    focus(named(window, word("read programmed input"), pyatspi.ROLE_PUSH_BUTTON))
    xdotool("key", "ctrl+o")
    time.sleep(1.0)
    xdotool("type", "--delay", 20, path)
    xdotool("key", "Return")
    dialog = tool_window(word("file dialog"))
    check(dialog is not None, "Ctrl+O and a file: the module against the file")
    if dialog is None:
        return 1
    tag = named(dialog, word("tag"), pyatspi.ROLE_TEXT)
    focus(tag)
    xdotool("type", "PT-301")
    focus(named(dialog, word("customer"), pyatspi.ROLE_TEXT))
    xdotool("type", "Acme Pumps")
    xdotool("key", "Return")  # Apply is the default button
    outcome = described(dialog, word("outcome"))
    check(wait_until(lambda: text_of(outcome).startswith(word("applied")), 20),
          "Return applies it: %r" % text_of(outcome)[:60])
    push(dialog, word("verify"))
    check(wait_until(lambda: text_of(outcome).startswith(word("verified")), 20),
          "Verify: %r" % text_of(outcome)[:60])
    records = subprocess.run(
        [os.path.join(os.environ["ZX_BUILD_DIR"], "src/cli/zentrix-cli"), "records", "--json",
         "--tag", "PT-301"], capture_output=True, text=True).stdout.splitlines()
    changes = [json.loads(line).get("change") for line in records]
    check("apply configuration" in changes and "verify configuration" in changes and
          len(changes) >= 4, "the records carry the tag: %s" % changes)

    # The check at test points with the virtual calibrator on COM50.
    push(dialog, word("check"))
    checking = tool_window(word("check dialog"))
    check(checking is not None, "Check... opens the check")
    if checking is None:
        return 1
    # The calibrator's port: the list that offers COM50, chosen from its drop-down.
    port = find(checking, lambda n: n.getRole() == pyatspi.ROLE_COMBO_BOX and find(
        n, lambda i: i.getRole() == pyatspi.ROLE_LIST_ITEM and i.name == "COM50") is not None)
    if port is None:
        dump(checking)
        return 1
    click(port)
    time.sleep(0.5)
    xdotool("key", "End", "Return")
    check(wait_until(lambda: port.name == "COM50", 3), "the calibrator's port chosen: %s" % port.name)
    push(checking, word("start"))
    result = described(checking, word("outcome"))
    check(wait_until(lambda: text_of(result).startswith(word("checked")), 90),
          "the check passes as left: %r" % text_of(result)[:80])
    with open(os.environ["ZX_CAL_TRACE"]) as trace:
        told = [line.split("] rx ", 1)[1].strip() for line in trace if "] rx " in line]
    switched = [c for c in told if c in ("OPER", "STBY")]
    check(switched[-1:] == ["STBY"], "the calibrator is left in standby (%s)" % switched)
    if GERMAN:
        english = english_in(checking) + english_in(dialog)
        check(not english, "no English in the German dialogs: %s" % english)
    push(checking, word("certificate"))
    certificates = os.path.join(os.environ["HOME"], ".local/share/zentrix/certificates/PT-301_*.pdf")
    check(wait_until(lambda: glob.glob(certificates), 10), "the certificate is made for PT-301")
    # The DCC is written after the page, beside it.
    wait_until(lambda: glob.glob(certificates[:-len("pdf")] + "xml"), 10)
    dccs = glob.glob(certificates[:-len("pdf")] + "xml")
    check(len(dccs) == 1 and b"Acme Pumps" in open(dccs[0], "rb").read(),
          "its DCC beside it names the customer typed: %s" % dccs)
    schema = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared",
                          "dcc", "dcc.xsd")
    if dccs and os.path.exists(schema):
        valid = subprocess.run(["xmllint", "--noout", "--nonet", "--schema", schema, dccs[0]],
                               capture_output=True, text=True)
        check(valid.returncode == 0, "the DCC follows the published schema: %s" %
              valid.stderr.strip()[-200:])
    if GERMAN and glob.glob(certificates):
        page = subprocess.run(["pdftotext", "-layout", glob.glob(certificates)[0], "-"],
                              capture_output=True, text=True).stdout
        english = [line.strip() for line in page.splitlines() if is_english(line)]
        check(not english, "no English in the German certificate: %s" % english)
    push(checking, word("close"))
    push(dialog, word("close"))

    # The module holds the file: the window read it back.
    check(wait_until(lambda: any(text_of(n).startswith("-5.000") for n in find_all(
        window, lambda n: n.getRole() == pyatspi.ROLE_LABEL)), 5),
        "the window shows the module's new minimum")
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
