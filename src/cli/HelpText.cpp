/*
 * Holds the text that --help prints and cuts one command's usage out of it for "help COMMAND" and
 * "COMMAND --help". CommandHelp reads HelpText line by line. It skips to the "Commands:" heading
 * and treats each line indented exactly two spaces as the head of an entry. It asks EntryCommand
 * which command that head names, and copies the entry and its deeper-indented continuation lines
 * while they match. The first empty line after the heading ends the scan. So the layout of the
 * Commands section is something the code depends on, not only a matter of looks.
 */
#include "HelpText.h"

#include <sstream>
#include <vector>

namespace zx {

// CommandHelp parses the Commands section as well as printing it, so edits there must keep its
// layout. Each entry starts exactly two spaces in, and its wrapped lines start three or more
// spaces in. The section has no empty line until its end. An entry's command word lies within the
// first 39 characters after the indent. Several entries may name the same command (records has
// three, certificate two), and all of them are returned together.
const char* const HelpText = R"(Usage: zentrix-cli [OPTIONS] COMMAND [WORDS]

Reads and configures a Zentrix signal-conditioning module over its COM port, with the same
requests, checks and messages as the window (zentrix). Every change is checked against the
module's answer.

Commands:
  ports                                  the COM ports the port dialog lists
  --com N read                           everything the window shows of the module
  --com N input --range NAME [--program [--min X --max Y]]
                                         chooses the active input range; --program makes it
                                         permanent with the limits (the module's own if none)
  --com N output --range NAME [--program [--min X --max Y] [--invert yes|no]]
  --full --com N mode cal|run
  --full --com N calibrate input zero|full --range NAME [--value X]
  --full --com N dac zero|full --range NAME --code N [--write]
  --full --com N clear-flags input|output
  --com N save FILE                      writes the module's configuration to a new file
  --com PORTS apply FILE [--tag TAG | --tags TAGFILE | --untagged] [--operator NAME]
                         [--order TEXT] [--customer NAME] [--ambient TEXT]
                                         configures every module from the file, reads each
                                         back as left and verifies it
  --com PORTS verify FILE [--tag TAG | --tags TAGFILE] [--operator NAME] [--order TEXT]
                          [--customer NAME] [--ambient TEXT]
                                         compares every module with the file, changes nothing
  --com PORTS check FILE [--calibrator N | --reference SERIAL] [--references REGISTER]
                         [--adjust auto|always|never] [--untraceable] [--tag TAG | --tags
                         TAGFILE | --untagged] [--operator NAME] [--order TEXT]
                         [--customer NAME] [--ambient TEXT] [--meter PORTS | --output]
                                         measures every module at the file's test points
                                         against a reference on the register: as found,
                                         adjusted where a point is beyond the adjust limit, as
                                         left; a calibrator (SCPI on COM N) is left in standby
                                         whatever ends the run; without one, a technician at a
                                         terminal sets each point when asked; --meter (one
                                         COM per module) also reads each module's output and
                                         trims its DAC codes by measurement
  certificate --tag TAG | --order TEXT | --last  [--pdf DIR] [--html DIR] [--dcc DIR] [--db]
                                         a certificate per module from the records of apply,
                                         verify and check: the laboratory, PASS or FAIL with
                                         every reason, as found and as left with each point's
                                         uncertainty, the reference's traceability, the
                                         switches; --dcc: a machine-readable DCC 3.3.0, checked
                                         before it is written and signed where the laboratory
                                         file names a key; --db: from the plant's database
  certificate --verify FILE [--schema XSD]
                                         checks a DCC: what its readers rely on, the schema
                                         where given (offline), and its signature against the
                                         laboratory's certificate
  sign --run ID --meaning performed|reviewed [--reason TEXT] [--account NAME]
                                         signs a run with an account and its password (read
                                         from the terminal, unseen, or one line of standard
                                         input), checked by the system (PAM service
                                         "zentrix"): a line of the records with the digest of
                                         the run's lines; a password refused is recorded, and
                                         3 within 5 minutes lock the account's signing
  approve --run ID [--reason TEXT] [--account NAME]
                                         the same, meaning approved: by another account than
                                         the one that performed the run, one of the station's
                                         approvers; the certificate then names who authorised
  due [--within DAYS] [--csv] [--db]
                                         the tags whose next calibration falls within DAYS
                                         (30d, 8w, 3 months; today where not given), soonest
                                         first, due or overdue: each tag's latest check, due
                                         its file's "check": {"interval": "12 months"} after
                                         it, or at once where it did not pass
  impact --reference SERIAL --since DATE --error ERROR [--pdf FILE] [--csv] [--db]
                                         every check made with the reference since DATE
                                         decided again with its error as found (what it gave
                                         less what it was set to: +0.03%, +0.2mV, or a .json
                                         file of [{"range": "±10 V", "error": "+0.03%"}]): the
                                         checks whose as-found or as-left verdict turns, with
                                         their points, certificates and orders, and how many
                                         stand; the assessment is recorded
  records [--since TIME] [--until TIME] [--tag TAG] [--order TEXT] [--port N] [--csv] [--db]
                                         the record of every change made to modules; TIME
                                         in ISO 8601 (2026-12-01, 2026-12-01T08:30+01:00);
                                         --db: the plant's copy, every station's
  records --verify [--db]                every line's place and digest checked: the first
                                         line altered, removed or inserted is named; --db
                                         also compares the plant's copy with the station's
  records --push                         forwards what the plant's database is still owed

Options:
  --com N       the module's port, N or COMN from 1 to 50; for apply and verify PORTS, a
                list and spans (17-24,49): the modules are served at the same time
  --tag TAG     the module's tag (one module); --tags TAGFILE: "COM17 A-1001" per line;
                without either, apply asks for each tag on a terminal, and refuses
                without one unless given --untagged
  --operator NAME, --order TEXT
                who applies, as shown: the account it runs under, or that account's full
                name (another name is refused), and the work order, for the records
  --customer NAME, --ambient TEXT
                whose modules they are and the ambient conditions ("23 °C, 45 %RH"), for
                the records and the certificate, which says "not recorded" without them
  --json        the result as one JSON object on standard output, errors too
  --trace       each frame in hex, with a time stamp in milliseconds, on standard error
  --no-record   no record of the changes this run makes
  --full        allows the calibration commands, as the window's full mode does
  --reason TEXT why a change is made (calibrate, dac --write, clear-flags, mode, --program),
                kept in its record; required where the station file says "signing":
                {"reasons": true}, and then nothing is sent without it
  --help, -h, --version
                this help, the tool's version; "help COMMAND", "COMMAND --help" and
                "COMMAND -h": that command's own usage
An option a command does not take, a word too many, or an option given twice is refused.

Range names are the window's ("±10 V", "0-20 mA"); "+-10V" and "10 V" name the same.
Records go to $XDG_DATA_HOME/zentrix/records/YYYY-MM.jsonl (~/.local/share when unset);
a station forwards them to the plant's PostgreSQL database named by ZENTRIX_RECORDS_DB or
the "recordsDatabase" of its station.json (mode 600), as ZENTRIX_STATION or its "station"
names it; --db takes no argument, and the password belongs in ~/.pgpass.

Exit status: 0 done, as the module's answer confirms; 1 the module refused, answered an error
or an unknown code, or its answer contradicts the request; 2 bad usage or a value the window
would refuse (nothing sent); 3 the port could not be opened or was lost; 4 no response; 5 the
module holds the range but SW1 or JP6 is not set for it; 6 a change was made but its record
was not written (it outranks every other status but 130), or the records could not be read;
7 the output could not be written; 8 of several modules, one or more did not pass (with one
module, its own status); 9 no certificate could be made (no such run in the records, one cut
short, or a module changed since); 10 a configured range is not calibrated; 11 a test point
as left is out of tolerance; 12 the reference is not on the register or not in date (nothing
driven); 13 records --verify found a line altered, removed or inserted; 14 certificate
--verify found the DCC wrong, not signed, altered or signed by another; 15 a signature was
refused (the password, the run, or the station's policy); 130 ended by a signal.

The laboratory that issues certificates: $XDG_CONFIG_HOME/zentrix/laboratory.json
  {"schema": 1, "name": "…", "address": "…", "country": "DE",
   "accreditation": {"body": "…", "number": "…"}, "method": {"id": "…", "title": "…"},
   "statements": ["…"], "signing": {"key": "key.pem", "certificate": "cert.pem"}}
accreditation, statements and signing are optional; a field not given is said missing on
the certificate, and a DCC is not made without the laboratory's name, address and country
and the customer.

A configuration file (JSON):
  {"schema": 1, "name": "Line 3", "version": "Zentrix",
   "input": {"range": "±5 V", "min": 0, "max": 5},
   "output": {"range": "0-20 mA", "min": 4, "max": 20, "invert": true}}
name, comment, customer (the certificates', unless --customer), version (the beginning of
the modules' version text), mode (RUN, the default, or CAL) and check are optional: "check": {"points": [0, 25, 50, 75, 100], "tolerance": 0.1,
"adjust": 0.1, "rule": "simple"} (points in % of the input span min to max, tolerance and
adjust limit in % of that span, the adjust limit the tolerance unless given and never above
it; rule simple, or guard-banded: each point's expanded uncertainty taken off the tolerance,
after ILAC-G8; "ratio": the least test uncertainty ratio, optional). A module
passes only when it holds the configuration and the mode, its switches are set for its
ranges, both configured ranges are calibrated and, for check, every point as left is within
the tolerance.
)";

// The command an entry of the list is for: its first word that is neither an option nor the
// value of one ("--full --com N mode cal|run" is mode's).
static std::string EntryCommand(const std::string& head) {
    // Splits the head on whitespace, so "[--program" or "|" are whole words. They only matter if
    // they come before the command word.
    std::istringstream words(head);
    // An option standing before the command must be one of the three below or one that takes no
    // value, like --full. Otherwise its value would be taken as the command.
    for (std::string word; words >> word;) {
        if (word == "--com" || word == "--tag" || word == "--order") {
            // Consumes the option's value so it is not read as the command. For example, "--com N
            // read" skips "N" and returns "read". If the value is missing, the extraction fails
            // and the loop ends.
            words >> word; // its value
        } else if (!word.starts_with("-")) {
            // "--full --com N mode cal|run" reaches this point first at "mode", after skipping
            // "--full" and the pair "--com N".
            return word;
        }
    }
    // A head made only of options gives an empty name, which matches only an empty command.
    return {};
}

// An unknown command gets no entry lines. The result is then just the usage line followed by the
// pointer to --help, never an error.
std::string CommandHelp(std::string_view command) {
    std::istringstream text(HelpText);
    std::string line, help;
    // inList turns on at the heading and stays on. mine records whether the entry being read
    // belongs to the command, and continuation lines inherit it.
    bool inList = false, mine = false;
    for (; std::getline(text, line);) {
        // The heading itself is not copied, and lines before it are never examined.
        if (line == "Commands:") {
            inList = true;
            continue;
        }
        // Lines before the heading, including the empty ones in the introduction, are passed over.
        // This is why the empty-line test below only ends the scan inside the list.
        if (!inList) {
            continue;
        }
        // The empty line after the last entry ("records --push") ends the list. The Options
        // section, whose lines also start two spaces in, is therefore never read as entries.
        if (line.empty()) {
            break;
        }
        // An entry starts two spaces in; its further lines further in.
        if (line.size() > 2 && line[2] != ' ') {
            // Characters 2 to 40 are the entry's own words. Descriptions on the same line start at
            // column 41, so a description word is never read as the command. For example, "  ports
            // the COM ports…" yields the head "ports      " and the command "ports".
            mine = EntryCommand(line.substr(2, 39)) == command;
        }
        if (mine) {
            // getline strips the newline, so each kept line gets it back. The entry is copied with
            // its indent and description column as in the full help.
            help += line + "\n";
        }
    }
    // The kept entries sit between the general usage line and a pointer to the full help. Help for
    // "ports" thus gives three parts: the usage line, the "  ports …" entry, and the pointer.
    return "Usage: zentrix-cli [OPTIONS] COMMAND [WORDS]\n\n" + help +
           "\nzentrix-cli --help tells the options, the records, the exit statuses and the "
           "configuration file.\n";
}

} // namespace zx
