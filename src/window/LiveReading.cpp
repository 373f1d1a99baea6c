/*
 * Shows a stream of timed input readings for calibrating at the module: the newest value, its
 * percentage of the configured span, the mean and spread over a recent window, a verdict on
 * steadiness, and a one-minute trend. SetRange fixes the unit, number pattern and span, and clears
 * earlier readings; it must come before Take, since every percentage divides by the span it
 * stores. Take stores a reading and calls Show, while Missed, Aged and Lost mark what is shown as
 * no longer current. A single-shot timer greys out the value when no reading arrives in time.
 * Screen-reader announcements are throttled unless they are urgent.
 */
#include "LiveReading.h"

#include "NumberFormat.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zx {

// A number as the main window writes the same reading: its range's pattern, the same
// rounding, the same point in every language, so that both places show one value alike.
static QString Shown(double value, std::string_view pattern) {
    // FormatNumber takes a float, so the value is narrowed to float precision before it is
    // formatted.
    return QString::fromStdString(FormatNumber(static_cast<float>(value), pattern));
}

// The last minute of readings, drawn as a line against the configured span.
class TrendView : public QWidget {
public:
    explicit TrendView(QWidget* parent) : QWidget(parent) {
        setMinimumSize(320, 140);
        setAccessibleName(LiveReading::tr("Trend of the last minute"));
    }
    // This is a non-owning pointer to LiveReading's TrendPoints_, where each pair is seconds
    // before the newest reading and percent of the span. nullptr draws only the grid and frame.
    const std::deque<std::pair<double, double>>* Points = nullptr; // seconds ago, % of span

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(QColor(200, 200, 200));
        for (int k = 0; k <= 4; ++k) {
            // Five grid lines are drawn, at 0, 1/4, 1/2, 3/4 and the full height less one, so the
            // last line is still inside the widget.
            const int y = (height() - 1) * k / 4;
            p.drawLine(0, y, width(), y);
        }
        p.setPen(Qt::black);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        // A polyline needs at least two points, so one reading shows only the empty grid.
        if (Points == nullptr || Points->size() < 2) {
            return;
        }
        double low = 1e300, high = -1e300;
        for (const auto& [ago, percent] : *Points) {
            low = std::min(low, percent);
            high = std::max(high, percent);
        }
        // The vertical scale fits the drawn points, padded by 10 % of their range. The 0.01 floor
        // keeps a flat line, where high equals low, from dividing by zero. For example, points
        // from 40 to 50 % give a scale of 39 to 51 %.
        const double pad = std::max((high - low) * 0.1, 0.01);
        low -= pad;
        high += pad;
        QPolygonF line;
        for (const auto& [ago, percent] : *Points) {
            // The newest point (0 s ago) sits at the right edge and 60 s ago at x = 0. For
            // example, at a width of 321, a point 30 s old lands at x = 320 − 160 = 160. The
            // highest percent maps to the top.
            line << QPointF(width() - 1 - ago / 60.0 * (width() - 1),
                            (high - percent) / (high - low) * (height() - 1));
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 90, 170), 1.5));
        p.drawPolyline(line);
        // The scale: the highest and lowest % of the span drawn, and the minute it spans.
        p.setPen(QColor(90, 90, 90));
        p.drawText(QRect(4, 2, width() - 8, 16), Qt::AlignLeft | Qt::AlignTop,
                   Shown(high, "0.000") + QStringLiteral(" %"));
        p.drawText(QRect(4, height() - 18, width() - 8, 16), Qt::AlignLeft | Qt::AlignBottom,
                   Shown(low, "0.000") + QStringLiteral(" %"));
        p.drawText(QRect(4, height() - 18, width() - 8, 16), Qt::AlignRight | Qt::AlignBottom,
                   LiveReading::tr("last minute"));
    }
};

