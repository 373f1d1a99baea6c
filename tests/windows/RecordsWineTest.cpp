// The records on Windows, run under Wine by ci/windows --test: a writer holding a month's lock
// stops no reader (Windows' locks are mandatory where they cover data), and a line that cannot
// wait for the lock is kept aside, read meanwhile and taken in by the next writer.
#include "RecordBook.h"
#include "RecordFile.h"
#include "RecordReader.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace zx {
namespace {

std::string Line(const std::string& time, int n) {
    return R"({"time":")" + time + R"(","n":)" + std::to_string(n) + "}";
}

TEST(RecordsUnderWine, AHeldLockStopsNoReaderAndNoLine) {
    QTemporaryDir home;
    const std::filesystem::path folder =
        std::filesystem::path(home.path().toStdString()) / "zentrix" / "records";
    RecordBook book(folder, "zentrix-cli");
    std::string problem;
    ASSERT_TRUE(book.Append(Line("2026-05-01T00:00:00.000Z", 1), problem)) << problem;
    ASSERT_TRUE(book.Append(Line("2026-05-01T00:00:01.000Z", 2), problem)) << problem;
    // Another writer holds the month's lock for the whole test.
    const auto held = RecordFile::Open(folder / "2026-05.jsonl", false, problem);
    ASSERT_NE(held, nullptr) << problem;
    const std::atomic<bool> never{false};
    ASSERT_TRUE(held->Lock(std::chrono::steady_clock::now(), never, problem)) << problem;

    int read = 0;
    EXPECT_EQ(RecordReader::Read(
                  folder, {}, [&](auto&&, auto&&) { return ++read, true; }, [](auto&&) {}),
              "");
    EXPECT_EQ(read, 2) << "the reader read every whole line, under the lock";

    book.Post(Line("2026-05-01T00:00:02.000Z", 3));
    ASSERT_TRUE(book.Flush(std::chrono::minutes(1))); // the writer gives up by itself
    const auto unwritten = book.TakeUnwritten();
    ASSERT_EQ(unwritten.size(), 1u);
    EXPECT_NE(unwritten[0].Reason.find("kept aside"), std::string::npos) << unwritten[0].Reason;

    // zentrix-cli.exe records, another program, reads them all meanwhile.
    const char* cli = std::getenv("ZX_WINE_CLI");
    ASSERT_NE(cli, nullptr) << "ZX_WINE_CLI names zentrix-cli.exe";
    QProcess records;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("APPDATA", home.path());
    records.setProcessEnvironment(env);
    records.start(QString::fromLocal8Bit(cli), {"records"});
    ASSERT_TRUE(records.waitForFinished(30000));
    EXPECT_EQ(records.exitCode(), 0) << records.readAllStandardError().toStdString();
    EXPECT_EQ(records.readAllStandardOutput().count('\n'), 3);
}

} // namespace
} // namespace zx

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
