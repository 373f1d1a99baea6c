#pragma once

#include "BenchDesk.h"
#include "CheckJob.h"
#include "Configuration.h"
#include "ModuleJob.h"
#include "TfrmMain.h"

#include <QDialog>
#include <QSettings>

#include <functional>
#include <string>

class QComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace zx {

class LiveReading;

// An operation on the module's port under way: its steps, the readings it takes, a technician
// asked to set a hand-held source, and Stop.
class JobDialog : public QDialog {
    Q_OBJECT
public:
    JobDialog(QWidget* parent, const QString& title);
    void Step(const QString& text);
    // The readings of a check, shown live for the range and span checked.
    LiveReading* ShowReadings(const QString& caption, std::string_view unit,
                              std::string_view pattern, double min, double max);
    // Asks the technician to set the source; answer gets what was applied, or nothing. A typed
    // value that refusal refuses (its reason) is asked again with the reason.
    void AskSource(const QString& text, double value,
                   const std::function<std::string(double)>& refusal,
                   const std::function<void(std::optional<double>)>& answer);
    void Finished();

signals:
    void StopAsked();

protected:
    void reject() override; // Esc and the close button ask to stop; the dialog waits for the end

private:
    QLabel* Step_ = nullptr;
    LiveReading* Readings_ = nullptr;
    QWidget* Source_ = nullptr;
    QLabel* SourceText_ = nullptr;
    QLineEdit* SourceValue_ = nullptr;
    QPushButton* Stop_ = nullptr;
    std::function<void(std::optional<double>)> Answer_;
    std::function<std::string(double)> Refusal_;
    QString Asked_;
    bool Finished_ = false;
};

// The keys of the window and what they do (F1).
class KeysDialog : public QDialog {
    Q_OBJECT
public:
    KeysDialog(QWidget* parent, const std::vector<KeyHelp>& keys);
};

// A configuration file against the module: field, file, module; the module's identity (tag,
// operator, work order); Apply, Verify, Check and the certificate of what was done.
class ConfigurationDialog : public QDialog {
    Q_OBJECT
public:
    ConfigurationDialog(BenchDesk& bench, const ConfigurationFile& file, const ModuleResult& found,
                        QWidget* parent);

private:
    void ShowModule(const ModuleResult& r, bool asLeft, const QString& outcome);
    // The tag's next calibration from the records, and a warning where it is past.
    void ShowDue();
    bool Who(BenchDesk::Identity& who);
    void Apply();
    void Verify();
    void Check();

    BenchDesk& Bench_;
    ConfigurationFile File_;
    QLineEdit* Tag_ = nullptr;
    QLabel* Due_ = nullptr;
    QLineEdit* Operator_ = nullptr;
    QLineEdit* Order_ = nullptr;
    QLineEdit* Customer_ = nullptr;
    QLineEdit* Ambient_ = nullptr;
    QTableWidget* Table_ = nullptr;
    QLabel* Outcome_ = nullptr;
    QPushButton* Certificate_ = nullptr;
    QPushButton* Sign_ = nullptr;
    BenchDesk::Done Done_;
};

// The check at the bench: the source (a programmable calibrator on its port, or a hand-held
// reference by its serial number), the register, whether to adjust; then the points measured
// as found and as left, and the certificate.
class CheckDialog : public QDialog {
    Q_OBJECT
public:
    CheckDialog(BenchDesk& bench, const ConfigurationFile& file, const BenchDesk::Identity& who,
                QWidget* parent);
    const BenchDesk::Done& Result() const { return Done_; }

private:
    void Start();

    BenchDesk& Bench_;
    ConfigurationFile File_;
    BenchDesk::Identity Who_;
    QRadioButton* UseCalibrator_ = nullptr;
    QComboBox* CalibratorPort_ = nullptr;
    QLineEdit* Serial_ = nullptr;
    QCheckBox* UseMeter_ = nullptr;
    QComboBox* MeterPort_ = nullptr;
    QLineEdit* Register_ = nullptr;
    QCheckBox* Untraceable_ = nullptr;
    QComboBox* Adjust_ = nullptr;
    QTableWidget* Points_ = nullptr;
    QLabel* Outcome_ = nullptr;
    QPushButton* Start_ = nullptr;
    QPushButton* Certificate_ = nullptr;
    QPushButton* Sign_ = nullptr;
    BenchDesk::Done Done_;
};

// What this station remembers between runs (the user's own settings file): the ports of its
// calibrator and its meter.
QSettings StationSettings();

} // namespace zx
