// zentrix-cli: reads and configures Zentrix signal-conditioning modules from scripts, with the
// window's engine, catalogue and codec, and records every change made to a module.
#include "Cli.h"
#include "HelpText.h"
#include "SystemEnd.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Qt's own word that a desktop session folder is missing is nothing a script or a person at a
// terminal can act on: a certificate needs no such folder. Everything else Qt says is passed on.
void QuietHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")) ||
        message.startsWith(QLatin1String("QStandardPaths: runtime directory"))) {
        return;
    }
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (type == QtFatalMsg) {
        std::abort();
    }
}

} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(QuietHandler);
#ifdef SIGPIPE
    // A reader that goes away (| head -1) is an output error the tool says, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    bool json = false;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
        json = json || std::strcmp(argv[i], "--json") == 0;
    }
    std::string problem;
    const auto parsed = zx::Arguments::Parse(arguments, problem);
    if (!parsed) {
        zx::Report report(json);
        report.Object()["command"] = nullptr;
        return report.Print(zx::Usage, problem + "; see --help");
    }
    if (parsed->Help) {
        std::fputs(parsed->Command.empty() ? zx::HelpText
                                           : zx::CommandHelp(parsed->Command).c_str(),
                   stdout);
        return 0;
    }
    if (parsed->Version) {
        std::printf("zentrix-cli %s\n", ZX_VERSION);
        return 0;
    }
    // A certificate and an impact report are drawn with Qt's fonts and painter, on no display;
    // everything else needs only the core.
    std::unique_ptr<QCoreApplication> app;
    if (parsed->Command == "certificate" || (parsed->Command == "impact" && parsed->Value("pdf"))) {
#ifndef _WIN32
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("zentrix-cli"));
    zx::Cli cli(*parsed);
    // Ctrl+C, kill and a closed terminal end the run as its end does: nothing more is sent,
    // the port is closed, its lock gone, the line's settings given back, the records written;
    // the exit status says the run was cut short.
    zx::OnSystemEnd(app.get(), [&cli] { cli.Interrupt(); });
    return cli.Run();
}
