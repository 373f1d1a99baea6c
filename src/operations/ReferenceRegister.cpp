/*
 * Reads the register of reference instruments, a JSON file of schema 1, into a list of
 * instruments. Read refuses the whole file at the first bad entry and names the file, the entry
 * and why. Find and Refusal look an instrument up by its serial with the blanks around it trimmed.
 * Refusal compares the due date with a given day as plain text, which orders correctly because
 * both are YYYY-MM-DD. DecisionDay supplies that day from the station's local clock.
 */
#include "ReferenceRegister.h"

#include "Files.h"
#include "RecordBook.h"

#include <cmath>
#include <ctime>

namespace zx {
namespace {

// Only the ends are trimmed; all-blank text gives an empty string, which the required fields then
// refuse.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

bool IsCalendarDate(const std::string& text) {
    // The shape is checked first, so the stoi calls below only ever see digits.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    const int year = std::stoi(text.substr(0, 4));
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    // The upper bound on the day depends on the month and on leap years, and is checked below; a
    // year divisible by 100 but not by 400 gets no 29 February.
    if (year < 1900 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

// The floor is added to a percentage of the magnitude: 0.01 % at 10 V with a 0.0002 V floor gives
// 0.001 + 0.0002 = 0.0012 V.
double ReferenceInstrument::UncertaintyAt(double value, bool current) const {
    return UncertaintyPercent / 100.0 * std::fabs(value) + (current ? FloorMilliamps : FloorVolts);
}

DecisionDay DecisionDay::Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // The reentrant forms fill the local copy instead of the shared static buffer that
    // std::localtime returns.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    DecisionDay day;
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    day.Date = text;
    // The offset is what makes the date a day somewhere: "+0100 CET".
    std::strftime(text, sizeof text, "%z %Z", &local);
    day.Zone = text;
    return day;
}

std::string LocalDate() {
    return DecisionDay::Now().Date;
}

std::filesystem::path ReferenceRegister::DefaultFile() {
    return SystemConfigFolder() / "zentrix" / "references.json";
}

std::optional<ReferenceRegister> ReferenceRegister::Read(const std::filesystem::path& file,
                                                         std::string& problem) {
    // At most 256 * 1024 bytes are asked for; the reader's reason is prefixed with what the file
    // was.
    const auto bytes = ReadRegularFile(file, 256 * 1024, problem);
    if (!bytes) {
        problem = "the register of references: " + problem;
        return std::nullopt;
    }
    // Parsed without exceptions: a malformed document comes back as a discarded value, which is
    // refused next.
    const Json root = Json::parse(*bytes, nullptr, false);
    const auto fail = [&](const std::string& why) {
        problem = file.string() + ": " + why;
        return std::nullopt;
    };
    if (root.is_discarded() || !root.is_object() || !JsonMember(root, "references").is_array()) {
        return fail("not a register of references ({\"schema\": 1, \"references\": [...]})");
    }
    // Only an integer 1 is accepted; 1.0 or "1" is refused.
    if (!JsonMember(root, "schema").is_number_integer() || root["schema"].get<long long>() != 1) {
        return fail("schema: this program reads registers of schema 1 (\"schema\": 1)");
    }
    ReferenceRegister reg;
    // n counts from 1, so messages name entries as a person counts them.
    int n = 0;
    for (const Json& r : root["references"]) {
        ++n;
        const std::string entry = "reference " + std::to_string(n);
        if (!r.is_object()) {
            return fail(entry + ": not an object");
        }
        ReferenceInstrument i;
        i.Serial = Trimmed(JsonString(r, "serial"));
        i.Model = Trimmed(JsonString(r, "model"));
        i.Certificate = Trimmed(JsonString(r, "certificate"));
        i.Due = Trimmed(JsonString(r, "due"));
        i.Issuer = Trimmed(JsonString(r, "issuer"));
        i.Accreditation = Trimmed(JsonString(r, "accreditation"));
        // Once the serial is known, every later message names it as well.
        const std::string named = i.Serial.empty() ? entry : entry + " (" + i.Serial + ")";
        if (i.Serial.empty()) {
            return fail(entry + ": serial is missing or empty");
        }
        if (i.Certificate.empty()) {
            return fail(named + ": certificate is missing or empty");
        }
        if (!IsCalendarDate(i.Due)) {
            return fail(named + ": due \"" + JsonString(r, "due") +
                        "\" is no date of the calendar (YYYY-MM-DD)");
        }
        // Duplicate serials refuse the file, so Find never has to choose between two entries.
        for (const ReferenceInstrument& earlier : reg.Instruments_) {
            if (earlier.Serial == i.Serial) {
                return fail(named + ": serial " + i.Serial +
                            " is on the register twice; which entry holds is not for this "
                            "program to guess");
            }
        }
        const Json& u = JsonMember(r, "uncertainty");
        const Json& percent = JsonMember(u, "percent");
        if (!percent.is_number()) {
            return fail(named + ": uncertainty.percent is missing or not a number");
        }
        i.UncertaintyPercent = percent.get<double>();
        // The floors are optional: an absent one is 0, but one that is present and not a number
        // refuses the file.
        for (auto [key, into] :
             {std::pair{"volts", &i.FloorVolts}, std::pair{"milliamps", &i.FloorMilliamps}}) {
            if (u.contains(key) && !u[key].is_number()) {
                return fail(named + ": uncertainty." + key + " is not a number");
            }
            *into = JsonMember(u, key).is_number() ? u[key].get<double>() : 0.0;
        }
        // Written as !(x >= 0) so that a NaN fails as well; zero is accepted.
        if (!(i.UncertaintyPercent >= 0) || !(i.FloorVolts >= 0) || !(i.FloorMilliamps >= 0)) {
            return fail(named + ": an uncertainty is not a positive number");
        }
        reg.Instruments_.push_back(i);
    }
    return reg;
}

// Read keeps serials unique, so the first match is the only one.
const ReferenceInstrument* ReferenceRegister::Find(const std::string& serial) const {
    const std::string wanted = Trimmed(serial);
    for (const ReferenceInstrument& i : Instruments_) {
        if (i.Serial == wanted) {
            return &i;
        }
    }
    return nullptr;
}

std::string ReferenceRegister::Refusal(const std::string& serial, const std::string& today) const {
    const ReferenceInstrument* i = Find(serial);
    if (i == nullptr) {
        return "the reference " + Trimmed(serial) + " is not on the register of references";
    }
    // The comparison is textual; a due date equal to today is not less than it, so a reference due
    // today is still accepted. An empty result below means usable.
    if (i->Due < today) {
        return "the reference " + i->Serial + " was due for calibration on " + i->Due +
               " (certificate " + i->Certificate + ")";
    }
    return {};
}

Json ReferenceJson(const ReferenceInstrument& r, const std::string& identity, bool traceable,
                   const std::string& why) {
    Json o = {{"identity", identity},
              {"serial", r.Serial},
              {"model", r.Model},
              {"certificate", r.Certificate},
              {"due", r.Due},
              {"issuer", r.Issuer},
              {"accreditation", r.Accreditation},
              {"uncertainty",
               {{"percent", r.UncertaintyPercent},
                {"volts", r.FloorVolts},
                {"milliamps", r.FloorMilliamps},
                {"coverage", 2}}},
              {"traceable", traceable}};
    // The reason is recorded only for an untraceable reference.
    if (!traceable) {
        o["untraceable"] = why;
    }
    return o;
}

} // namespace zx
