// A build without libpq (the Windows build): a station keeps its records on its own disk, and
// says so where the plant's database is asked for.
#include "PlantRecords.h"

#include "RecordBook.h"

#include <cstdlib>

namespace zx {
namespace {

const char* const NotHere = "this build has no PostgreSQL client: the plant's records are "
                            "read and forwarded from a Linux station";

} // namespace

Json StationSigning(std::string*) {
    return Json::object(); // no station file on this build: the defaults hold
}

bool StationAsksReasons() {
    const Json signing = StationSigning();
    const Json& reasons = JsonMember(signing, "reasons");
    return reasons.is_boolean() && reasons.get<bool>();
}

std::string StationDatabase(std::string*) {
    return {};
}

std::string StationName() {
    if (const char* name = std::getenv("ZENTRIX_STATION"); name != nullptr && name[0] != '\0') {
        return name;
    }
    return SystemMachineName();
}

Owed OwedLines(const std::filesystem::path&) {
    return {};
}

Pushed PushOwed(const std::filesystem::path&, const std::string&, const std::function<bool()>&,
                std::string& problem) {
    problem = NotHere;
    return {};
}

RecordForwarder::RecordForwarder(std::filesystem::path folder, std::string conninfo,
                                 std::string program)
    : Folder_(std::move(folder)), Conninfo_(std::move(conninfo)), Program_(std::move(program)) {}

RecordForwarder::~RecordForwarder() = default;

void RecordForwarder::Nudge() {}

void RecordForwarder::Finish(std::chrono::milliseconds) {}

void RecordForwarder::Run() {}

std::string ReadPlant(const std::string&, const RecordReader::Window&, const RecordReader::Only&,
                      const std::string&,
                      const std::function<bool(const std::string&, const Json&)>&,
                      const std::function<bool()>&) {
    return NotHere;
}

std::string ComparePlant(const std::filesystem::path&, const std::string&, std::uint64_t&,
                         std::string& problem, const std::function<bool()>&) {
    problem = NotHere;
    return {};
}

} // namespace zx
