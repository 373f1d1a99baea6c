// The bench beside the module's controls: the live reading, configuration files and the keys.
#include "BenchDesk.h"

#include <QInputDialog>

#include "Audit.h"
#include "BenchDialogs.h"
#include "Catalogue.h"
#include "CertificateRecords.h"
#include "Files.h"
#include "LiveReading.h"
#include "RangeTables.h"
#include "RecordBook.h"
#include "Said.h"
#include "ScreenFit.h"
#include "SectionText.h"
#include "TfrmMain.h"

#include <QCoreApplication>
#include <QScreen>
#include <QThread>
#include <QUuid>

#include <filesystem>

namespace zx {
namespace {

QString Words(const char* english) {
    return Said("Bench", QString::fromUtf8(english));
}

} // namespace

BenchDesk::BenchDesk(TfrmMain& window) : QObject(&window), W_(window) {
    LiveTimer_.setSingleShot(true);
    connect(&LiveTimer_, &QTimer::timeout, this, [this] { W_.RunGuarded([this] { LiveTick(); }); });
}

BenchDesk::~BenchDesk() {
    EndJobs();
}

// ---- Live reading ----------------------------------------------------------------------------

void BenchDesk::ToggleLive() {
    if (LiveShown()) {
        Live_->close(); // its Closed stops the reads
        return;
    }
    if (Live_ == nullptr) {
        Live_ = new LiveReading(&W_);
        connect(Live_, &LiveReading::Closed, this, [this] { LiveTimer_.stop(); });
    }
    LiveRange_ = -1;
    Live_->Clear();
    if (!Live_->isVisible()) {
        // Beside the window where the screen has room (right, left, below, above), else over
        // it; always on the screen, so that its close button can be reached.
        Live_->resize(
            Live_->minimumSizeHint().expandedTo(QSize(360, 0)).boundedTo(QSize(420, 600)));
        const QSize size = Live_->size().grownBy(FrameAllowance);
        const QRect screen = W_.screen() != nullptr ? W_.screen()->availableGeometry() : QRect();
        const QRect frame = PlaceBeside(W_.frameGeometry(), size, screen);
        Live_->resize(frame.size().shrunkBy(FrameAllowance));
        Live_->move(frame.topLeft());
    }
    Live_->show();
    Live_->raise();
    Live_->activateWindow();
    LiveTimer_.start(0);
}

// ---- A meter on the output ------------------------------------------------------------------

void BenchDesk::ToggleMeter() {
    if (Meter_ != nullptr && Meter_->isVisible()) {
        Meter_->close();
        return;
    }
    const int module = W_.ComPort->Open() ? W_.ComPort->ComNumber() : 0;
    QStringList ports;
    for (int n = 1; n <= PortNamespace::HighestComNumber; ++n) {
        if (n != module && PortAvailable(W_.Ports(), n)) {
            ports << QStringLiteral("COM%1").arg(n);
        }
    }
    if (ports.isEmpty()) {
        W_.Prompts().Error(&W_, Said("Bench", QStringLiteral("No COM port is there for a meter.")));
        return;
    }
    // The station's meter stays on its port from one use to the next.
    const QString last = QStringLiteral("COM%1").arg(
        StationSettings().value(QStringLiteral("check/meterPort")).toInt());
    bool chosen = false;
    const QString port =
        QInputDialog::getItem(&W_, Said("Bench", QStringLiteral("Meter on the output")),
                              Said("Bench", QStringLiteral("The meter's COM port")), ports,
                              std::max(0, static_cast<int>(ports.indexOf(last))), false, &chosen);
    if (!chosen) {
        return;
    }
    const int com = port.mid(3).toInt();
    StationSettings().setValue(QStringLiteral("check/meterPort"), com);
    ShowMeter(com);
}

void BenchDesk::ShowMeter(int com) {
    if (Meter_ != nullptr) {
        Meter_->close();
        Meter_->deleteLater();
    }
    Meter_ = new BenchMeter(W_.Ports(), com, W_.cmbOutRanges->currentIndex(), &W_);
    Meter_->setAttribute(Qt::WA_DeleteOnClose);
    // The code the DAC is driven with, as the spin edits drive it.
    for (const auto& [edit, which] :
         {std::pair{W_.seOutZero, QT_TRANSLATE_NOOP("Bench", "zero-scale")},
          std::pair{W_.seOutFull, QT_TRANSLATE_NOOP("Bench", "full-scale")}}) {
        connect(edit, &QSpinBox::valueChanged, Meter_,
                [meter = Meter_.data(), which = which](int code) {
                    meter->ShowCode(code, Said("Bench", QString::fromUtf8(which)));
                });
    }
    Meter_->ShowCode(W_.seOutZero->value(), Said("Bench", QStringLiteral("zero-scale")));
    Meter_->resize(Meter_->minimumSizeHint().expandedTo(QSize(360, 0)));
    Meter_->show();
}

bool BenchDesk::LiveShown() const {
    return Live_ != nullptr && Live_->isVisible();
}

bool BenchDesk::LiveSteady() const {
    return !LiveShown() || Live_->Stable();
}

void BenchDesk::LiveTick() {
    if (!LiveShown()) {
        return;
    }
    // The technician's own requests go first: a read leaves only when the line is free and
    // nothing waits to be written.
    if (!W_.ComPort->Open()) {
        if (LiveRange_ != -3) { // said once, not at every tick
            Live_->Lost(Said(
                "Bench", QStringLiteral("No reading: the port is closed or its line was lost")));
            LiveRange_ = -3;
        }
        LiveTimer_.start(LivePeriod / 4);
        return;
    }
    // Until the module's own range is read (its list enabled), the list holds a placeholder:
    // a reading of that range would show the module's input through the wrong range.
    if (!W_.cmbInpRanges->isEnabled()) {
        if (LiveRange_ != -2) {
            Live_->Waiting();
            LiveRange_ = -2;
        }
        LiveTimer_.start(LivePeriod / 4);
        return;
    }
    if (Running_ || W_.Engine->Held() || W_.Requests().Next() != nullptr) {
        LiveTimer_.start(LivePeriod / 4);
        return;
    }
    BuildRequest(W_.Codec,
                 {.Code = cmdReadActiveInput, .Range = section::RangeCodeOf(W_.cmbInpRanges)});
    W_.Engine->Send(RequestQueue::Sets::Nothing, {}, true);
    LiveTimer_.start(LivePeriod);
}

bool BenchDesk::TakeAnswered() {
    const RequestQueue::Request* request = W_.Engine->Telling();
    if (request == nullptr || !request->Live) {
        return false;
    }
    const InputRangeStatus r = ReadInputRangeStatus(W_.Codec);
    if (DispatchKind(request->Code) != ResponseKind::ActiveInput || r.Status == 0 ||
        !IsInputRangeCode(r.RangeCode)) {
        if (Live_ != nullptr) {
            Live_->Missed();
        }
        return true;
    }
    W_.ShowLiveInput(r);
    if (Live_ == nullptr) {
        return true;
    }
    if (r.RangeCode != LiveRange_ || r.MinValue != LiveMin_ || r.MaxValue != LiveMax_) {
        // Another range or span: the trend starts again.
        const IRange& range = InputRanges[r.RangeCode];
        LiveRange_ = r.RangeCode;
        LiveMin_ = r.MinValue;
        LiveMax_ = r.MaxValue;
        Live_->SetRange(
            QString::fromUtf8(range.Caption.data(), static_cast<qsizetype>(range.Caption.size())),
            range.UnitText, range.DisplayFormat, r.MinValue, r.MaxValue);
    }
    Live_->Take(r.Reading, std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - Began_));
    return true;
}

