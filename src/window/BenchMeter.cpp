/*
 * Opens a meter on the module's output on a worker thread and shows its readings live, set up for
 * the kind and scale of one output range. The constructor builds the view and starts the worker at
 * once. The worker opens, identifies and configures the meter, then reads it every PeriodMs until
 * Stop_ is raised. It hands each result to the view's thread through queued calls. Stop, called by
 * both closeEvent and the destructor, raises Stop_ and blocks until the worker has reset the meter
 * and set Ended_.
 */
#include "BenchMeter.h"

#include "LiveReading.h"
#include "RangeTables.h"
#include "Said.h"
#include "ScpiMeter.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace zx {
namespace {

QString Words(const char* english) {
    return Said("Bench", QString::fromUtf8(english));
}

} // namespace

BenchMeter::BenchMeter(const PortNamespace& ports, int com, int outputRange, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setWindowTitle(Words("Meter on the output, COM%1").arg(com));
    auto* layout = new QVBoxLayout(this);
    Said_ = new QLabel(Words("Opening the meter..."), this);
    Said_->setWordWrap(true);
    Said_->setTextFormat(Qt::PlainText);
    layout->addWidget(Said_);
    Code_ = new QLabel(this);
    Code_->setTextFormat(Qt::PlainText);
    Code_->setAccessibleName(Words("DAC code driven"));
    layout->addWidget(Code_);
    Live_ = new LiveReading(this, false);
    // An output range code the tables do not know falls back to entry 0, so the view and the meter
    // setting always have a range.
    const ORange& range =
        OutputRanges[static_cast<std::size_t>(IsOutputRangeCode(outputRange) ? outputRange : 0)];
    Live_->SetRange(
        QString::fromUtf8(range.Caption.data(), static_cast<qsizetype>(range.Caption.size())),
        range.UnitText, range.DisplayFormat, range.ScaleLow, range.ScaleHigh);
    layout->addWidget(Live_);
    // Current mode follows a unit text of exactly "mA"; the span is the larger magnitude of the
    // two scale ends, so ScaleLow -10 and ScaleHigh 5 give 10.
    const MeterSetting setting{range.UnitText == "mA",
                               std::max(std::fabs(range.ScaleLow), std::fabs(range.ScaleHigh))};
    // Everything the worker tells the view goes through the view's own thread.
    const auto tell = [this](std::function<void()> what) {
        QMetaObject::invokeMethod(this, std::move(what), Qt::QueuedConnection);
    };
    // The worker touches widgets only through tell; the only state it shares directly with the
    // view's thread is the atomics Stop_ and Ended_.
    Worker_.reset(QThread::create([this, ports, com, setting, tell] {
        ScpiMeter meter;
        std::string problem, identity, serial;
        const auto lost = [&] {
            tell([this, why = QString::fromStdString(problem)] { Live_->Lost(why); });
        };
        // A failed open returns before LeaveSafe, still setting Ended_ so Ended() reports the end.
        if (!meter.Open(com, ports, problem)) {
            lost();
            Ended_ = true;
            return;
        }
        // A failed identify or configure skips the reading loop but still falls through to
        // LeaveSafe below.
        if (!meter.Identify(identity, serial, problem) || !meter.Configure(setting, problem)) {
            lost();
        } else {
            tell([this, text = QString::fromStdString(identity)] { Said_->setText(text); });
            const auto began = std::chrono::steady_clock::now();
            while (!Stop_) {
                const auto value = meter.Read({}, problem);
                if (!value) {
                    lost();
                    break;
                }
                const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - began);
                tell([this, v = *value, at] { Live_->Take(v, at); });
                // Sleeping in 25 ms slices lets Stop take effect within about 25 ms instead of a
                // whole period.
                for (int waited = 0; waited < PeriodMs && !Stop_; waited += 25) {
                    QThread::msleep(25);
                }
            }
        }
        std::string ignored;
        meter.LeaveSafe(ignored);
        // Set only after LeaveSafe, so Ended() turns true once the reset has been tried.
        Ended_ = true;
    }));
    Worker_->start();
}

BenchMeter::~BenchMeter() {
    Stop();
}

// Called twice on a close followed by destruction; the second wait returns at once because the
// thread has already finished.
void BenchMeter::Stop() {
    Stop_ = true;
    if (Worker_) {
        Worker_->wait();
    }
}

void BenchMeter::ShowCode(int code, const QString& which) {
    Code_->setText(Words("DAC code driven: %1 (%2)").arg(code).arg(which));
}

void BenchMeter::closeEvent(QCloseEvent* event) {
    // Blocks until the meter is reset, so listeners of Closed see a finished worker.
    Stop();
    emit Closed();
    QWidget::closeEvent(event);
}

} // namespace zx
