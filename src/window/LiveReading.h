#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <deque>
#include <optional>
#include <string_view>

namespace zx {

class TrendView;

// The live input reading at the bench: the value with its unit, in % of the configured span,
// its trend over the last minute, the mean and spread of the last seconds, and whether it is
// steady enough to calibrate at. It shows what it is given; the window reads the module for it.
class LiveReading : public QWidget {
    Q_OBJECT
public:
    // window: a window of its own (Ctrl+L); otherwise a part of another (a check's steps).
    explicit LiveReading(QWidget* parent = nullptr, bool window = true);

    // The range read: its caption, unit, number pattern and the configured span (min to max).
    void SetRange(const QString& caption, std::string_view unit, std::string_view pattern,
                  double min, double max);
    // A reading at a time (the window's clock); or a read the module did not answer.
    void Take(double reading, std::chrono::milliseconds at);
    void Missed();
    void Clear();
    // Nothing is read: the line or the module is gone. Said at once, never "stable".
    void Lost(const QString& why);
    // Waiting for the module's own range after the port changed: nothing is shown meanwhile.
    void Waiting();

    // Steady enough to calibrate at: its readings of the last seconds lie within a small part
    // of the span of each other, and the last of them is fresh.
    bool Stable() const;
    // A reading older than this is shown as old, with its age, and is never stable.
    static constexpr std::chrono::milliseconds OldAfter{1000};
    std::optional<double> Mean() const;
    double Spread() const;

    // A screen reader hears the value at most this often, politely; old or lost at once.
    static constexpr std::chrono::seconds AnnounceEvery{5};
    static constexpr std::chrono::seconds Trend{60};
    static constexpr std::chrono::seconds Window{2};
    // Readings within this part of the span of each other are steady (in %).
    static constexpr double StablePercent = 0.05;

signals:
    void Closed();
    // What a screen reader was told, as it was posted to the desktop's accessibility.
    void Announced(const QString& text, bool atOnce);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Show();
    void Aged(); // the last reading grew old
    void Announce(const QString& text, bool atOnce);
    struct Point {
        std::chrono::milliseconds At;
        double Value;
    };
    std::deque<Point> Points_;
    std::deque<std::pair<double, double>> TrendPoints_; // seconds ago, % of the span
    QString Unit_;
    std::string Pattern_ = "0.000";
    double Min_ = 0, Max_ = 1;
    QLabel* Value_ = nullptr;
    QLabel* Percent_ = nullptr;
    QLabel* Statistics_ = nullptr;
    QLabel* Steady_ = nullptr;
    QLabel* Range_ = nullptr;
    TrendView* Trend_ = nullptr;
    QTimer* Age_ = nullptr;
    bool Fresh_ = false; // the last reading is younger than OldAfter, and the line is there
    std::chrono::steady_clock::time_point LastAt_;
    std::optional<std::chrono::steady_clock::time_point> AnnouncedAt_;
    bool Gone_ = false; // old or lost was announced: the next value is said at once
};

} // namespace zx
