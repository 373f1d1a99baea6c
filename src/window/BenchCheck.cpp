// Test points at the bench and the certificate of what was done, with the command-line tool's
// own check and certificate.
#include "BenchDesk.h"

#include "BenchDialogs.h"
#include "CertificateModel.h"
#include "CertificateRecords.h"
#include "CheckRun.h"
#include "Dcc.h"
#include "Files.h"
#include "LiveReading.h"
#include "NumberText.h"
#include "RangeTables.h"
#include "RecordBook.h"
#include "Said.h"
#include "SignDialog.h"
#include "SystemEnd.h"
#include "TfrmMain.h"

#include <QLocale>
#include <QThread>
#include <QUuid>

#include <condition_variable>
#include <mutex>

namespace zx {
namespace {

QString Words(const char* english) {
    return Said("Bench", QString::fromUtf8(english));
}

// A hand-held reference the technician sets when the check asks, answered in the check's own
// dialog: the value set, or what the source shows.
class WindowSource final : public ReferenceSource {
public:
    // Keeps a reference to the check's dialog, so the dialog must outlive every call; the serial
    // is what Identify reports.
    WindowSource(JobDialog& dialog, std::string serial)
        : Dialog_(dialog), Serial_(std::move(serial)) {}

    // With no serial the reference cannot be named, so it is refused with a reason rather than
    // given an empty serial.
    bool Identify(std::string& identity, std::string& serial, std::string& problem) override {
        if (Serial_.empty()) {
            problem = "no serial number of the reference was given";
            return false;
        }
        identity = "hand-held reference set by the technician";
        serial = Serial_;
        return true;
    }

    // Called on the check's worker thread. It posts the question to the dialog's thread and blocks
    // until the technician answers or Stop is called. Answered_ is cleared before posting, so an
    // answer left from the previous point cannot end this wait.
    std::optional<double> Apply(const SourcePoint& point, std::string& problem) override {
        std::unique_lock lock(Mutex_);
        Answered_ = false;
        const QString text = Words("Set the source to %1 %2, then press Applied, or type what "
                                   "it shows.")
                                 .arg(QLocale().toString(point.Value, 'g', 6),
                                      QString::fromLatin1(SourceUnitText(point.Unit)));
        // Queued, so AskSource runs on the dialog's thread. The answer callback takes Mutex_
        // there, which works because wait below releases the lock while blocked.
        QMetaObject::invokeMethod(
            &Dialog_,
            [this, text, point] {
                Dialog_.AskSource(text, point.Value, point.TypedRefusal,
                                  [this](std::optional<double> applied) {
                                      const std::lock_guard answered(Mutex_);
                                      Answer_ = applied;
                                      Answered_ = true;
                                      Changed_.notify_all();
                                  });
            },
            Qt::QueuedConnection);
        // The predicate is checked again on every wake, so a spurious wake-up does not return
        // early.
        Changed_.wait(lock, [this] { return Answered_ || Stopped_; });
        // A cancelled answer (no value) counts the same as a stop by the technician: the point
        // fails with the Stopped fault.
        if (Stopped_ || !Answer_) {
            Fault_ = SourceFault::Stopped;
            problem = "stopped by the technician";
            return std::nullopt;
        }
        // Records that at least one value was set by hand, so that RunCheck can ask for standby
        // once the check is over.
        Applied_ = true;
        return Answer_;
    }

    // Nothing can be switched off remotely, so standby always succeeds here.
    bool Standby(std::string&) override { return true; } // the technician is told at the end
    bool Programmable() const override { return false; }

