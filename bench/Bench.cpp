// zentrix-bench: prints the tool's speed and idle figures, each beside its goal.
//   latency   response 7 in, cmdSetToolkitVersion out, through a real pseudo-terminal
//   triggers  timer-trigger lateness on the real clock, 7- and 73-tick arms
//   idle      CPU time and wake-ups over 10 s with a port open, beside an empty Qt window
//   startup   process start to the port dialog, beside an empty Qt window; the port scan
//             alone; peak resident memory
//   cli       zentrix-cli read and an input programming against the virtual module at its
//             real pacing, beside the time the bytes need on the wire and the module's own
//             delays; the command-line tool's start
#include "Catalogue.h"
#include "FakePrompts.h"
#include "HouseLook.h"
#include "PtyPair.h"
#include "SystemDriverClock.h"
#include "TfrmComSelect.h"
#include "TfrmMain.h"

#include "RecordBook.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

void Row(const std::string& figure, const std::string& value, const char* goal, bool met) {
    std::printf("%-46s %-26s %-30s %s\n", figure.c_str(), value.c_str(), goal,
                met ? "met" : "NOT MET");
    std::fflush(stdout);
}

std::string Fmt(const char* format, double a, double b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window on a pseudo-terminal with the production clock, opened without its dialog.
struct Tool {
    Tool() : Window(Clock, zx::PortNamespace(Pty.LinkFolder(), Pty.LockFolder()), Prompts) {
        Window.RunStartup([this] {
            Window.OpenPort(1);
            return true;
        });
        // The module answers the start-up's CAL/RUN query, so that no time-out stays armed.
        Pty.ReadExactly(4, 1000);
        Pty.Write({0x02, 0x21, 0x00, 0x03});
        RunFor(50);
    }
    zx::test::PtyPair Pty;
    zx::SystemDriverClock Clock;
    zx::test::FakePrompts Prompts;
    zx::TfrmMain Window;
};

// records: the engine writes the record of every programming on the way, as it does in use
// (into a folder of its own; a slow disk is given by the slow-sync preload).
bool Latency(bool records = false) {
    Tool tool;
    QTemporaryDir folder;
    std::optional<zx::RecordBook> book;
    if (records) {
        book.emplace(std::filesystem::path(folder.path().toStdString()) / "records", "zentrix");
        tool.Window.Engine->SetRecords(&*book);
    }
    // On the screen, as the technician has it: on a real display server the answer's effects
    // on the window are what may cost time.
    tool.Window.show();
    RunFor(300);
    zx::FrameCodec module;
    zx::InputRangeStatus record{1, 5, 1, 1.0f, 1, 1, -10, 10, 30, 23, 0};
    zx::WriteInputRangeStatus(module, zx::cmdProgramInputRange, record);
    module.PutRaw(zx::ETX);
    const std::vector<quint8> frame(module.TxBuffer.begin(),
                                    module.TxBuffer.begin() + module.TxLength);
    constexpr int Exchanges = 1000;
    std::vector<double> latencies;
    std::atomic<bool> done{false};
    // The far end runs beside the tool's event loop. Each round the tool writes a programming
    // request; the far end reads it, writes the answer's last byte, waits for the first byte
    // of the toolkit version the answer causes, and acknowledges that so the line is free.
    std::thread far([&] {
        const int fd = tool.Pty.Master();
        std::uint8_t buffer[256];
        const auto drain = [&] {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            while (read(fd, buffer, sizeof buffer) > 0) {
            }
            return true;
        };
        for (int i = 0; i < Exchanges + 20; ++i) {
            QMetaObject::invokeMethod(
                &tool.Window,
                [&] {
                    zx::BuildRequest(tool.Window.Codec, {.Code = zx::cmdProgramInputRange,
                                                         .Range = 5,
                                                         .Minimum = -10,
                                                         .Maximum = 10});
                    tool.Window.SendRequest();
                },
                Qt::QueuedConnection);
            if (!drain()) {
                break;
            }
            tool.Pty.Write(frame);
            const auto sent = Clock::now();
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) {
                break;
            }
            const auto first = Clock::now();
            if (!drain()) {
                break;
            }
            tool.Pty.Write({0x02, 0x33, 0x01, 0x03});
            if (i >= 20) { // the first exchanges warm caches up
                latencies.push_back(Ms(first - sent).count());
            }
            // The acknowledgement is handled before the next programming request is made.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    far.join();
    if (latencies.size() < Exchanges) {
        Row("latency: response 7 -> request 51", "exchanges lost", "", false);
        return false;
    }
    const double median = Percentile(latencies, 50);
    const double p99 = Percentile(latencies, 99);
    const std::string platform =
        QGuiApplication::platformName().toStdString() +
        (records ? std::string(", records on") +
                       (qEnvironmentVariableIsSet("ZX_SLOW_SYNC_MS") ? ", slow fsync" : "")
                 : std::string());
    Row("latency (" + platform + "), median of 1000", Fmt("%.3f ms", median), "< 1 ms",
        median < 1.0);
    Row("latency (" + platform + "), 99th percentile", Fmt("%.3f ms", p99), "< 5 ms", p99 < 5.0);
    return median < 1.0 && p99 < 5.0;
}

bool Triggers() {
    zx::test::PtyPair pty;
    zx::SystemDriverClock clock;
    zx::ComPort port(clock, zx::PortNamespace(pty.LinkFolder(), pty.LockFolder()));
    port.SetComNumber(1);
    port.SetOpen(true);
    bool met = true;
    for (int ticks : {7, 73}) {
        constexpr int Firings = 200;
        struct Arm {
            double ArmedMs;
            double EarliestMs;
            double FiredMs = -1;
        };
        std::vector<Arm> arms(Firings);
        std::vector<quint16> handles(Firings);
        std::map<quint16, int> index;
        for (int i = 0; i < Firings; ++i) {
            handles[i] = port.AllocateTimerTrigger();
            index[handles[i]] = i;
        }
        const auto toMs = [](Clock::time_point t) { return Ms(t.time_since_epoch()).count(); };
        auto connection = QObject::connect(&port, &zx::ComPort::OnTriggerTimer, [&](quint16 h) {
            if (auto it = index.find(h); it != index.end()) {
                arms[it->second].FiredMs = toMs(Clock::now());
            }
        });
        // Armed at scattered moments over a second, so that every offset within a tick occurs.
        for (int i = 0; i < Firings; ++i) {
            const double now = toMs(Clock::now());
            const double tick = std::floor(now / 55.0);
            arms[i] = {now, (tick + ticks + 1) * 55.0};
            port.ArmTimerTrigger(handles[i], ticks);
            RunFor(5);
        }
        RunFor((ticks + 3) * 55 + 200);
        QObject::disconnect(connection);
        std::vector<double> lateness;
        bool inWindow = true;
        for (const Arm& a : arms) {
            const double after = a.FiredMs - a.ArmedMs;
            inWindow = inWindow && a.FiredMs > 0 && after > ticks * 55.0 &&
                       after <= (ticks + 1) * 55.0 + 50.0;
            lateness.push_back(a.FiredMs - a.EarliestMs);
        }
        const double p99 = Percentile(lateness, 99);
        const std::string name = "trigger " + std::to_string(ticks) + " ticks, lateness p99";
        Row(name.c_str(), Fmt("%.3f ms (max %.3f)", p99, Percentile(lateness, 100)),
            "< 5 ms, all in window", p99 < 5.0 && inWindow);
        met = met && p99 < 5.0 && inWindow;
    }
    return met;
}

struct Usage {
    double CpuMs;
    long Wakeups;
};

Usage Measure(int ms) {
    rusage a{};
    getrusage(RUSAGE_SELF, &a);
    RunFor(ms);
    rusage b{};
    getrusage(RUSAGE_SELF, &b);
    const auto cpu = [](const rusage& r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 +
               (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
    };
    // Voluntary switches only: the process waking up, not the scheduler preempting it.
    return {cpu(b) - cpu(a), b.ru_nvcsw - a.ru_nvcsw};
}

bool Idle() {
    Usage empty{};
    {
        QWidget window;
        window.resize(553, 533);
        window.show();
        RunFor(300);
        empty = Measure(10000);
    }
    Usage tool{};
    {
        Tool t;
        t.Window.show(); // already started: no port dialog
        RunFor(300);
        tool = Measure(10000);
    }
    Row("idle 10 s, port open: CPU time",
        Fmt("%.1f ms (empty window %.1f)", tool.CpuMs, empty.CpuMs), "< 10 ms", tool.CpuMs < 10);
    Row("idle 10 s, port open: wake-ups",
        Fmt("%.0f (empty window %.0f)", static_cast<double>(tool.Wakeups),
            static_cast<double>(empty.Wakeups)),
        "<= the empty window's", tool.Wakeups <= empty.Wakeups);
    return tool.CpuMs < 10 && tool.Wakeups <= empty.Wakeups;
}

// Child modes for start-up: each reports milliseconds from the start of main.
int StartupChild(bool tool) {
    const auto start = Clock::now();
    static int argc = 1;
    static char name[] = "zentrix-bench";
    static char* argv[] = {name, nullptr};
    zx::PrepareHouseLook();
    QApplication app(argc, argv);
    zx::ApplyHouseLook();
    zx::SystemDriverClock clock;
    zx::SystemUserPrompts prompts;
    std::unique_ptr<QWidget> window;
    QTimer::singleShot(0, [&] {
        // The first event the loop hands out: with the tool, the port dialog is up by now.
        std::printf("%.3f\n", Ms(Clock::now() - start).count());
        std::fflush(stdout);
        _exit(0);
    });
    if (tool) {
        window =
            std::make_unique<zx::TfrmMain>(clock, zx::PortNamespace::ForCurrentUser(), prompts);
    } else {
        window = std::make_unique<QWidget>();
    }
    window->show(); // the tool's start-up runs the port dialog from here
    return QApplication::exec();
}

struct Child {
    double Ms;
    double TotalMs;
    long PeakKb;
};

Child RunChild(const char* self, const char* mode) {
    int out[2];
    if (pipe(out) != 0) {
        return {};
    }
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        execl(self, self, mode, nullptr);
        _exit(127);
    }
    close(out[1]);
    char text[64] = {};
    const ssize_t n = read(out[0], text, sizeof text - 1);
    const auto reported = Clock::now();
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return {n > 0 ? std::atof(text) : -1, Ms(reported - start).count(), usage.ru_maxrss};
}

bool Startup(const char* self) {
    std::vector<double> tool;
    std::vector<double> empty;
    long toolKb = 0;
    long emptyKb = 0;
    for (int i = 0; i < 5; ++i) {
        const Child t = RunChild(self, "--child-tool");
        const Child e = RunChild(self, "--child-empty");
        tool.push_back(t.TotalMs);
        empty.push_back(e.TotalMs);
        toolKb = std::max(toolKb, t.PeakKb);
        emptyKb = std::max(emptyKb, e.PeakKb);
    }
    Row("start-up to the port dialog (median of 5)",
        Fmt("%.1f ms (empty window %.1f)", Percentile(tool, 50), Percentile(empty, 50)),
        "(reported)", true);
    const zx::PortNamespace ports = zx::PortNamespace::ForCurrentUser();
    std::vector<double> scans;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        for (int n = 1; n <= zx::PortNamespace::HighestComNumber; ++n) {
            (void)zx::PortAvailable(ports, n);
        }
        scans.push_back(Ms(Clock::now() - start).count());
    }
    const double scan = Percentile(scans, 50);
    Row("port scan COM1-COM50 (median of 20)", Fmt("%.3f ms", scan), "< 50 ms", scan < 50);
    Row("peak resident memory",
        Fmt("%.1f MiB (empty window %.1f)", toolKb / 1024.0, emptyKb / 1024.0), "(reported)", true);
    return scan < 50;
}

// A program run to its end with HOME set; its wall time and what it wrote on standard error.
struct Ran {
    double Ms = 0;
    int Status = -1;
    std::string Err;
};

Ran RunProgram(const std::vector<std::string>& args, const std::string& home) {
    int err[2];
    if (pipe(err) != 0) {
        return {};
    }
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(err[1]);
    Ran ran;
    char buffer[4096];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) {
        ran.Err.append(buffer, static_cast<std::size_t>(n));
    }
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ran.Ms = Ms(Clock::now() - start).count();
    ran.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// The bytes of every frame of a --trace, and how many answers came.
std::pair<std::size_t, int> TracedBytes(const std::string& trace) {
    std::size_t bytes = 0;
    int answers = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = trace.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = trace.substr(start, end - start);
        const std::size_t way = line.find(" ms ");
        if (way == std::string::npos) {
            continue;
        }
        const std::string frame = line.substr(way + 7);
        bytes += (frame.size() + 1) / 3;
        answers += line.compare(way + 4, 2, "rx") == 0 ? 1 : 0;
    }
    return {bytes, answers};
}

bool Cli() {
    char folder[] = "/tmp/zentrix-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        return false;
    }
    const std::string home = folder;
    mkdir((home + "/.zentrix").c_str(), 0700);
    mkdir((home + "/.zentrix/ports").c_str(), 0700);
    const pid_t sim = fork();
    if (sim == 0) {
        setenv("HOME", home.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(ZX_MODULE_SIM_PATH, ZX_MODULE_SIM_PATH, "--com", "49", "--quiet", nullptr);
        _exit(127);
    }
    for (int i = 0; i < 100 && access((home + "/.zentrix/ports/com49").c_str(), F_OK) != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The module's own delays: 5 ms before each answer, and the 500 ms the window and the tool
    // give it to settle after the line comes up and after it drops.
    constexpr double AnswerDelayMs = 5.0;
    constexpr double SettleMs = 1000.0;
    constexpr double ByteMs = 10.0 / 9.6; // ten bits a byte at 9600 baud
    bool met = true;
    const struct {
        const char* Figure;
        std::vector<std::string> Args;
    } commands[] = {
        {"zentrix-cli read", {ZX_CLI_PATH, "--com", "49", "read", "--no-record"}},
        {"zentrix-cli input --program",
         {ZX_CLI_PATH, "--com", "49", "input", "--range", "10 V", "--program", "--no-record"}},
    };
    for (const auto& command : commands) {
        std::vector<std::string> traced = command.Args;
        traced.push_back("--trace");
        const auto [bytes, answers] = TracedBytes(RunProgram(traced, home).Err);
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            const Ran ran = RunProgram(command.Args, home);
            times.push_back(ran.Status == 0 ? ran.Ms : 1e9);
        }
        const double floor =
            static_cast<double>(bytes) * ByteMs + answers * AnswerDelayMs + SettleMs;
        const double median = Percentile(times, 50);
        Row(std::string(command.Figure) + " (median of 5)",
            Fmt("%.0f ms, %.3f x the floor", median, median / floor),
            Fmt("< floor %.0f ms + 50 ms", floor).c_str(), median < floor + 50);
        met = met && median < floor + 50;
    }
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);
    std::vector<double> starts;
    for (int i = 0; i < 10; ++i) {
        starts.push_back(RunProgram({ZX_CLI_PATH, "records", "--since", "9999"}, home).Ms);
    }
    const double start = Percentile(starts, 50);
    Row("zentrix-cli start to end (median of 10)", Fmt("%.1f ms", start), "< 20 ms", start < 20);
    std::filesystem::remove_all(home);
    return met && start < 20;
}