bool BenchDesk::TakeNoResponse(const RequestQueue::Request& request) {
    if (!request.Live) {
        return false;
    }
    if (Live_ != nullptr) {
        Live_->Missed();
    }
    return true;
}

// ---- The module's port handed to an operation ------------------------------------------------

bool BenchDesk::OnModulesPort(
    const QString& title, const std::function<void(const ModuleJob::StepSaid&, JobDialog&)>& work,
    const std::function<void()>& interrupt, const std::function<void(JobDialog&)>& prepare) {
    if (!W_.ComPort->Open()) {
        W_.Prompts().Error(&W_, Words("Choose the module's COM port first (Ctrl+P)."));
        return false;
    }
    const int com = W_.ComPort->ComNumber();
    // One program on the line at a time: the window lets go of the port for the operation,
    // which opens it as the command-line tool does, and takes it back after.
    W_.ClosePort();
    JobDialog dialog(&W_, title);
    if (prepare) {
        prepare(dialog);
    }
    const ModuleJob::StepSaid said = [&dialog](const std::string& text) {
        QMetaObject::invokeMethod(
            &dialog, [&dialog, text] { dialog.Step(Said("Bench", text)); }, Qt::QueuedConnection);
    };
    std::unique_ptr<QThread> thread(
        QThread::create([&work, &said, &dialog] { work(said, dialog); }));
    connect(thread.get(), &QThread::finished, &dialog, &JobDialog::Finished);
    connect(&dialog, &JobDialog::StopAsked, this, [&interrupt] { interrupt(); });
    Running_ = true;
    StopRunning_ = interrupt;
    thread->start();
    dialog.exec();
    if (thread->isRunning()) {
        interrupt(); // the program is ending: nothing more is sent
    }
    thread->wait();
    StopRunning_ = nullptr;
    Running_ = false;
    if (!Ending_) {
        TakePortBack(com);
    }
    return !Ending_;
}

