#pragma once

#include "BenchMeter.h"
#include "CheckJob.h"
#include "Configuration.h"
#include "LiveReading.h"
#include "ModuleJob.h"
#include "RequestQueue.h"
#include "Signature.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zx {

class TfrmMain;
class ConfigurationDialog;
class JobDialog;

// What the window offers a technician at the bench beside the module's own controls: the live
// reading, configuration files applied, verified and saved with the command-line tool's own
// operations, test points against a reference, a certificate, and the keys.
class BenchDesk : public QObject {
    Q_OBJECT
public:
    explicit BenchDesk(TfrmMain& window);
    ~BenchDesk() override;

    // ---- Live reading ------------------------------------------------------------------------
    void ToggleLive();
    bool LiveShown() const;
    // Steady enough to calibrate at; true when the live view is closed (nothing to go by).
    bool LiveSteady() const;
    LiveReading* Live() const { return Live_; }
    // The engine's outcome of a live read, taken here and said nowhere else; false for any
    // other request's.
    bool TakeAnswered();
    bool TakeNoResponse(const RequestQueue::Request& request);
    // Reads at least this often while the live view is open.
    static constexpr std::chrono::milliseconds LivePeriod{200};

    // ---- A meter on the output, beside the DAC codes ---------------------------------------
    // Asks for the meter's port (the station's last one first) and shows its reading, or
    // closes it.
    void ToggleMeter();
    // Shows the reading of the meter on COM com, set for the active output range.
    void ShowMeter(int com);
    BenchMeter* Meter() const { return Meter_; }

    // ---- Configuration files, test points, certificates --------------------------------------
    void OpenConfiguration();
    void SaveConfiguration();
    void ShowKeys();
    // Whatever runs on the module's port from here ends, and its thread is waited for: the
    // window closes, or the program is told to end.
    void EndJobs();
    bool JobRunning() const { return Running_; }

    // The identity the window's own changes are recorded with after a file was used: tag,
    // operator, order, and whose the module is and the conditions it was worked on in.
    struct Identity {
        std::string Tag, Operator, Order, Customer, Ambient;
    };

    // What the last operation from a file did, for the dialog and the certificate.
    struct Done {
        std::string Command; // "apply", "verify", "check"
        std::string Run;
        ModuleResult Result;
        bool Ran = false;
    };

    // Runs the file's operation on the module: its port is handed over for the time of it and
    // the window reads the module again after. Used by the configuration dialog.
    Done RunFile(const std::string& command, const ConfigurationFile& file, const Identity& who,
                 bool record);
    // The check at the bench: the source a programmable calibrator on its port (CalibratorCom)
    // or a hand-held reference the technician sets when asked (by its serial number); the
    // output read and trimmed by a meter on its port (MeterCom), where one is chosen.
    struct CheckOptions {
        int CalibratorCom = 0;
        int MeterCom = 0;
        std::string Serial;
        std::string Register;
        bool Untraceable = false;
        AdjustPolicy Adjust = AdjustPolicy::WhenNeeded;
    };
    struct CheckDone {
        Done D;
        std::vector<PointResult> AsFound, AsLeft, OutputFound, OutputLeft;
        bool Adjusted = false;
        bool Trimmed = false;
        std::string Adjustment, Trimming;
        std::string Problem;  // why it could not be done, or what ended it short
        bool Refused = false; // the reference was refused: nothing was driven or changed
    };
    // The operation and its source run on threads of their own, the source in standby at the
    // end whatever ends it; the steps and the readings are shown as they come.
    CheckDone RunCheck(const ConfigurationFile& file, const Identity& who,
                       const CheckOptions& options);
    // Makes the certificate of the operation's run and opens it in the desktop's viewer.
    void ShowCertificate(const Done& done);
    // Asks a signature of the operation's run (performed, reviewed, approved), its results
    // summed up beside it; the window's signing session carries over from one to the next.
    void SignRunShown(const Done& done, const QString& summary, QWidget* parent);

    const Done& Last() const { return Last_; }
    TfrmMain& Window() const { return W_; }

private:
    void LiveTick();
    // Hands the module's port to work on a thread of its own while a dialog shows its steps,
    // then takes it back and reads the module again. False when the port could not be handed.
    bool OnModulesPort(const QString& title,
                       const std::function<void(const ModuleJob::StepSaid&, JobDialog&)>& work,
                       const std::function<void()>& interrupt,
                       const std::function<void(JobDialog&)>& prepare = nullptr);
    void TakePortBack(int com);
    // A notice of the fields a tagged module holds otherwise than the tool last left them.
    void SayChangedOutside(const ModuleResult& r);
    void SetIdentity(const Identity& who);

    TfrmMain& W_;
    QPointer<LiveReading> Live_;
    QPointer<BenchMeter> Meter_;
    QTimer LiveTimer_;
    std::chrono::steady_clock::time_point Began_ = std::chrono::steady_clock::now();
    int LiveRange_ = -1;
    float LiveMin_ = 0, LiveMax_ = 0;
    bool Running_ = false;
    bool Ending_ = false; // the window closes or the program ends: nothing more is started
    std::function<void()> StopRunning_;
    std::function<void()> WaitRunning_;
    Done Last_;
    SigningSession Signing_;
};

} // namespace zx
