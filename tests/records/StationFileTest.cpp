// The station file a signing policy is taken from: only where nobody but its owner (root, for
// the administrator's file) can have written it.
#include "PlantRecords.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zx {
namespace {

namespace fs = std::filesystem;

TEST(StationFile, APolicyIsTakenOnlyFromAFileNobodyElseCouldHaveWritten) {
    const fs::path folder =
        fs::temp_directory_path() / ("zx-station-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "zentrix");
    fs::permissions(folder, fs::perms::owner_all);
    fs::permissions(folder / "zentrix", fs::perms::owner_all);
    const fs::path file = folder / "zentrix" / "station.json";
    std::ofstream(file) << R"({"signing": {"approvers": ["@qa"], "reasons": true}})";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const unsigned me = ::geteuid();

    std::string why;
    EXPECT_TRUE(JsonMember(ReadStationFile(file, {me}, &why), "signing")["reasons"].get<bool>());
    EXPECT_EQ(why, "");

    // Another owner than the one allowed: the administrator's file belongs to root.
    const Json other = ReadStationFile(file, {me + 1}, &why);
    EXPECT_TRUE(other.empty());
    EXPECT_NE(why.find("not used"), std::string::npos) << why;

    // Written by the group, or lying in a folder the group may write: refused, with the fix.
    fs::permissions(file, fs::perms::group_write, fs::perm_options::add);
    why.clear();
    EXPECT_TRUE(ReadStationFile(file, {me}, &why).empty());
    EXPECT_NE(why.find("chmod go-w " + file.string()), std::string::npos) << why;
    fs::permissions(file, fs::perms::group_write, fs::perm_options::remove);
    fs::permissions(folder / "zentrix", fs::perms::others_write, fs::perm_options::add);
    why.clear();
    EXPECT_TRUE(ReadStationFile(file, {me}, &why).empty());
    EXPECT_NE(why.find("which others may write"), std::string::npos) << why;
    fs::permissions(folder / "zentrix", fs::perms::others_write, fs::perm_options::remove);

    // A link in its place is not followed.
    fs::rename(file, folder / "real.json");
    fs::create_symlink(folder / "real.json", file);
    why.clear();
    EXPECT_TRUE(ReadStationFile(file, {me}, &why).empty());
    EXPECT_NE(why.find("not a plain file"), std::string::npos) << why;
    fs::remove_all(folder);
}

} // namespace
} // namespace zx