    // Called from the GUI thread through the interrupt; it wakes an Apply that is waiting for an
    // answer.
    void Stop() {
        const std::lock_guard lock(Mutex_);
        Stopped_ = true;
        Changed_.notify_all();
    }
    bool Applied() const { return Applied_; }

private:
    JobDialog& Dialog_;
    std::string Serial_;
    // Guards Answer_, Answered_ and Stopped_, which are shared between the worker thread and the
    // dialog's thread.
    std::mutex Mutex_;
    std::condition_variable Changed_;
    std::optional<double> Answer_;
    bool Answered_ = false;
    bool Stopped_ = false;
    bool Applied_ = false;
};

} // namespace

BenchDesk::CheckDone BenchDesk::RunCheck(const ConfigurationFile& file, const Identity& who,
                                         const CheckOptions& options) {
    CheckDone out;
    out.D.Command = "check";
    CheckSetup setup;
    setup.Job.Command = "check";
    setup.Job.File = file;
    setup.Job.Book = W_.Engine->Records();
    setup.Job.Ports = W_.Ports();
    setup.Job.Program = "zentrix";
    setup.Job.Operator = who.Operator;
    setup.Job.Order = who.Order;
    setup.Job.Customer = who.Customer;
    setup.Job.Ambient = who.Ambient;
    // A new id for each run. out.D.Run carries the same id, so that signing and the certificate
    // later find this run's records.
    setup.Job.Run = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    // A file without a check plan is run with the default plan.
    setup.Plan = file.Values.Check.value_or(CheckPlan{});
    setup.Adjust = options.Adjust;
    out.D.Run = setup.Job.Run;
    // The register first: nothing is driven for a reference that is not on it.
    std::optional<Outcome> refusedRegister;
    const std::optional<ReferenceRegister> references =
        CheckRegister(options.Register, options.Untraceable, {}, refusedRegister);
    // A refused register ends the check before the window lets go of the module's port.
    if (refusedRegister) {
        out.Problem = refusedRegister->Message;
        out.Refused = true;
        return out;
    }
    // The meter is used only when a COM port is given for it. Its port must clash neither with the
    // module's port (0 when closed) nor with the calibrator's port.
    if (options.MeterCom != 0) {
        const int module = W_.ComPort->Open() ? W_.ComPort->ComNumber() : 0;
        const std::optional<int> calibrator =
            options.CalibratorCom != 0 ? std::optional(options.CalibratorCom) : std::nullopt;
        if (const std::string clash = MeterPortsProblem({options.MeterCom}, {module}, calibrator);
            !clash.empty()) {
            out.Problem = clash;
            out.Refused = true;
            return out;
        }
        setup.Output = true;
        setup.Registers = &references;
        setup.UntraceableAllowed = options.Untraceable;
        // The COM number and the ports are captured by value, because the meter is opened later
        // from the worker thread. The int argument is ignored.
        setup.MakeMeter = [com = options.MeterCom, ports = setup.Job.Ports](
                              int, std::string& problem) { return OpenMeter(com, ports, problem); };
    }
    Bench bench;
    bench.Join(1);
    CheckJob job(setup, bench, 0, W_.ComPort->Open() ? W_.ComPort->ComNumber() : 0, who.Tag,
                 nullptr);
    // The stop flag is atomic, and handHeld is guarded by sourceMutex, because interrupt runs on
    // the GUI thread while work runs on the worker thread. applied is read only after
    // OnModulesPort has waited for the worker.
    std::atomic<bool> stop{false};
    std::mutex sourceMutex;
    WindowSource* handHeld = nullptr;
    bool applied = false;
    LiveReading* readings = nullptr;
    const IRange& range = InputRanges[static_cast<std::size_t>(file.Values.InputRange)];
    // Runs on the GUI thread before the worker starts. Each reading is posted to the dialog with
    // the milliseconds elapsed since this point, to feed its live display.
    const auto prepare = [&](JobDialog& dialog) {
        readings = dialog.ShowReadings(
            QString::fromUtf8(range.Caption.data(), static_cast<qsizetype>(range.Caption.size())),
            range.UnitText, range.DisplayFormat, file.Values.InputMin, file.Values.InputMax);
        const auto began = std::chrono::steady_clock::now();
        job.Reading = [&dialog, readings, began](double value) {
            const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - began);
            QMetaObject::invokeMethod(
                &dialog, [readings, value, at] { readings->Take(value, at); },
                Qt::QueuedConnection);
        };
    };
    const auto work = [&](const ModuleJob::StepSaid& step, JobDialog& dialog) {
        std::unique_ptr<ReferenceSource> source;
        if (options.CalibratorCom != 0) {
            step("opening the calibrator");
            std::optional<Outcome> refused;
            source = OpenCheckCalibrator(options.CalibratorCom, {W_.ComPort->ComNumber()},
                                         setup.Job.Ports, refused);
            if (!source) {
                out.Problem = refused->Message;
                out.Refused = refused->Code == Usage;
                return;
            }
        } else {
            // The hand-held source is set through this same dialog.
            auto own = std::make_unique<WindowSource>(dialog, options.Serial);
            // handHeld is published under the lock, so an interrupt arriving from now on can reach
            // it.
            const std::lock_guard lock(sourceMutex);
            handHeld = own.get();
            source = std::move(own);
        }
        // A stop asked while the calibrator was opening skips the admission and the run.
        if (stop) {
            return;
        }
        std::string identity, refusal;
        if (const auto refused = AdmitReference(setup, *source, references, options.Untraceable,
                                                identity, refusal)) {
            out.Problem = refused->Message;
            out.Refused = refused->Code == ReferenceRefused;
            return;
        }
        // CheckRun drives the source on this thread while the job talks to the module on a second
        // thread. Waiting for that thread keeps the job's results from being read while it still
        // runs. The stop check favours the technician's stop over a system end signal.
        CheckRun run(setup, *source, bench, {&job});
        std::unique_ptr<QThread> module(QThread::create([&job, &step] { job.Run(step); }));
        module->start();
        run.Run([&stop] {
            return stop.load()        ? StopAsked::Technician
                   : SystemEndAsked() ? StopAsked::Signal
                                      : StopAsked::No;
        });
        module->wait();
        // A standby failure is reported first. An end of the run is reported only when it did not
        // come from a stop.
        if (run.StandbyEnd) {
            out.Problem = run.StandbyEnd->Message;
        } else if (run.Ended && !run.Stopped) {
            out.Problem = run.Ended->Message;
        }
        // handHeld is cleared under the lock before the source is destroyed at the end of this
        // lambda, so interrupt never calls Stop on a freed object.
        const std::lock_guard lock(sourceMutex);
        applied = handHeld != nullptr && handHeld->Applied();
        handHeld = nullptr;
    };
    const auto interrupt = [&] {
        stop = true;
        job.Interrupt();
        const std::lock_guard lock(sourceMutex);
        if (handHeld != nullptr) {
            handHeld->Stop();
        }
    };
    out.D.Ran =
        OnModulesPort(Words("Checking the module at its test points"), work, interrupt, prepare);
    // Results are copied even when the operation did not run to the end.
    out.D.Result = job.R;
    out.AsFound = job.AsFound;
    out.AsLeft = job.AsLeft;
    out.Adjusted = job.Adjusted;
    out.Adjustment = job.AdjustReason;
    out.OutputFound = job.OutputFound;
    out.OutputLeft = job.OutputLeft;
    out.Trimmed = job.Trimmed;
    out.Trimming = job.TrimReason;
    // Ran is false when the program is ending: no records are finished and no messages are shown.
    if (!out.D.Ran) {
        return out;
    }
    if (setup.Job.Book != nullptr) {
        SetIdentity(who);
        for (const auto& u : FinishRecords(*setup.Job.Book, "zentrix")) {
            W_.Prompts().Error(&W_, Words("A record was not written: ") +
                                        QString::fromStdString(u.Reason));
        }
    }
    SayChangedOutside(out.D.Result);
    // Pairs with WindowSource::Standby, which does nothing: the technician is told here instead.
    if (applied) {
        W_.Prompts().Information(&W_, Words("Put the source in standby now: the check is over."));
    }
    // A refused check does not replace the last run shown.
    if (!out.Refused) {
        Last_ = out.D;
    }
    return out;
}

