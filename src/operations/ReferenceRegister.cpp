#include "ReferenceRegister.h"

#include "Files.h"
#include "RecordBook.h"

#include <cmath>
#include <ctime>

namespace zx {
namespace {

bool IsDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

} // namespace

double ReferenceInstrument::UncertaintyAt(double value, bool current) const {
    return UncertaintyPercent / 100.0 * std::fabs(value) + (current ? FloorMilliamps : FloorVolts);
}

std::string LocalDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::filesystem::path ReferenceRegister::DefaultFile() {
    return SystemConfigFolder() / "zentrix" / "references.json";
}

std::optional<ReferenceRegister> ReferenceRegister::Read(const std::filesystem::path& file,
                                                         std::string& problem) {
    const auto bytes = ReadRegularFile(file, 256 * 1024, problem);
    if (!bytes) {
        problem = "the register of references: " + problem;
        return std::nullopt;
    }
    const Json root = Json::parse(*bytes, nullptr, false);
    const auto fail = [&](const std::string& why) {
        problem = file.string() + ": " + why;
        return std::nullopt;
    };
    if (root.is_discarded() || !root.is_object() || !JsonMember(root, "references").is_array()) {
        return fail("not a register of references ({\"schema\": 1, \"references\": [...]})");
    }
    ReferenceRegister reg;
    int n = 0;
    for (const Json& r : root["references"]) {
        ++n;
        ReferenceInstrument i;
        i.Serial = JsonString(r, "serial");
        i.Model = JsonString(r, "model");
        i.Certificate = JsonString(r, "certificate");
        i.Due = JsonString(r, "due");
        const Json& u = JsonMember(r, "uncertainty");
        const Json& percent = JsonMember(u, "percent");
        if (i.Serial.empty() || i.Certificate.empty() || !IsDate(i.Due) || !percent.is_number()) {
            return fail("reference " + std::to_string(n) +
                        " needs serial, certificate, due (YYYY-MM-DD) and uncertainty.percent");
        }
        i.UncertaintyPercent = percent.get<double>();
        i.FloorVolts = JsonMember(u, "volts").is_number() ? u["volts"].get<double>() : 0.0;
        i.FloorMilliamps =
            JsonMember(u, "milliamps").is_number() ? u["milliamps"].get<double>() : 0.0;
        if (!(i.UncertaintyPercent >= 0) || !(i.FloorVolts >= 0) || !(i.FloorMilliamps >= 0)) {
            return fail("reference " + i.Serial + ": an uncertainty is not a positive number");
        }
        reg.Instruments_.push_back(i);
    }
    return reg;
}

const ReferenceInstrument* ReferenceRegister::Find(const std::string& serial) const {
    for (const ReferenceInstrument& i : Instruments_) {
        if (i.Serial == serial) {
            return &i;
        }
    }
    return nullptr;
}

std::string ReferenceRegister::Refusal(const std::string& serial, const std::string& today) const {
    const ReferenceInstrument* i = Find(serial);
    if (i == nullptr) {
        return "the reference " + serial + " is not on the register of references";
    }
    if (i->Due < today) {
        return "the reference " + serial + " was due for calibration on " + i->Due +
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
              {"uncertainty",
               {{"percent", r.UncertaintyPercent},
                {"volts", r.FloorVolts},
                {"milliamps", r.FloorMilliamps},
                {"coverage", 2}}},
              {"traceable", traceable}};
    if (!traceable) {
        o["untraceable"] = why;
    }
    return o;
}

} // namespace zx
