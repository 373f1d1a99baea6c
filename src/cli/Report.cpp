/*
 * Collects one command's result, either as members of a JSON object or as labelled text lines, and
 * prints it once through Print. Print also writes any error to stderr and then checks that stdout
 * took everything. CsvText and OutputFailed serve the records command's CSV and streamed output.
 */
#include "Report.h"

#include "ChangeRecord.h"
#include "RangeNames.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zx {

void Report::Line(std::string_view label, std::string_view text) {
    Text_ += Pad(label);
    Text_ += text;
    Text_ += '\n';
}

std::string Report::Pad(std::string_view label) {
    return PadLabel(label);
}

// In JSON mode Text_ is ignored: "schema" goes first, then the Object_ members are copied (one
// named "schema" would replace it), then exit, and error when exit is non-zero. After a failed
// write, a zero exit becomes 7 and a non-zero exit is kept.
int Report::Print(int exit, const std::string& error) {
    if (Json_) {
        Json out = {{"schema", CliSchema}};
        for (auto& [key, value] : Object_.items()) {
            out[key] = value;
        }
        out["exit"] = exit;
        if (exit != 0) {
            out["error"] = error;
        }
        std::fputs((JsonText(out) + "\n").c_str(), stdout);
    } else {
        std::fputs(Text_.c_str(), stdout);
    }
    if (exit != 0) {
        std::fprintf(stderr, "zentrix-cli: %s\n", error.c_str());
    }
    std::string reason;
    if (OutputFailed(reason)) {
        std::fprintf(stderr, "zentrix-cli: the output could not be written: %s\n", reason.c_str());
        return exit != 0 ? exit : 7;
    }
    return exit;
}

bool OutputFailed(std::string& reason) {
    // errno is cleared first so that a stale value is not reported; "write error" covers a failure
    // that set no errno.
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return false;
    }
    reason = errno != 0 ? std::strerror(errno) : "write error";
    return true;
}

// RFC 4180: quoted when it holds a comma, a quote or a line break. Text that a spreadsheet
// would run as a formula (=, +, -, @, tab, CR first) gets a leading apostrophe.
std::string CsvText(const std::string& text) {
    std::string field = text;
    // For example, "-5" becomes "'-5", "a,b" becomes "\"a,b\"", and a quote inside is doubled.
    if (!field.empty() && std::string_view("=+-@\t\r").find(field[0]) != std::string_view::npos) {
        field.insert(0, "'");
    }
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

} // namespace zx
