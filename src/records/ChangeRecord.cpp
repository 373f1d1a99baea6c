/*
 * Builds the JSON lines of the records. Each line starts from where the request was made (time,
 * schema, user, machine, program, port, device and any context), then adds what was asked and what
 * the module answered. Helpers turn the module's Latin-1 text into UTF-8 and make control bytes
 * visible. Times are written in UTC with milliseconds.
 */
#include "ChangeRecord.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace zx {

bool IsRecordedChange(std::uint8_t code) {
    // Range selections and output-code writes change the module but are not counted as recorded
    // changes.
    return ChangesModule(code) && code != cmdSelectInputRange && code != cmdSelectOutputRange &&
           code != cmdSetOutputCode;
}

std::string_view ChangeInWords(std::uint8_t code) {
    return IsRecordedChange(code) ? RequestInWords(code) : CommandName(code);
}

Json RequestJson(const Request& request) {
    Json o = {{"request", std::string(CommandName(request.Code))},
              {"code", static_cast<int>(request.Code)}};
    ForEachRequestField(request, [&o](std::string_view name, float value) {
        const std::string key(name);
        if (name == "Minimum" || name == "Maximum" || name == "FullScale") {
            // Limits and the full-scale point stay floats, Invert becomes a bool, and every other
            // field is cast to int, which drops any fraction.
            o[key] = JsonNumber(value);
        } else if (name == "Invert") {
            o[key] = value != 0.0f;
        } else {
            o[key] = static_cast<int>(value);
        }
    });
    return o;
}

Request RequestOfFrame(const std::vector<std::uint8_t>& frame) {
    FrameCodec codec;
    // The body lies between STX and ETX, escaped as it went.
    if (frame.size() < 3 || !codec.StoreRxRaw(frame.data() + 1, frame.size() - 2)) {
        return {};
    }
    codec.Unescape(frame.size() - 2);
    return ReadRequest(codec);
}

Json AnswerJson(FrameCodec& codec) {
    Json o = Json::object();
    // u and f give each field one JSON kind: an unsigned integer, or a number through JsonNumber.
    const auto u = [](unsigned v) { return v; };
    const auto f = [](float v) { return JsonNumber(v); };
    // The kind comes from the body's first byte. When the status is 0, only Status is written and
    // the range fields are left out.
    switch (DispatchKind(codec.RxBuffer[0])) {
    case ResponseKind::ActiveInput:
    case ResponseKind::ProgrammedInput:
    case ResponseKind::ProgramInput: {
        const InputRangeStatus r = ReadInputRangeStatus(codec);
        o["Status"] = u(r.Status);
        if (r.Status != 0) {
            o["RangeCode"] = u(r.RangeCode);
            o["RangeOk"] = u(r.RangeOk);
            o["Reading"] = f(r.Reading);
            o["ZeroCalFlags"] = u(r.ZeroCalFlags);
            o["FullCalFlags"] = u(r.FullCalFlags);
            o["MinValue"] = f(r.MinValue);
            o["MaxValue"] = f(r.MaxValue);
            o["TA"] = f(r.TA);
            o["TCAL"] = f(r.TCAL);
            o["CalMode"] = u(r.CalMode);
        }
        break;
    }
    case ResponseKind::ActiveOutput:
    case ResponseKind::ProgrammedOutput: {
        const OutputRangeStatus r = ReadOutputRangeStatus(codec);
        o["Status"] = u(r.Status);
        if (r.Status != 0) {
            o["RangeCode"] = u(r.RangeCode);
            o["RangeOk"] = u(r.RangeOk);
            o["ZeroCode"] = u(r.ZeroCode);
            o["FullCode"] = u(r.FullCode);
            o["Invert"] = u(r.Invert);
            o["ZeroCalFlags"] = u(r.ZeroCalFlags);
            o["FullCalFlags"] = u(r.FullCalFlags);
            o["MinValue"] = f(r.MinValue);
            o["MaxValue"] = f(r.MaxValue);
            o["OutputCode"] = u(r.OutputCode);
            o["TA"] = f(r.TA);
            o["TCAL"] = f(r.TCAL);
            o["CalMode"] = u(r.CalMode);
        }
        break;
    }
    case ResponseKind::CalMode:
        o["CalMode"] = u(ReadCalMode(codec));
        break;
    case ResponseKind::ToolkitAck:
        o["Status"] = u(ReadToolkitAck(codec));
        break;
    case ResponseKind::Version:
        // The module's text is Latin-1; it is converted so the record holds UTF-8.
        o["Version"] = Latin1ToUtf8(ReadVersionText(codec));
        break;
    case ResponseKind::CodeOnlySuccess:
    case ResponseKind::Unknown:
        break;
    }
    return o;
}