void BenchDesk::SignRunShown(const Done& done, const QString& summary, QWidget* parent) {
    RecordBook* book = W_.Engine->Records();
    // Signing needs both the record book and a run id; without either, the signature would belong
    // to no record.
    if (book == nullptr || done.Run.empty()) {
        W_.Prompts().Error(parent, Words("No records are kept (--no-record); a signature is a "
                                         "record of the run it signs."));
        return;
    }
    const QString about =
        done.Result.Tag.empty()
            ? summary
            : Words("Tag %1: %2").arg(QString::fromStdString(done.Result.Tag), summary);
    SignDialog dialog(*book, done.Run, about, Signing_, parent);
    dialog.exec();
}

void BenchDesk::ShowCertificate(const Done& done) {
    RecordBook* book = W_.Engine->Records();
    if (book == nullptr) {
        W_.Prompts().Error(&W_, Words("No records are kept (--no-record); a certificate is made "
                                      "from the records."));
        return;
    }
    // Records are flushed first, so that the search below sees this run's records.
    book->Flush(RecordBook::FlushBound);
    CertificateChoice choice;
    if (done.Result.Tag.empty()) {
        choice.Last = true;
    } else {
        choice.Tag = done.Result.Tag;
    }
    const CertificateWorks found =
        FindCertificateWorks(StationRecords(book->Folder()), choice, [] { return false; });
    const CertificateWork* work = nullptr;
    // There is no break, so the last work with this run id wins.
    for (const CertificateWork& w : found.Works) {
        if (JsonString(w.Run, "run") == done.Run) {
            work = &w;
        }
    }
    if (work == nullptr) {
        // The module changed after the work, or its records cannot be read: said, never a
        // certificate of something else.
        std::string why = found.Problem;
        // The last refusal reason, if any, replaces the search's general problem.
        for (const auto& r : found.Refused) {
            why = r.Reason;
        }
        W_.Prompts().Error(
            &W_,
            Words("No certificate: ") +
                QString::fromStdString(why.empty() ? "the records hold no later work of it" : why));
        return;
    }
    std::string labProblem;
    const auto lab = Laboratory::Read(Laboratory::DefaultFile(), labProblem);
    if (!lab) {
        W_.Prompts().Error(&W_, Words("No certificate: ") + QString::fromStdString(labProblem));
        return;
    }
    const CertificateModel model = BuildCertificate(*work, *lab, IssueTimeNow());
    // Certificates go in a folder beside the records folder. A failure to create it is not checked
    // here: the write that follows reports the reason.
    const std::filesystem::path folder = book->Folder().parent_path() / "certificates";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // The same work makes the same certificate: one made before is shown as it is.
    const auto write = [](const std::filesystem::path& path, const QByteArray& bytes,
                          std::string& why) {
        bool existed = false;
        return !bytes.isEmpty() &&
               WriteNewFile(
                   path,
                   std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                   Taking::KeepExisting, why, &existed);
    };
    const std::filesystem::path path = folder / (model.FileName + ".pdf");
    std::string why;
    if (!write(path, CertificatePdf(model), why)) {
        W_.Prompts().Error(&W_, Words("No certificate: ") + QString::fromStdString(why));
        return;
    }
    // The machine-readable certificate beside it, where the laboratory file and the work give
    // what it needs; where not, said, and the page stands.
    std::string dccWhy;
    // A failure to write the XML also leaves its reason in dccWhy, and that reason is shown after
    // the page has been opened.
    const auto dcc = IssuedDcc(model, dccWhy);
    if (dcc) {
        write(folder / (model.FileName + ".xml"), *dcc, dccWhy);
    }
    const QString shown = QString::fromStdString(path.string());
    // When no viewer takes the file, the path is given so the technician can find it.
    if (!W_.Prompts().OpenDocument(shown)) {
        W_.Prompts().Information(
            &W_, Words("The certificate is in %1; no viewer could show it.").arg(shown));
    }
    if (!dccWhy.empty()) {
        W_.Prompts().Information(
            &W_,
            Words("No machine-readable certificate (DCC): %1").arg(QString::fromStdString(dccWhy)));
    }
}

} // namespace zx