// The records' writer with fifty modules' jobs posting at once: the lines a second it confirms
// on the disk, each cycle taking every line that waits (one lock, one write, one sync).
bool Writer() {
    char name[] = "/tmp/zx-bench-writer-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        return false;
    }
    const std::filesystem::path root = name;
    double rate = 0;
    {
        zx::RecordBook book(root / "records", "zentrix-cli");
        const std::string time = zx::UtcNow();
        const std::string pad(300, 'x');
        const auto began = std::chrono::steady_clock::now();
        std::vector<std::thread> modules;
        for (int m = 0; m < 50; ++m) {
            modules.emplace_back([&book, &time, &pad, m] {
                for (int i = 0; i < 40; ++i) {
                    book.Post("{\"time\":\"" + time + "\",\"port\":\"COM" + std::to_string(m + 1) +
                              "\",\"n\":" + std::to_string(i) + ",\"pad\":\"" + pad + "\"}");
                }
            });
        }
        for (std::thread& t : modules) {
            t.join();
        }
        const bool flushed = book.Flush(std::chrono::minutes(2));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        rate = flushed ? 2000 / seconds : 0;
    }
    std::filesystem::remove_all(root);
    Row("records: fifty writers' 2,000 lines", Fmt("%.0f lines/s", rate), "> 20,000 lines/s",
        rate > 20000);
    return rate > 20000;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string mode = argc > 1 ? argv[1] : "all";
    if (mode == "--child-tool" || mode == "--child-empty") {
        return StartupChild(mode == "--child-tool");
    }
    zx::PrepareHouseLook();
    QApplication app(argc, argv);
    zx::ApplyHouseLook();
    std::printf("%-46s %-26s %-30s %s\n", "figure", "measured", "goal", "");
    bool met = true;
    // Idle first: what earlier figures leave behind (a timer of Qt's own) must not count.
    if (mode == "all" || mode == "idle") {
        met = Idle() && met;
    }
    if (mode == "all" || mode == "latency") {
        met = Latency() && met;
    }
    if (mode == "all" || mode == "latency-records") {
        met = Latency(true) && met;
    }
    if (mode == "all" || mode == "triggers") {
        met = Triggers() && met;
    }
    if (mode == "all" || mode == "startup") {
        met = Startup(argv[0]) && met;
    }
    if (mode == "all" || mode == "cli") {
        met = Cli() && met;
    }
    if (mode == "all" || mode == "writer") {
        met = Writer() && met;
    }
    return met ? 0 : 1;
}