LiveReading::LiveReading(QWidget* parent, bool window)
    : QWidget(parent, window ? Qt::Window : Qt::Widget) {
    setWindowTitle(tr("Live reading"));
    setAccessibleName(tr("Live reading"));
    auto* layout = new QVBoxLayout(this);
    Range_ = new QLabel(this);
    Value_ = new QLabel(tr("No reading yet"), this);
    // Read from a step away, beside the calibrator: large, in an outline font that scales (the
    // window's own is a small raster font).
    QFont big;
    // The families are a fallback list; QFont uses the first one installed, then the sans-serif
    // style hint.
    big.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                     QStringLiteral("DejaVu Sans")});
    big.setStyleHint(QFont::SansSerif);
    big.setPixelSize(28);
    big.setBold(true);
    Value_->setFont(big);
    Value_->setAccessibleName(tr("Reading"));
    Percent_ = new QLabel(this);
    Percent_->setAccessibleName(tr("Reading in % of the span"));
    Statistics_ = new QLabel(this);
    Statistics_->setAccessibleName(tr("Mean and spread"));
    Steady_ = new QLabel(this);
    Steady_->setAccessibleName(tr("Steadiness"));
    Trend_ = new TrendView(this);
    // The age of the last reading is watched: a line gone quiet makes it old within a moment.
    Age_ = new QTimer(this);
    // The timer is single-shot and restarted by every Take, so it fires only after OldAfter passes
    // with no reading.
    Age_->setSingleShot(true);
    Age_->setTimerType(Qt::PreciseTimer);
    connect(Age_, &QTimer::timeout, this, [this] { Aged(); });
    for (QWidget* w :
         std::initializer_list<QWidget*>{Range_, Value_, Percent_, Statistics_, Steady_, Trend_}) {
        layout->addWidget(w);
    }
    for (QLabel* l : {Range_, Value_, Percent_, Statistics_, Steady_}) {
        // Plain text keeps a reading or a message from ever being taken as rich text.
        l->setTextFormat(Qt::PlainText);
        // Narrow enough to stand beside the window on a small screen: a wrapping label would
        // otherwise ask for a line of some 80 characters.
        l->setWordWrap(true);
        l->setMinimumWidth(120);
    }
}

void LiveReading::SetRange(const QString& caption, std::string_view unit, std::string_view pattern,
                           double min, double max) {
    Unit_ = QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size()));
    Pattern_ = std::string(pattern);
    Min_ = min;
    // The maximum is forced above the minimum so that the span used in every percentage is never
    // zero. For example, min 4 and max 4 give a span of 4 to 5. The caption still shows the max
    // that was passed in.
    Max_ = max > min ? max : min + 1;
    Range_->setText(tr("%1, configured %2 to %3 %4")
                        .arg(caption, Shown(min, Pattern_), Shown(max, Pattern_), Unit_));
    // Clearing here keeps readings taken under the previous range out of the new range's mean,
    // spread and trend.
    Clear();
}

void LiveReading::Clear() {
    Points_.clear();
    Fresh_ = false;
    Age_->stop();
    Value_->setText(tr("No reading yet"));
    Percent_->clear();
    Statistics_->clear();
    Steady_->clear();
    // The trend's pointer is dropped before the repaint so that the view draws the empty grid.
    Trend_->Points = nullptr;
    Trend_->update();
}

// The readings are trimmed from the front, so the caller's at times must not decrease. at drives
// the trend and windows, while LastAt_, taken from the steady clock, is only used to tell the age
// of the last reading.
void LiveReading::Take(double reading, std::chrono::milliseconds at) {
    Fresh_ = true;
    LastAt_ = std::chrono::steady_clock::now();
    Age_->start(OldAfter);
    Points_.push_back({at, reading});
    while (!Points_.empty() && at - Points_.front().At > Trend) {
        Points_.pop_front();
    }
    Show();
}