void BenchDesk::TakePortBack(int com) {
    try {
        W_.OpenPort(static_cast<quint16>(com));
    } catch (const ComPortError& e) {
        W_.Prompts().Error(&W_, QString::fromStdString(e.what()));
        return;
    }
    // What the module holds now, read as after choosing its port.
    W_.ForgetModule();
    W_.QueryCalMode();
    W_.btnGetPermInpRangeClick(W_.btnGetPermInpRange);
    W_.btnGetPermOutRangeClick(W_.btnGetPermOutRange);
    if (LiveShown()) {
        LiveTimer_.start(LivePeriod);
    }
}

void BenchDesk::EndJobs() {
    Ending_ = true;
    if (StopRunning_) {
        StopRunning_();
    }
}

void BenchDesk::SetIdentity(const Identity& who) {
    Json context = Json::object();
    if (!who.Tag.empty()) {
        context["tag"] = who.Tag;
    }
    if (!who.Operator.empty()) {
        context["operator"] = who.Operator;
    }
    if (!who.Order.empty()) {
        context["order"] = who.Order;
    }
    if (!who.Customer.empty()) {
        context["customer"] = who.Customer;
    }
    if (!who.Ambient.empty()) {
        context["ambient"] = who.Ambient;
    }
    W_.SetRecordIdentity(std::move(context));
}

// ---- Configuration files ---------------------------------------------------------------------

BenchDesk::Done BenchDesk::RunFile(const std::string& command, const ConfigurationFile& file,
                                   const Identity& who, bool record) {
    JobSetup setup;
    setup.Command = command;
    setup.File = file;
    setup.Book = record ? W_.Engine->Records() : nullptr;
    setup.Ports = W_.Ports();
    setup.Program = "zentrix";
    setup.Operator = who.Operator;
    setup.Order = who.Order;
    setup.Customer = who.Customer;
    setup.Ambient = who.Ambient;
    setup.Run = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    Done done;
    done.Command = command;
    done.Run = setup.Run;
    const int com = W_.ComPort->Open() ? W_.ComPort->ComNumber() : 0;
    ModuleJob job(setup, com, who.Tag, nullptr);
    const QString title = command == "apply"    ? Words("Applying the configuration file")
                          : command == "verify" ? Words("Verifying the module against the file")
                                                : Words("Reading the module");
    done.Ran = OnModulesPort(
        title, [&job](const ModuleJob::StepSaid& step, JobDialog&) { job.Run(step); },
        [&job] { job.Interrupt(); });
    done.Result = job.R;
    if (done.Ran && record && setup.Book != nullptr) {
        // The window's own changes from now on name the module as the file's operation did.
        SetIdentity(who);
        for (const auto& u : FinishRecords(*setup.Book, "zentrix")) {
            W_.Prompts().Error(&W_, Words("A record was not written: ") +
                                        QString::fromStdString(u.Reason));
        }
    }
    if (done.Ran && record) {
        SayChangedOutside(done.Result);
        Last_ = done;
    }
    return done;
}

