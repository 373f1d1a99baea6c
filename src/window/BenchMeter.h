#pragma once

#include "PortNamespace.h"

#include <QLabel>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <memory>

namespace zx {

class LiveReading;

// A meter on the module's output at the bench, beside the window's DAC codes: in full mode the
// technician drives a code and sees at once what the output terminals carry, as a trim by hand
// needs. The meter lives on a thread of its own, is read a few times a second while the view
// is open, and is reset (back on volts) when it closes, whatever closed it.
class BenchMeter : public QWidget {
    Q_OBJECT
public:
    // com: the meter's port; outputRange: the output range whose kind and scale it is set for.
    BenchMeter(const PortNamespace& ports, int com, int outputRange, QWidget* parent = nullptr);
    ~BenchMeter() override;

    // The code the DAC is driven with now, and which one it is ("zero-scale", "full-scale").
    void ShowCode(int code, const QString& which);
    LiveReading* Reading() const { return Live_; }
    QString Identity() const { return Said_->text(); }
    QString Code() const { return Code_->text(); }
    // The meter's thread has ended: it was reset, or its line is gone.
    bool Ended() const { return Ended_; }
    // How often it is read.
    static constexpr int PeriodMs = 250;

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Stop();

    LiveReading* Live_ = nullptr;
    QLabel* Said_ = nullptr;
    QLabel* Code_ = nullptr;
    std::unique_ptr<QThread> Worker_;
    std::atomic<bool> Stop_{false};
    std::atomic<bool> Ended_{false};
};

} // namespace zx