std::string Latin1ToUtf8(std::string_view text) {
    std::string utf8;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            utf8 += c;
        } else {
            // Bytes 0x80 to 0xFF become two bytes: 0xE9 gives 0xC3 0xA9, and 0xB1 gives 0xC2 0xB1.
            utf8 += static_cast<char>(0xC0 | (b >> 6));
            utf8 += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return utf8;
}

std::string UtcText(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    // These are the milliseconds past the whole second, appended after the seconds that strftime
    // writes.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() %
        1000;
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    // The text is "YYYY-MM-DDTHH:MM:SS.mmmZ", 24 characters, well inside the 40-byte buffer.
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms));
    return text;
}

std::string UtcNow() {
    return UtcText(std::chrono::system_clock::now());
}

namespace {

Json PlaceJson(const RecordPlace& place) {
    Json o = {{"time", UtcNow()},         {"schema", RecordSchema},   {"user", place.User},
              {"machine", place.Machine}, {"program", place.Program}, {"port", place.Port},
              {"device", place.Device}};
    if (!place.Version.empty()) {
        o["version"] = Latin1ToUtf8(place.Version);
    }
    // Context is merged last, so a context key with the same name replaces a place field.
    for (const auto& [key, value] : place.Context.items()) {
        o[key] = value;
    }
    return o;
}

} // namespace

std::string RunRecordLine(const RecordPlace& place, const Json& body) {
    Json o = PlaceJson(place);
    // The body's members replace place fields that have the same name.
    for (const auto& [key, value] : body.items()) {
        o[key] = value;
    }
    return JsonText(o);
}

std::string RecordLine(const RecordPlace& place, const Request& request,
                       const RecordOutcome& outcome) {
    Json o = PlaceJson(place);
    // change and request are set after the place and its context, so they win over context keys
    // with those names.
    o["change"] = std::string(ChangeInWords(request.Code));
    o["request"] = RequestJson(request);
    switch (outcome.What) {
    case RecordOutcome::Kind::Answered:
        o["outcome"] = "answered";
        // An answered outcome without an answer still writes an empty object, so "answer" is
        // present on every answered line.
        o["answer"] = outcome.Answer != nullptr ? *outcome.Answer : Json::object();
        if (outcome.Late) {
            o["late"] = true; // answered after its time-out had been told
        }
        break;
    case RecordOutcome::Kind::NoResponse:
        o["outcome"] = "no response";
        break;
    case RecordOutcome::Kind::Unknown:
        // The request reached the module; whether it took it, nobody heard.
        o["outcome"] = "unknown";
        o["reason"] = outcome.Reason;
        break;
    }
    return JsonText(o);
}

std::string SafeText(std::string_view latin1) {
    std::string out;
    for (const char c : latin1) {
        const auto b = static_cast<unsigned char>(c);
        // Control bytes, DEL, 0x80 to 0x9F and the backslash are escaped. The backslash is doubled
        // so an escape stays unambiguous; the others become \xNN in lowercase hex, so a newline
        // gives \x0a.
        if (b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0) || b == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, b == '\\' ? "\\\\" : "\\x%02x", b);
            out += escaped;
        } else {
            // Everything else is printable Latin-1 and passes through as UTF-8.
            out += Latin1ToUtf8(std::string_view(&c, 1));
        }
    }
    return out;
}

} // namespace zx