void LiveReading::Missed() {
    // A read not answered: what is shown is no longer what the input does now.
    Fresh_ = false;
    Steady_->setText(tr("the module did not answer the last read"));
    QPalette palette = Steady_->palette();
    palette.setColor(QPalette::WindowText, QColor(183, 28, 28));
    Steady_->setPalette(palette);
    Steady_->setAccessibleDescription(Steady_->text());
}

void LiveReading::Announce(const QString& text, bool atOnce) {
    const auto now = std::chrono::steady_clock::now();
    // A non-urgent announcement is dropped when the previous one was less than AnnounceEvery ago.
    // An urgent one always goes and restarts that interval. Announced is emitted only when
    // something was really announced.
    if (!atOnce && AnnouncedAt_ && now - *AnnouncedAt_ < AnnounceEvery) {
        return; // five readings a second would drown everything else the reader says
    }
    AnnouncedAt_ = now;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(Value_, text);
    event.setPoliteness(atOnce ? QAccessible::AnnouncementPoliteness::Assertive
                               : QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
#else
    // Without announcements, a changed description is read politely, an alert at once.
    Value_->setAccessibleDescription(text);
    QAccessibleEvent event(Value_, atOnce ? QAccessible::Alert : QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
#endif
    emit Announced(text, atOnce);
}

void LiveReading::Aged() {
    // Returning here without restarting the timer stops the aging until the next Take restarts it.
    if (Points_.empty() || !isVisible()) {
        return; // a closed window wakes nobody
    }
    Fresh_ = false;
    const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - LastAt_);
    // The last value stays, greyed, with its age: what it was, never what it is.
    QPalette grey = Value_->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    Value_->setPalette(grey);
    Steady_->setPalette(grey);
    // For example, 2500 ms since the last reading reads as "old: no reading for 2.5 s". The timer
    // restarts below, so the age text keeps growing while the line stays quiet.
    Steady_->setText(tr("old: no reading for %1 s").arg(Shown(age.count() / 1000.0, "0.0")));
    Steady_->setAccessibleDescription(Steady_->text());
    // Gone_ lets only the first aging after a fresh reading be announced. Show clears it again and
    // announces the next reading at once.
    if (!std::exchange(Gone_, true)) {
        Announce(Steady_->text(), true);
    }
    Age_->start(OldAfter);
}

// Gone_ is set here, so the first reading after a loss is announced assertively by Show.
void LiveReading::Lost(const QString& why) {
    Points_.clear();
    Fresh_ = false;
    Age_->stop();
    Value_->setText(tr("No reading"));
    Value_->setAccessibleDescription(Value_->text());
    Percent_->clear();
    Statistics_->clear();
    Steady_->setText(why);
    Steady_->setAccessibleDescription(why);
    Gone_ = true;
    Announce(Value_->text() + QStringLiteral(": ") + why, true);
    QPalette palette = Steady_->palette();
    palette.setColor(QPalette::WindowText, QColor(183, 28, 28));
    Steady_->setPalette(palette);
    Trend_->Points = nullptr; // the trend stops with a gap
    Trend_->update();
}

void LiveReading::Waiting() {
    // Clearing first also empties the steadiness text, which this message then replaces.
    Clear();
    Steady_->setText(tr("waiting for the module's own range: read it in the window"));
    Steady_->setAccessibleDescription(Steady_->text());
}

// Only readings within Window of the newest are averaged. The newest always counts, so n is at
// least 1 whenever there are points, and the division is never by zero.
std::optional<double> LiveReading::Mean() const {
    if (Points_.empty()) {
        return std::nullopt;
    }
    double sum = 0;
    int n = 0;
    for (const Point& p : Points_) {
        if (Points_.back().At - p.At <= Window) {
            sum += p.Value;
            ++n;
        }
    }
    return sum / n;
}

// The spread is the highest minus the lowest reading within Window of the newest. One point, or
// none, gives 0.
double LiveReading::Spread() const {
    double low = 1e300, high = -1e300;
    for (const Point& p : Points_) {
        if (Points_.back().At - p.At <= Window) {
            low = std::min(low, p.Value);
            high = std::max(high, p.Value);
        }
    }
    return Points_.empty() ? 0 : high - low;
}

bool LiveReading::Stable() const {
    int recent = 0;
    for (const Point& p : Points_) {
        recent += Points_.back().At - p.At <= Window ? 1 : 0;
    }
    // A stable verdict needs a fresh reading, at least four points within Window, and a spread of
    // at most StablePercent of the span. For example, a spread of 0.08 on a 4 to 20 span is 0.5 %.
    // The loop never runs on an empty list, so back() is reached only when there are points.
    return Fresh_ && recent >= 4 && Spread() / (Max_ - Min_) * 100 <= StablePercent;
}

void LiveReading::Show() {
    std::deque<std::pair<double, double>>& trend = TrendPoints_;
    // Show is only reached from Take, after a push_back, so there is always a last point here, and
    // Mean() below always has a value.
    const Point& last = Points_.back();
    // The lambda adds decimal digits to the range's pattern, adding the point when it has none.
    // For example, "0.00" with 1 extra becomes "0.000", and "0" becomes "0.0". The mean and spread
    // therefore show one more digit than the reading.
    const auto number = [this](double v, int extra) {
        std::string pattern = Pattern_;
        if (extra > 0) {
            pattern +=
                (pattern.find('.') == std::string::npos ? "." : "") + std::string(extra, '0');
        }
        return Shown(v, pattern);
    };
    // Resetting to the widget's palette undoes the grey that Aged put on the value.
    Value_->setPalette(palette());
    // A non-breaking space keeps the number and its unit on one line when the label wraps.
    Value_->setText(number(last.Value, 0) + QStringLiteral("\u00A0") + Unit_);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    Value_->setAccessibleDescription(Value_->text()); // announced apart, so kept current
#endif
    // This uses the adjusted span from SetRange. A reading outside the configured range gives a
    // percentage below 0 or above 100.
    const double percent = (last.Value - Min_) / (Max_ - Min_) * 100;
    Percent_->setText(tr("%1 % of the span").arg(Shown(percent, "0.00")));
    Statistics_->setText(tr("Last %1 s: mean %2 %3, spread %4 %3")
                             .arg(Window.count())
                             .arg(number(*Mean(), 1), Unit_, number(Spread(), 1)));
    Steady_->setText(Stable() ? tr("stable: steady enough to calibrate") : tr("not stable yet"));
    Steady_->setAccessibleDescription(Steady_->text());
    Percent_->setAccessibleDescription(Percent_->text());
    Statistics_->setAccessibleDescription(Statistics_->text());
    // The first reading after Lost or Aged is announced at once, and Gone_ is reset so that the
    // readings after it are polite and throttled.
    Announce(Value_->text() + QStringLiteral(", ") + Steady_->text(), std::exchange(Gone_, false));
    QPalette palette = Steady_->palette();
    palette.setColor(QPalette::WindowText, Stable() ? QColor(0, 128, 0) : QColor(183, 28, 28));
    Steady_->setPalette(palette);
    // The trend is rebuilt from every kept reading, not only the Window, as seconds before the
    // newest. It lives in a member, so the view's pointer stays valid between repaints.
    trend.clear();
    for (const Point& p : Points_) {
        trend.emplace_back(std::chrono::duration<double>(last.At - p.At).count(),
                           (p.Value - Min_) / (Max_ - Min_) * 100);
    }
    Trend_->Points = &trend;
    Trend_->update();
}

void LiveReading::closeEvent(QCloseEvent* event) {
    // Stopping the timer keeps a closed window from aging and announcing. Closed is emitted only
    // after the base handler has run.
    Age_->stop();
    QWidget::closeEvent(event);
    emit Closed();
}

void LiveReading::keyPressEvent(QKeyEvent* event) {
    // Escape closes the window whether it is embedded or top-level. Every other key goes to
    // QWidget.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zx
