/*
 * Turns zentrix-cli's argument list into an Arguments value or a reason for refusing it. Parse
 * gives the strings to a QCommandLineParser that knows every option in ValueOptions and
 * FlagOptions, refuses any option given twice, and copies what was set into Values_ and Flags_.
 * The positional words then pick a command. That command's entry in the Shapes table says how many
 * words it needs and which options it accepts. Help and version requests return before those
 * checks, and Value and Flag read back what Parse stored.
 */
#include "Arguments.h"

#include <QCommandLineParser>

namespace zx {
namespace {

// Options that take a value, and options that are flags.
constexpr std::string_view ValueOptions[] = {
    "com",        "range",      "min",    "max",       "invert", "value",    "code",    "since",
    "until",      "tag",        "tags",   "operator",  "order",  "port",     "pdf",     "html",
    "calibrator", "references", "adjust", "reference", "dcc",    "customer", "ambient", "schema",
    "run",        "meaning",    "reason", "account",   "within", "error",    "meter"};
// --db takes no connection string: one on a command line is shown to every user by ps.
constexpr std::string_view FlagOptions[] = {
    "json", "trace",   "no-record", "full",     "program",     "write",  "csv",  "db",
    "help", "version", "last",      "untagged", "untraceable", "verify", "push", "output"};

// Each command: its words (the command included) and the options it takes besides --json.
struct Shape {
    // Positional words counting the command itself: "calibrate" with 3 needs two words after it,
    // so "calibrate A B" is accepted and "calibrate A" is refused as needing 2 words.
    std::size_t Words;
    // Options the command accepts; --json is accepted by every command without being listed here.
    std::set<std::string, std::less<>> Takes;
};
// Built once on first call and shared after that; Parse looks commands up here both for help
// requests and for the word and option checks.
const std::map<std::string, Shape, std::less<>>& Shapes() {
    // with() adds these three to every command built through it, so those commands also take
    // --com, --trace and --no-record.
    static const std::set<std::string, std::less<>> line = {"com", "trace", "no-record"};
    static const auto with = [](std::set<std::string, std::less<>> more) {
        more.insert(line.begin(), line.end());
        return more;
    };
    static const std::map<std::string, Shape, std::less<>> shapes = {
        {"ports", {1, {}}},
        {"records", {1, {"since", "until", "csv", "tag", "order", "port", "verify", "push", "db"}}},
        {"read", {1, with({})}},
        {"input", {1, with({"range", "min", "max", "program", "reason"})}},
        {"output", {1, with({"range", "min", "max", "invert", "program", "reason"})}},
        {"mode", {2, with({"full", "reason"})}},
        {"calibrate", {3, with({"full", "range", "value", "reason"})}},
        {"dac", {2, with({"full", "range", "code", "write", "reason"})}},
        {"clear-flags", {2, with({"full", "reason"})}},
        {"save", {2, with({})}},
        {"apply",
         {2, with({"tag", "tags", "operator", "order", "customer", "ambient", "untagged"})}},
        {"verify",
         {2, with({"tag", "tags", "operator", "order", "customer", "ambient", "untagged"})}},
        {"check",
         {2, with({"calibrator", "references", "adjust", "untraceable", "reference", "tag", "tags",
                   "untagged", "operator", "order", "customer", "ambient", "meter", "output"})}},
        {"certificate",
         {1, {"tag", "order", "last", "pdf", "html", "dcc", "db", "verify", "schema"}}},
        {"sign", {1, {"run", "meaning", "reason", "account"}}},
        {"approve", {1, {"run", "reason", "account"}}},
        {"due", {1, {"within", "db", "csv"}}},
        {"impact", {1, {"reference", "since", "error", "db", "csv", "pdf"}}},
    };
    return shapes;
}

} // namespace

// Returns a copy of the option's value, or nullopt when the option was not given; std::less<> lets
// the string_view look the option up without building a string.
std::optional<std::string> Arguments::Value(std::string_view option) const {
    const auto found = Values_.find(option);
    return found == Values_.end() ? std::nullopt : std::optional(found->second);
}

bool Arguments::Flag(std::string_view option) const {
    return Flags_.contains(option);
}

std::optional<Arguments> Arguments::Parse(const std::vector<std::string>& arguments,
                                          std::string& problem) {
    // QCommandLineParser::parse treats the list's first element as the program name, so one is put
    // ahead of the real arguments.
    QStringList list{QStringLiteral("zentrix-cli")};
    for (const std::string& argument : arguments) {
        // Checked before conversion, so text that is not UTF-8 is refused whole instead of being
        // converted with its bad bytes replaced.
        if (!ValidUtf8(argument)) {
            problem = "an argument is not UTF-8 text";
            return std::nullopt;
        }
        // -h is --help, as scripts and people expect; no other single letter is an option.
        list << (argument == "-h" ? QStringLiteral("--help") : QString::fromStdString(argument));
    }
    QCommandLineParser parser;
    // A single dash followed by a word is read as that long option, so -json means --json.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const auto name = [](std::string_view option) {
        // Option names are plain ASCII, so a Latin-1 conversion of the view's bytes gives the same
        // name.
        return QString::fromLatin1(option.data(), static_cast<qsizetype>(option.size()));
    };
    for (const std::string_view option : ValueOptions) {
        // Giving a value name makes the option consume the argument that follows it.
        parser.addOption(QCommandLineOption(name(option), {}, QStringLiteral("value")));
    }
    for (const std::string_view option : FlagOptions) {
        parser.addOption(QCommandLineOption(name(option)));
    }
    if (!parser.parse(list)) {
        problem = parser.errorText().toStdString();
        return std::nullopt;
    }
    Arguments a;
    std::map<std::string, int> given;
    // optionNames lists an option once for each time it appeared, so a second occurrence brings
    // its count to 2 and is refused; given is kept for the per-command check below.
    for (const QString& option : parser.optionNames()) {
        if (++given[option.toStdString()] == 2) {
            problem = "--" + option.toStdString() + " is given twice";
            return std::nullopt;
        }
    }
    for (const std::string_view option : ValueOptions) {
        if (parser.isSet(name(option))) {
            a.Values_.emplace(option, parser.value(name(option)).toStdString());
        }
    }
    for (const std::string_view option : FlagOptions) {
        if (parser.isSet(name(option))) {
            a.Flags_.emplace(option);
        }
    }
    a.Json = a.Flag("json");
    a.Help = a.Flag("help");
    a.Version = a.Flag("version");
    std::vector<std::string> words;
    for (const QString& word : parser.positionalArguments()) {
        words.push_back(word.toStdString());
    }
    // "help COMMAND" and "COMMAND --help" are that command's help; "help" alone the whole.
    if (!words.empty() && words[0] == "help" && words.size() <= 2 && given.empty()) {
        a.Help = true;
        a.Command = words.size() == 2 ? words[1] : std::string();
    } else if (a.Help && !words.empty()) {
        a.Command = words[0];
    }
    // A help request for a command missing from the table is refused instead of falling back to
    // the general help.
    if (a.Help && !a.Command.empty() && !Shapes().contains(a.Command)) {
        problem = "unknown command \"" + a.Command + "\"";
        return std::nullopt;
    }
    // Help and version skip the word and option checks, so "mode --help" needs no word after mode.
    if (a.Help || a.Version) {
        return a;
    }
    if (words.empty()) {
        problem = "no command given";
        return std::nullopt;
    }
    const auto shape = Shapes().find(words[0]);
    if (shape == Shapes().end()) {
        problem = "unknown command \"" + words[0] + "\"";
        return std::nullopt;
    }
    for (const auto& [option, count] : given) {
        if (option != "json" && !shape->second.Takes.contains(option)) {
            problem = "\"" + words[0] + "\" does not take --" + option;
            return std::nullopt;
        }
    }
    // "certificate --verify FILE" names the DCC to check.
    const std::size_t wanted =
        shape->second.Words + (words[0] == "certificate" && a.Flag("verify") ? 1 : 0);
    // Checked before the general surplus-word error, because that error would quote the extra word
    // back.
    if (words.size() > wanted && a.Flag("db")) {
        // What followed --db was most likely a connection string, perhaps with its password:
        // refused without being said back.
        problem = "--db takes no connection string (one on a command line is shown to every "
                  "user): set ZENTRIX_RECORDS_DB or the station file, the password in ~/.pgpass; "
                  "the word given is not repeated here";
        return std::nullopt;
    }
    if (words.size() > wanted) {
        problem = "\"" + words[0] + "\" does not take \"" + words[wanted] + "\"";
        return std::nullopt;
    }
    // Example: "certificate --verify" with no file gives wanted 2 and the text "certificate
    // --verify" needs 1 word after it; the count leaves out the command itself.
    if (words.size() < wanted) {
        problem = "\"" + words[0] + (wanted > shape->second.Words ? " --verify" : "") +
                  "\" needs " + std::to_string(wanted - 1) + (wanted == 2 ? " word" : " words") +
                  " after it";
        return std::nullopt;
    }
    a.Command = words[0];
    // Words keeps only what follows the command, so Word(0) is the first argument after it and is
    // empty when there is none.
    a.Words.assign(words.begin() + 1, words.end());
    return a;
}

} // namespace zx
