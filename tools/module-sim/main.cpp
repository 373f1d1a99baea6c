// zentrix-module-sim: plays a signal-conditioning module on a pseudo-terminal and names it
// COMn for the configuration tool.
#include "CalibratorServer.h"
#include "MeterServer.h"
#include "ModuleModel.h"
#include "ModuleServer.h"
#include "PortNamespace.h"
#include "SourceState.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Printed whole to standard output by --help or -h, after which the program ends with 0 before any
// pseudo-terminal or link exists.
const char* const Help = R"(Usage: zentrix-module-sim [options]

Plays a Zentrix signal-conditioning module on a pseudo-terminal, registers it as COMn
(a link ~/.zentrix/ports/comN) and answers the configuration tool until Ctrl+C or SIGTERM,
then removes the link. It prints the COM number and the device at start and traces every
frame, in hex with a millisecond time stamp and the command's name, on standard error.

The link is live while its module runs: the module holds a lock on comN.lock beside it.
A link left by a killed module is stale; a new module replaces it, and first removes every
link that names its own new pseudo-terminal. A live link, or a link that is not a virtual
module's (a link to /dev/ttyUSB0), is never touched.
The home is $HOME when it names an existing folder, else the user database's (the tool's
rule); a missing home is never created. Missing link folders are created with mode 0700;
existing folders keep their mode, and a folder the tool would not trust is refused.
When the tool does not read, at most 64 KiB of answers wait; further answers are dropped
whole, each drop traced. Setup failures name the path and the reason and exit with 2.

Options:
  --com N              register as COMN (1..50, default 1); an existing link is replaced
                       only when it is stale (see above)
  --com auto           the first free number of 1, 49, 50, 2..48: one that no serial port of
                       the built-in table answers to and whose link is free or stale
  --link-folder DIR    the link folder (default ~/.zentrix/ports); every folder from the
                       home down (from / for a folder outside the home) must belong to you
                       or root and be writable by nobody else
  --fast               answer at once, without processing delay or 9600-baud pacing
  --delay MS           processing delay before each answer (default 5)
  --sw1 PATTERN        DIP switch SW1, six 0/1 for levers 1..6 (default 010010: range +-10 V)
  --jp6 V|mA           jumper JP6 (default V)
  --reading X          a fixed input reading instead of the live signal
  --version-text TEXT  the version text (50 characters at most)
  --quiet              no frame trace
  --help               this text
  --version            the module's version

Measuring (a module whose input is wired to a virtual calibrator):
  --wired-to N         the input terminals are wired to the calibrator registered as COMN in
                       the same link folder: readings follow what it applies (0 in standby,
                       or when it sources a current into a voltage range or the other way)
  --gain-error P       the gain error of an uncalibrated range, in % at full scale (0.25)
  --offset-error P     its offset, in % of the range's full-scale point (0.02)
  --reading-noise P    the noise of one reading, one standard deviation, in % of full scale
                       (0.002)
  Calibrating a range's zero and full scale (1, 2) with the source applied corrects it: the
  applied value then reads as the request's point.

The output (what a meter wired to the module's output terminals reads):
  The DAC codes a fresh module holds (3277 and 62258) give each output range's scale (-10 to
  10 V, 0 to 20 mA) with a gain error and an offset; codes found by measurement and written
  (17, 18) mend it. In RUN the output follows the input reading through the configured spans
  and the inversion; in CAL it follows the code driven (16). JP6 set for the other kind of
  output leaves the terminals at 0. The module publishes what its terminals carry beside its
  link (comN.output) after each request it answers.
  --output-gain-error P    the output's gain error, in % of the scale's width at full scale
                           (0.3 for +-10 V, 0.25 for 0-20 mA)
  --output-offset-error P  its offset, in % of the scale's width (0.05 and 0.04)

A virtual calibrator instead of a module:
  --calibrator         play a programmable calibrator on the pseudo-terminal, registered as
                       COMN (--com); SCPI lines ending in LF: *IDN?, *RST, OUT <value>
                       <V|MV|MA>, OPER, STBY, *OPC? (1 once settled), OUT?, OPER?, SYST:ERR?
  --serial SN          the serial number *IDN? gives (default VC-1001)
  --settle-ms MS       how long a new output takes to settle (default 300)
  --unplug-after N     (also) the calibrator's line goes dead on its Nth command
  --documented-only    it knows only *IDN?, *RST, OUT, OUT?, OPER, STBY and *OPC?: no error
                       queue, no OPER?; other commands are passed over without a word
  --opc-answer TEXT    what *OPC? answers (default 1; 0 plays an output that never settles)
  --silent-after N     from its Nth command on it answers nothing, its line still there
  It leaves its terminals in standby when it ends.

