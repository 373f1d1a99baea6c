#pragma once

// zentrix-cli run as a script runs it, in a home of its own, beside virtual modules.
#include "Json.h"
#include "RecordReader.h"
#include "SimProcess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace zx::test {

namespace fs = std::filesystem;

struct Ran {
    int Exit = -1;
    QByteArray Out;
    QString Err;
};

// A home of its own: the link folder the module registers in, the records folder.
class CliHome {
public:
    CliHome() {
        fs::create_directories(Home() / ".zentrix" / "ports");
        fs::permissions(Home() / ".zentrix", fs::perms::owner_all);
        fs::permissions(Home() / ".zentrix" / "ports", fs::perms::owner_all);
    }
    fs::path Home() const { return fs::path(Dir.path().toStdString()); }
    fs::path Records() const { return Home() / "data" / "zentrix" / "records"; }

    QProcess* Start(const QStringList& arguments, const QString& locale = {}) {
        auto* process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", Dir.path());
        env.insert("XDG_DATA_HOME", Dir.path() + "/data");
        env.insert("XDG_CONFIG_HOME", Dir.path() + "/.config");
        if (!locale.isEmpty()) {
            env.insert("LC_ALL", locale);
        }
        for (const auto& [name, value] : Environment) {
            env.insert(name, value);
        }
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(ZX_CLI_PATH), arguments);
        if (!Input.isEmpty()) {
            process->write(Input);
            process->closeWriteChannel();
        }
        return process;
    }
    Ran Cli(const QStringList& arguments, const QString& locale = {}) {
        std::unique_ptr<QProcess> process(Start(arguments, locale));
        process->waitForFinished(20000);
        return {process->exitCode(), process->readAllStandardOutput(),
                QString::fromUtf8(process->readAllStandardError())};
    }
    // The requests the module received, each as its frame's bytes, in order.
    std::vector<std::vector<quint8>> Received(SimProcess& sim) {
        std::vector<std::vector<quint8>> frames;
        std::istringstream lines(sim.ErrorOutput());
        for (std::string line; std::getline(lines, line);) {
            if (line.find("] ") == std::string::npos) {
                continue;
            }
            std::istringstream fields(line.substr(line.find("] ") + 2));
            std::string way;
            fields >> way;
            std::vector<quint8> frame;
            for (std::string hex; fields >> hex && hex.size() == 2;) {
                frame.push_back(static_cast<quint8>(std::stoi(hex, nullptr, 16)));
            }
            if (way == "rx") {
                frames.push_back(frame);
            }
        }
        return frames;
    }
    std::vector<std::string> RecordLines() {
        std::vector<std::string> lines;
        for (const auto& entry : fs::directory_iterator(Records())) {
            if (entry.path().extension() != ".jsonl") {
                continue; // the month's index, cursor or lines held aside
            }
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    // The records as a reader of them sees them.
    static std::vector<Json> Read(const fs::path& folder) {
        std::vector<Json> records;
        const std::string problem = RecordReader::Read(
            folder, {},
            [&](const std::string&, const Json& r) { return records.push_back(r), true; },
            [](const std::string& broken) { ADD_FAILURE() << broken; });
        EXPECT_EQ(problem, "");
        return records;
    }
    static QJsonObject Object(const Ran& run) { return QJsonDocument::fromJson(run.Out).object(); }

    QTemporaryDir Dir;
    std::map<QString, QString> Environment; // more for the programs started
    QByteArray Input;                       // their standard input
};

// Virtual modules registered in a home of their own, beside zentrix-cli.
class ModulesHome : public ::testing::Test, public CliHome {
protected:
    // A module on COM number, registered in this home's link folder.
    SimProcess& Module(int com, std::vector<std::string> faults = {}) {
        faults.insert(faults.begin(), "--fast");
        Sims[com] = std::make_unique<SimProcess>(faults, com, Home() / ".zentrix" / "ports");
        return *Sims[com];
    }
    fs::path File(const std::string& name, const std::string& text) {
        const fs::path path = Home() / name;
        std::ofstream(path) << text;
        return path;
    }
    // One JSON object per line of standard output.
    static std::vector<Json> Lines(const Ran& run) {
        std::vector<Json> lines;
        for (const QByteArray& line : run.Out.split('\n')) {
            if (!line.isEmpty()) {
                lines.push_back(Json::parse(line.toStdString()));
            }
        }
        return lines;
    }
    std::map<int, std::unique_ptr<SimProcess>> Sims;
};

const char* const LineThree = R"({
  "schema": 1,
  "name": "Line 3 pressure",
  "version": "Zentrix",
  "input": {"range": "±5 V", "min": 0, "max": 5},
  "output": {"range": "0-20 mA", "min": 4, "max": 20, "invert": true}
})";

// SW1 set for ±5 V and JP6 for current: what a module built for LineThree has.
const std::vector<std::string> SetForLineThree = {"--sw1", "010100", "--jp6", "mA"};

} // namespace zx::test