void BenchDesk::SayChangedOutside(const ModuleResult& r) {
    if (r.ChangedOutside.empty()) {
        return;
    }
    QString text = Words("The module %1 was changed outside this tool since it was last left:")
                       .arg(QString::fromStdString(r.Tag));
    for (const Json& d : r.ChangedOutside) {
        text += QStringLiteral("\n") + QString::fromStdString(OutsideChangeText(d));
    }
    W_.Prompts().Information(&W_, text);
}

void BenchDesk::OpenConfiguration() {
    if (Running_) {
        return;
    }
    const QString path = W_.Prompts().FileToOpen(&W_, Words("Open a configuration file"),
                                                 Words("Configuration files (*.json)") +
                                                     QStringLiteral(";;") + Words("All files (*)"));
    if (path.isEmpty()) {
        return;
    }
    std::string problem;
    const auto file = ReadConfiguration(path.toStdString(), problem);
    if (!file) {
        W_.Prompts().Error(&W_, QString::fromStdString(problem));
        return;
    }
    // The module as it stands, against the file: read, never recorded, nothing changed.
    const Done found = RunFile("verify", *file, {}, false);
    if (!found.Ran) {
        return;
    }
    ConfigurationDialog dialog(*this, *file, found.Result, &W_);
    dialog.exec();
}

void BenchDesk::SaveConfiguration() {
    if (Running_) {
        return;
    }
    if (!W_.ComPort->Open()) {
        W_.Prompts().Error(&W_, Words("Choose the module's COM port first (Ctrl+P)."));
        return;
    }
    QString path = W_.Prompts().FileToSave(&W_, Words("Save the module's configuration"),
                                           Words("Configuration files (*.json)"));
    if (path.isEmpty()) {
        return;
    }
    // Saved as a configuration file, so that Ctrl+O's filter finds it again.
    if (!path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".json");
    }
    // The name is checked before the module is read: a taken name costs no wait.
    std::error_code error;
    if (std::filesystem::symlink_status(path.toStdString(), error).type() !=
        std::filesystem::file_type::not_found) {
        W_.Prompts().Error(&W_, Words("Nothing was saved: ") +
                                    Words("%1 already exists; a configuration is saved to a new "
                                          "file only.")
                                        .arg(path));
        return;
    }
    JobSetup setup;
    setup.Command = "save";
    setup.Ports = W_.Ports();
    setup.Program = "zentrix";
    ModuleJob job(setup, W_.ComPort->ComNumber(), {}, nullptr);
    if (!OnModulesPort(
            Words("Reading the module's configuration"),
            [&job](const ModuleJob::StepSaid& step, JobDialog&) { job.Run(step); },
            [&job] { job.Interrupt(); })) {
        return;
    }
    if (!job.R.Saved) {
        W_.Prompts().Error(&W_,
                           Words("Nothing was saved: ") + QString::fromStdString(job.R.Reason));
        return;
    }
    std::string problem;
    bool exists = false;
    const std::string text = ConfigurationJson(*job.R.Saved).dump(2) + "\n";
    // A configuration is saved to a new file only: a file of the line's is never overwritten.
    if (!WriteNewFile(path.toStdString(), text, Taking::NewOnly, problem, &exists)) {
        W_.Prompts().Error(&W_, Words("Nothing was saved: ") + QString::fromStdString(problem));
        return;
    }
    W_.Prompts().Information(&W_, Words("The module's configuration was saved to %1.").arg(path));
}

// ---- The keys --------------------------------------------------------------------------------

void BenchDesk::ShowKeys() {
    KeysDialog dialog(&W_, W_.KeyList());
    dialog.exec();
}

} // namespace zx