A virtual multimeter instead of a module:
  --meter              play a 6 1/2-digit multimeter registered as COMN (--com); SCPI lines
                       ending in LF: *IDN?, *RST, *CLS, *OPC?, CONF:VOLT:DC [range],
                       CONF:CURR:DC [range] (V or A; the smallest range that holds it; none,
                       AUTO or DEF: the largest), CONF?, READ?, MEAS:VOLT:DC?, MEAS:CURR:DC?,
                       SYST:ERR?; a reading beyond 120 % of its range is +9.9E+37
  --wired-to N         its inputs are wired to the output terminals of the module registered
                       as COMN in the same link folder
  --serial SN          the serial number *IDN? gives (default VM-2001)
  --refuse PREFIX      commands beginning with PREFIX (CONF:CURR) are refused with error
                       -221 and change nothing; may be given again
  --fast               (also) answer at once instead of at a 9600-baud line's pace
  --unplug-after N, --silent-after N  as for the calibrator

Faults (CODES is "all" or a comma list of request codes such as 4,20,48; they combine):
  --silent CODES       no answer
  --fail CODES         Status 0 in status records and in the toolkit acknowledgement
  --late CODES         answer after the tool's 4-second time-out (--late-ms, default 4500)
  --twice CODES        answer twice
  --broken CODES       the answer breaks off half-way, without ETX
  --unknown-code CODES the answer carries code 9
  --oversize CODES     the answer's body is 200 bytes, longer than the tool's buffers
  --bad-range CODES    RangeCode 255 in status records
  --ignore CODES       changes acknowledged as done but not made: the answer reports the
                       state as it was (a read of the same range, or the mode)
  --calmode2           CalMode 2 wherever a CalMode travels
  --noise N            N random bytes (never STX) before every answer
  --schedule LIST      faults for single requests, in the order the requests of a code
                       come: "6:late,6:fail" answers the first choice of an input range
                       late and refuses the second; faults late, fail, silent, unknown and
                       twice, joined with + ("7:late+fail")
  --unplug-after N     the line goes dead on the Nth request, unanswered, as an unplugged
                       adapter would; the link is removed and the program ends

The module's rules:
  - Ranges: 6/22 select the active range; 7/23 program a range (permanent and active) with
    its limits (and invert); limits must lie within the range and min < max.
  - Requests that name a range read or act on that range; 4 and 20 report the programmed
    range, 5 and 21 clear every calibration flag of their side and report the active range.
  - RangeOk: the range's SW1 pattern (input) or JP6 position (output) matches --sw1/--jp6.
  - Input calibration (1, 2) sets the range's zero or full flag, in RUN or CAL.
  - The output DAC follows the tool only in CAL: 16 drives the output with the code (in RUN
    it is acknowledged and ignored); 17/18 store the zero/full-scale code with the limits
    and invert and set the range's flag, and are refused (Status 0) in RUN. In RUN the output
    follows the input signal through the programmed limits.
  - 32 switches CAL/RUN and echoes the mode; 33 reports it; 48 sends the version text;
    51 stores the toolkit version and acknowledges it with 1.
  - Refused requests answer Status 0: an unknown range code, bad limits, DAC writes in RUN.
    A code that is not a request of the catalogue gets no answer.
  - TA warms from 27 C towards 31 C over minutes; TCAL is 23.5 C.
)";

// COM1 first, then the numbers that exist only as links, then the rest of the table.
std::vector<int> AutoOrder() {
    // Yields 1, 49, 50, 2, 3, ... 48: every number from 1 to 50 exactly once.
    std::vector<int> order{1, 49, 50};
    for (int n = 2; n <= 48; ++n) {
        order.push_back(n);
    }
    return order;
}

// Every option error ends here with exit status 2, the same status as setup failures.
[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr, "zentrix-module-sim: %s\nTry --help.\n", problem.c_str());
    std::exit(2);
}

// The whole text must be the number: end has to reach the terminator, so "12x" is refused. The
// empty text is refused separately. The range is checked on the long before narrowing, so the cast
// never truncates; "--delay 70000" is refused against 0..60000.
int ToInt(const std::string& text, const char* option, int lo, int hi) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < lo || value > hi) {
        Usage(std::string(option) + " takes a whole number from " + std::to_string(lo) + " to " +
              std::to_string(hi));
    }
    return static_cast<int>(value);
}

} // namespace

// Options are read left to right, so a repeated option keeps its last value. Either one SCPI
// instrument is played, or a module is played, after a COM number has been found for it.
int main(int argc, char** argv) {
    // A reader of the trace that goes away (| head -1) must not end the module by SIGPIPE and
    // leave its link behind: the trace is then written to nobody.
    std::signal(SIGPIPE, SIG_IGN);
    // Module line settings. --com, --link-folder, --quiet and --unplug-after are also passed on to
    // the SCPI instruments.
    zx::sim::ServerOptions options;
    zx::sim::ModuleSettings settings;
    zx::sim::CalibratorOptions calibrator;
    zx::sim::MeterOptions meter;
    bool playCalibrator = false;
    bool playMeter = false;
    // The serial number and silentAfter are held apart so that whichever instrument is chosen
    // receives them, and each instrument keeps its own default serial when --serial is absent.
    std::optional<std::string> serial;
    std::optional<int> silentAfter;
    std::optional<int> wiredTo;
    bool autoNumber = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument by advancing i, so the outer loop skips it. A trailing option
        // with no value ends the program through Usage.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage(arg + " needs a value");
            }
            return argv[++i];
        };
        // Parses the option's value into the fault set given; a value that Parse rejects ends the
        // program.
        auto codes = [&](zx::sim::CodeSet& set) {
            if (!set.Parse(value())) {
                Usage(arg + " takes \"all\" or a comma list of codes 0..255");
            }
        };
        auto& f = options.Faults;
        if (arg == "--help" || arg == "-h") {
            std::fputs(Help, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("zentrix-module-sim %s\n", ZX_VERSION);
            return 0;
        } else if (arg == "--com") {
            const std::string number = value();
            // "auto" leaves 1 in ComNumber until the search below picks a number. The calibrator
            // and meter paths do not search: they register with whatever ComNumber holds.
            autoNumber = number == "auto";
            options.ComNumber = autoNumber ? 1 : ToInt(number, "--com", 1, 50);
        } else if (arg == "--link-folder") {
            options.LinkFolder = value();
        } else if (arg == "--fast") {
            options.Fast = true;
        } else if (arg == "--delay") {
            options.DelayMs = ToInt(value(), "--delay", 0, 60000);
        } else if (arg == "--sw1") {
            settings.Sw1 = value();
            // Exactly six characters, each 0 or 1, so "01001" and "0100a" are both refused.
            if (settings.Sw1.size() != 6 ||
                settings.Sw1.find_first_not_of("01") != std::string::npos) {
                Usage("--sw1 takes six characters 0 or 1");
            }
        } else if (arg == "--jp6") {
            settings.Jp6 = value();
            if (settings.Jp6 != "V" && settings.Jp6 != "mA") {
                Usage("--jp6 takes V or mA");
            }
        } else if (arg == "--reading") {
            const std::string text = value();
            char* end = nullptr;
            // The same whole-text rule as ToInt: "2.5" is taken and "2.5V" is refused. The program
            // ends before the stored value is used.
            settings.FixedReading = std::strtof(text.c_str(), &end);
            if (text.empty() || *end != '\0') {
                Usage("--reading takes a number");
            }
        } else if (arg == "--version-text") {
            // A longer version text is cut to its first 50 characters rather than refused.
            settings.VersionText = value().substr(0, 50);
        } else if (arg == "--quiet") {
            options.Trace = false;
        } else if (arg == "--calibrator") {
            playCalibrator = true;
        } else if (arg == "--meter") {
            playMeter = true;
        } else if (arg == "--refuse") {
            // Each --refuse adds one more prefix, cut to 40 characters, so several can be given.
            meter.Refuse.push_back(value().substr(0, 40));
        } else if (arg == "--serial") {
            serial = value().substr(0, 40);
        } else if (arg == "--documented-only") {
            calibrator.DocumentedOnly = true;
        } else if (arg == "--opc-answer") {
            calibrator.OpcAnswer = value().substr(0, 20);
        } else if (arg == "--silent-after") {
            // Used only by the SCPI instruments; the module has its own faults.
            silentAfter = ToInt(value(), "--silent-after", 1, 100000);
        } else if (arg == "--settle-ms") {
            calibrator.Settle = std::chrono::milliseconds(ToInt(value(), "--settle-ms", 0, 60000));
        } else if (arg == "--wired-to") {
            // Serves both roles: a meter reads the module on that number, and a module reads the
            // calibrator on that number.
            wiredTo = ToInt(value(), "--wired-to", 1, 50);
        } else if (arg == "--output-gain-error" || arg == "--output-offset-error") {
            const std::string text = value();
            char* end = nullptr;
            const double percent = std::strtod(text.c_str(), &end);
            // The negated test also refuses NaN, because every comparison with NaN is false. The
            // bounds are open, so 5 itself is refused.
            if (text.empty() || *end != '\0' || !(percent > -5 && percent < 5)) {
                Usage(arg + " takes a percentage between -5 and 5");
            }
            auto& both = arg == "--output-gain-error" ? settings.OutputGainErrorPercent
                                                      : settings.OutputOffsetErrorPercent;
            // Both members of the pair get the same percentage; one option cannot set them apart.
            both = {percent, percent};
        } else if (arg == "--gain-error" || arg == "--offset-error" || arg == "--reading-noise") {
            const std::string text = value();
            char* end = nullptr;
            const double percent = std::strtod(text.c_str(), &end);
            // Same open bounds and NaN refusal as above, with limits of -50 and 50. The
            // conditional expression then picks which of the three fields receives the value.
            if (text.empty() || *end != '\0' || !(percent > -50 && percent < 50)) {
                Usage(arg + " takes a percentage between -50 and 50");
            }
            (arg == "--gain-error"     ? settings.GainErrorPercent
             : arg == "--offset-error" ? settings.OffsetErrorPercent
                                       : settings.NoisePercent) = percent;
        } else if (arg == "--silent") {
            codes(f.Silent);
        } else if (arg == "--fail") {
            codes(f.Fail);
        } else if (arg == "--late") {
            codes(f.Late);
        } else if (arg == "--schedule") {
            if (!f.ParseSchedule(value())) {
                Usage("--schedule takes CODE:FAULT[+FAULT],... with the faults late, fail, "
                      "silent, unknown and twice");
            }
        } else if (arg == "--late-ms") {
            f.LateMs = ToInt(value(), "--late-ms", 0, 600000);
        } else if (arg == "--twice") {
            codes(f.Twice);
        } else if (arg == "--broken") {
            codes(f.Broken);
        } else if (arg == "--unknown-code") {
            codes(f.UnknownCode);
        } else if (arg == "--oversize") {
            codes(f.Oversize);
        } else if (arg == "--bad-range") {
            codes(f.BadRange);
        } else if (arg == "--ignore") {
            codes(f.Ignore);
        } else if (arg == "--calmode2") {
            f.CalModeTwo = true;
        } else if (arg == "--noise") {
            f.NoiseBytes = ToInt(value(), "--noise", 0, 100000);
        } else if (arg == "--unplug-after") {
            // Also becomes the SCPI line's UnplugAfter, so one option covers the module and both
            // instruments.
            f.UnplugAfter = ToInt(value(), "--unplug-after", 1, 1000000);
        } else {
            Usage("unknown option " + arg);
        }
    }

    // Both flags are checked only after every option is read, so their order on the command line
    // does not matter.
    if (playCalibrator && playMeter) {
        Usage("--calibrator and --meter: one instrument per program");
    }
    if (playCalibrator || playMeter) {
        // The SCPI line takes its number, folder, unplug count, silence and trace from the module
        // options; the other module faults do not reach an instrument.
        const zx::sim::ScpiLineOptions line{options.ComNumber, options.LinkFolder,
                                            options.Faults.UnplugAfter, silentAfter, options.Trace};
        std::unique_ptr<zx::sim::ScpiServer> server;
        if (playCalibrator) {
            calibrator.Line = line;
            calibrator.Serial = serial.value_or(calibrator.Serial);
            server = std::make_unique<zx::sim::CalibratorServer>(calibrator);
        } else {
            meter.Line = line;
            meter.Serial = serial.value_or(meter.Serial);
            meter.WiredTo = wiredTo;
            // Pacing is the meter's form of --fast: with --fast it answers at once.
            meter.Paced = !options.Fast;
            server = std::make_unique<zx::sim::MeterServer>(meter);
        }
        // A start failure prints the reason and exits with 2. Unlike the module path, a taken
        // number is not retried here.
        if (!server->Start()) {
            std::fprintf(stderr, "zentrix-module-sim: %s\n", server->Error().c_str());
            return 2;
        }
        // A single stdout line gives the number, the device and the link. The flush makes it
        // visible to a script reading through a pipe before Run blocks.
        std::printf("COM%d %s %s\n", options.ComNumber, server->DevicePath().c_str(),
                    server->LinkPath().c_str());
        std::fflush(stdout);
        server->Run();
        return 0;
    }
    // Only a module reaches this point. With --wired-to, its input follows the calibrator's
    // published terminals.
    if (wiredTo) {
        // The calibrator's terminals, as it publishes them beside its link.
        const std::filesystem::path folder =
            options.LinkFolder.empty() ? zx::UserLinkFolder() : options.LinkFolder;
        const std::filesystem::path file = zx::sim::SourceFile(folder, *wiredTo);
        // The file is read again at every call. A missing or unreadable file, or a calibrator in
        // standby, gives no applied input.
        settings.Source = [file]() -> std::optional<zx::sim::AppliedInput> {
            const auto state = zx::sim::ReadSource(file);
            if (!state || !state->Operating) {
                return std::nullopt;
            }
            return zx::sim::AppliedInput{state->Value, state->Current};
        };
    }
    // What the output terminals carry, published beside the module's own link once its number
    // is known. After a read the output has moved by the live signal's noise at most, unless
    // the source moved: then it is published at most every 10 ms, so that a tool flooding the
    // line with reads costs no more than the answers do.
    auto terminals = std::make_shared<std::filesystem::path>();
    // The path starts empty and is filled only after the server has a number. The shared pointer
    // lets main set it after this lambda has been handed to the settings. last and at record what
    // was published last and when.
    settings.Terminals = [terminals, last = std::optional<std::pair<double, bool>>(),
                          at = std::chrono::steady_clock::time_point()](double value, bool current,
                                                                        bool changed) mutable {
        const auto now = std::chrono::steady_clock::now();
        // Example: last published 5.00 V; a new 5.01 V is not a move (0.01 is not above 0.02), so
        // with changed false it waits until 10 ms have passed since the last publish. A switch
        // between volts and milliamperes always counts as a move.
        const bool moved = !last || last->second != current ||
                           std::fabs(value - last->first) > 0.02; // 0.1 % of 20 V or 20 mA
        // Nothing is written before the path is known or when the pair equals the last one
        // published.
        if (terminals->empty() || last == std::pair(value, current) ||
            (!changed && !moved && now - at < std::chrono::milliseconds(10))) {
            return;
        }
        last = std::pair(value, current);
        at = now;
        // The module's terminals are always published as operating; only a value and a unit come
        // from the model.
        zx::sim::PublishSource(*terminals, {value, current, true});
    };
    // The settings are complete, Source and Terminals included, before the model is built.
    zx::sim::ModuleModel model(settings);
    std::optional<zx::sim::ModuleServer> server;
    std::string taken; // the numbers passed over, said only when none was free
    // With auto, the candidates are tried in AutoOrder; otherwise only the given number is tried.
    for (int n : autoNumber ? AutoOrder() : std::vector<int>{options.ComNumber}) {
        // The tool's own table: a number a real serial port answers to is not free.
        const std::string device = zx::PortNamespace::TableDevice(n);
        // In auto mode a number whose table device is available is passed over and recorded. A
        // fixed --com number is never checked against the table.
        if (autoNumber && zx::PortAvailable(zx::PortNamespace({}), n)) {
            taken += " COM" + std::to_string(n) + " (" + device + ")";
            continue;
        }
        options.ComNumber = n;
        // Each attempt builds a new server with options.ComNumber set to the candidate.
        server.emplace(options, model);
        if (server->Start()) {
            break;
        }
        // With a fixed number any failure ends the program. In auto mode only a taken number lets
        // the search go on; any other error ends it at once.
        if (!autoNumber || !server->NumberTaken()) {
            std::fprintf(stderr, "zentrix-module-sim: %s\n", server->Error().c_str());
            return 2;
        }
        // The failed attempt is destroyed before the next one is built.
        server.reset();
    }
    // Reached when every auto candidate was passed over or taken. Only the numbers skipped for
    // real ports are listed in the message.
    if (!server) {
        std::fprintf(stderr, "zentrix-module-sim: no free COM number;%s%s\n",
                     taken.empty() ? "" : " serial ports answer to", taken.c_str());
        return 2;
    }
    std::printf("COM%d %s %s\n", options.ComNumber, server->DevicePath().c_str(),
                server->LinkPath().c_str());
    std::fflush(stdout);
    *terminals = zx::sim::SourceFile(server->LinkPath().parent_path(), options.ComNumber);
    // Publishes once before serving, using the value the model derives from OutputCode(0). A meter
    // wired to this module therefore finds a file before the first request.
    zx::sim::PublishSource(
        *terminals, {model.TerminalOutput(model.OutputCode(0)), model.OutputIsCurrent(), true});
    // Returns on a stop signal or an unplug fault. The terminals file is then removed; the error
    // code makes a missing file no exception.
    server->Run();
    std::error_code ignored;
    std::filesystem::remove(*terminals, ignored);
    return 0;
}
