#include "CheckJob.h"

#include "ChangeRecord.h"
#include "RangeTables.h"
#include "RecordBook.h"
#include "SystemDriverClock.h"
#include "SystemEnd.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace zx {

const char* PointVerdictText(PointResult::Verdict v) {
    switch (v) {
    case PointResult::Verdict::Pass:
        return "pass";
    case PointResult::Verdict::Fail:
        return "fail";
    case PointResult::Verdict::Unstable:
        return "unstable";
    }
    return "fail";
}

Json PointJson(const PointResult& p, std::string_view unit) {
    const auto round = [](double v, double step) { return std::round(v / step) * step; };
    return {{"percent", p.Percent},
            {"nominal", round(p.Nominal, 1e-6)},
            {"applied", round(p.Applied, 1e-6)},
            {"unit", std::string(unit)},
            {"mean", round(p.Mean, 1e-6)},
            {"spread", round(p.Spread, 1e-6)},
            {"readings", p.Count},
            {"error", round(p.Error, 1e-5)},
            {"guard", round(p.Guard, 1e-5)},
            {"verdict", PointVerdictText(p.What)}};
}

void Bench::Join(int modules) {
    const std::lock_guard lock(Mutex_);
    DoneStep_.assign(static_cast<std::size_t>(modules), -1);
    Left_.assign(static_cast<std::size_t>(modules), false);
}

void Bench::Open(int step, double applied) {
    {
        const std::lock_guard lock(Mutex_);
        Step_ = step;
        Applied_ = applied;
    }
    Changed_.notify_all();
}

bool Bench::WaitDone(int step, const std::function<bool(int)>& takesPart,
                     const std::function<bool()>& stop) {
    std::unique_lock lock(Mutex_);
    for (;;) {
        bool all = true;
        for (std::size_t m = 0; m < DoneStep_.size(); ++m) {
            all &= Left_[m] || DoneStep_[m] >= step || !takesPart(static_cast<int>(m));
        }
        if (all) {
            return true;
        }
        if (stop()) {
            return false;
        }
        // Short steps, so that a signal is seen within a moment.
        Changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
}

void Bench::Close(Outcome why) {
    {
        const std::lock_guard lock(Mutex_);
        Closed_ = true;
        Why_ = std::move(why);
    }
    Changed_.notify_all();
}

Outcome Bench::Closed() const {
    const std::lock_guard lock(Mutex_);
    return Why_;
}

bool Bench::WaitFor(int step, double& applied) {
    std::unique_lock lock(Mutex_);
    Changed_.wait(lock, [&] { return Closed_ || Step_ >= step; });
    if (Step_ != step) {
        return false; // closed, or the step passed by without this module (never: it waits)
    }
    applied = Applied_;
    return true;
}

void Bench::Done(int module, int step) {
    {
        const std::lock_guard lock(Mutex_);
        DoneStep_[static_cast<std::size_t>(module)] = step;
    }
    Changed_.notify_all();
}

void Bench::Leave(int module) {
    {
        const std::lock_guard lock(Mutex_);
        Left_[static_cast<std::size_t>(module)] = true;
    }
    Changed_.notify_all();
}

bool Bench::Left(int module) const {
    const std::lock_guard lock(Mutex_);
    return Left_[static_cast<std::size_t>(module)];
}

CheckJob::CheckJob(const CheckSetup& setup, Bench& bench, int index, int com, std::string tag,
                   ModuleJob::StepSaid step)
    : S_(setup), Bench_(bench), Index_(index), Step_(std::move(step)) {
    R.Com = com;
    R.Tag = std::move(tag);
    const Configuration& c = S_.Job.File->Values;
    Range_ = c.InputRange;
    Span_ = static_cast<double>(c.InputMax) - static_cast<double>(c.InputMin);
}

void CheckJob::Run(const ModuleJob::StepSaid& step) {
    if (step) {
        Step_ = step;
    }
    if (!Step_) {
        Step_ = [](const std::string&) {};
    }
    {
        SystemDriverClock clock;
        Session session(clock, S_.Job.Ports, S_.Job.Book, S_.Job.Trace);
        {
            const std::lock_guard lock(Mutex_);
            Live_ = &session;
        }
        Work(session);
        const std::lock_guard lock(Mutex_);
        Live_ = nullptr;
    }
    Bench_.Leave(Index_); // whatever ended it, the source waits for it no longer
    if (S_.Job.Book != nullptr) {
        RecordRun();
    }
}

void CheckJob::Interrupt() {
    const std::lock_guard lock(Mutex_);
    if (Live_ != nullptr) {
        Live_->InterruptSoon();
    }
}

void CheckJob::End(const Outcome& o, const std::string& step) {
    R.Exit = o.Code;
    R.Reason = o.Message;
    R.Reasons = {o.Message};
    R.FailedStep = step;
    R.What = o.Code == NoAnswer      ? Verdict::NotAnswering
             : o.Code == Interrupted ? Verdict::Interrupted
             : o.Code == PortFailed  ? Verdict::Lost
                                     : Verdict::Failed;
    Bench_.Leave(Index_);
}

bool CheckJob::Measure(Session& session, double percent, double applied, PointResult& p) {
    const IRange& range = InputRanges[static_cast<std::size_t>(Range_)];
    const Configuration& c = S_.Job.File->Values;
    p.Percent = percent;
    p.Nominal = c.InputMin + percent / 100.0 * Span_;
    p.Applied = applied;
    const bool current = range.UnitText == "mA";
    const double toSource = range.UnitText == "mV" ? 0.001 : 1.0; // the reference's V or mA
    p.Guard = S_.Plan.GuardBanded ? S_.Reference.UncertaintyAt(applied * toSource, current) /
                                        toSource / Span_ * 100.0
                                  : 0.0;
    // A point whose readings disagree by more than half the tolerance cannot be judged: it is
    // read again twice, then failed as unstable.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::vector<double> readings;
        for (int i = 0; i < S_.Readings; ++i) {
            Session::Answer a;
            if (auto failed = Ask(
                    session,
                    {.Code = cmdReadActiveInput, .Range = static_cast<std::uint8_t>(Range_)}, a)) {
                End(*failed, "measure at " + std::to_string(static_cast<int>(percent)) + " %");
                return false;
            }
            readings.push_back(a.Input.Reading);
            if (Reading) {
                Reading(a.Input.Reading);
            }
        }
        double sum = 0;
        for (const double r : readings) {
            sum += r;
        }
        p.Count = static_cast<int>(readings.size());
        p.Mean = sum / p.Count;
        p.Spread = *std::max_element(readings.begin(), readings.end()) -
                   *std::min_element(readings.begin(), readings.end());
        p.Error = (p.Mean - p.Applied) / Span_ * 100.0;
        if (p.Spread / Span_ * 100.0 <= S_.Plan.Tolerance / 2) {
            const double limit = S_.Plan.Tolerance - p.Guard;
            p.What = std::fabs(p.Error) <= limit ? PointResult::Verdict::Pass
                                                 : PointResult::Verdict::Fail;
            return true;
        }
    }
    p.What = PointResult::Verdict::Unstable;
    return true;
}

bool CheckJob::Points(Session& session, bool asLeft) {
    const int count = static_cast<int>(S_.Plan.Points.size());
    std::vector<PointResult>& into = asLeft ? AsLeft : AsFound;
    for (int i = 0; i < count; ++i) {
        const int step = asLeft ? CheckSteps::AsLeft(count, i) : CheckSteps::AsFound(i);
        double applied = 0;
        Step_(std::string(asLeft ? "as left" : "as found") + " at " +
              std::to_string(static_cast<int>(S_.Plan.Points[static_cast<std::size_t>(i)])) + " %");
        if (!Bench_.WaitFor(step, applied)) {
            End(Bench_.Closed(), asLeft ? "measure as left" : "measure as found");
            return false;
        }
        PointResult p;
        if (!Measure(session, S_.Plan.Points[static_cast<std::size_t>(i)], applied, p)) {
            return false;
        }
        into.push_back(p);
        if (!asLeft && i == count - 1) {
            // Whether it needs adjusting, known before the source is told its last as-found
            // point is done.
            const bool beyond = std::any_of(AsFound.begin(), AsFound.end(), [&](const auto& q) {
                return q.What == PointResult::Verdict::Unstable ||
                       std::fabs(q.Error) > S_.Plan.Adjust - q.Guard;
            });
            WantsAdjust_ = S_.Adjust == AdjustPolicy::Always ||
                           (S_.Adjust == AdjustPolicy::WhenNeeded && beyond);
            AdjustReason = S_.Adjust == AdjustPolicy::Always ? "made, as asked (--adjust always)"
                           : WantsAdjust_ ? "made: a point as found was beyond the adjust limit"
                           : S_.Adjust == AdjustPolicy::Never
                               ? "none (--adjust never)"
                               : "none: every point as found was within the adjust limit";
        }
        Bench_.Done(Index_, step);
    }
    return true;
}

bool CheckJob::Calibrate(Session& session, bool zero, double applied) {
    const IRange& range = InputRanges[static_cast<std::size_t>(Range_)];
    Session::Answer a;
    const auto request =
        zero ? Request{.Code = cmdCalInputZero, .Range = static_cast<std::uint8_t>(Range_)}
             : Request{.Code = cmdCalInputFull,
                       .Range = static_cast<std::uint8_t>(Range_),
                       .FullScale = static_cast<float>(applied)};
    if (auto failed = Ask(session, request, a)) {
        End(*failed, zero ? "calibrate zero" : "calibrate full scale");
        return false;
    }
    const unsigned flags = zero ? a.Input.ZeroCalFlags : a.Input.FullCalFlags;
    if ((flags >> Range_ & 1u) == 0 || a.Input.RangeCode != Range_) {
        End({ModuleFailed, std::string("the module's answer does not show ") +
                               range.Caption.data() + (zero ? " zero" : " full scale") +
                               " calibrated"},
            zero ? "calibrate zero" : "calibrate full scale");
        return false;
    }
    return true;
}

void CheckJob::Work(Session& session) {
    Step_("opening");
    if (SystemEndAsked()) {
        End({Interrupted, "ended by a signal before the port was opened"}, "open");
        return;
    }
    try {
        session.Open(static_cast<std::uint16_t>(R.Com));
    } catch (const ComPortError& e) {
        End({PortFailed, e.what()}, "open");
        R.What = Verdict::NotOpened;
        return;
    }
    R.Device = session.Port().DevicePath().toStdString();
    session.SetRecordContext(Context());
    Step_("reading as found");
    ModuleState found;
    if (auto failed = ReadState(session, found)) {
        End(*failed, "read as found");
        return;
    }
    R.AsFound = StateJson(found);
    R.Version = found.Version;
    const Configuration& c = S_.Job.File->Values;
    if (c.Version && found.Version.rfind(*c.Version, 0) != 0) {
        End({ModuleFailed, "its version text \"" + SafeText(found.Version) +
                               "\" does not begin with \"" + *c.Version +
                               "\": nothing was measured or changed"},
            "read as found");
        return;
    }
    if (!Points(session, false)) {
        return;
    }
    if (WantsAdjust_) {
        const int count = static_cast<int>(S_.Plan.Points.size());
        for (const bool zero : {true, false}) {
            double applied = 0;
            Step_(zero ? "calibrating zero" : "calibrating full scale");
            if (!Bench_.WaitFor(zero ? CheckSteps::Zero(count) : CheckSteps::Full(count),
                                applied)) {
                End(Bench_.Closed(), "adjust");
                return;
            }
            if (!Calibrate(session, zero, applied)) {
                return;
            }
            Bench_.Done(Index_, zero ? CheckSteps::Zero(count) : CheckSteps::Full(count));
        }
        Adjusted = true;
        if (!Points(session, true)) {
            return;
        }
    } else {
        AsLeft = AsFound; // untouched: as left is as found
    }
    Bench_.Leave(Index_); // the source needs it no more
    Step_("reading as left");
    ModuleState left;
    if (auto failed = ReadState(session, left)) {
        End(*failed, "read as left");
        return;
    }
    R.AsLeft = StateJson(left);
    // The as-left result, and the rules of apply.
    std::vector<Outcome> reasons;
    int out = 0;
    for (const PointResult& p : AsLeft) {
        out += p.What != PointResult::Verdict::Pass ? 1 : 0;
    }
    if (out > 0) {
        char tolerance[32];
        std::snprintf(tolerance, sizeof tolerance, "%g", S_.Plan.Tolerance);
        reasons.push_back({OutOfTolerance, std::to_string(out) + " of " +
                                               std::to_string(AsLeft.size()) +
                                               " points as left are out of tolerance (" +
                                               tolerance + " % of span)"});
    }
    R.Differ = Differences("file", "module");
    for (Outcome& why : UsabilityOf(*S_.Job.File, left, R.Differ)) {
        reasons.push_back(why);
    }
    if (reasons.empty()) {
        R.What = Verdict::Passed;
        return;
    }
    End(reasons.front(), "verify");
    R.Reasons.clear();
    R.Reason.clear();
    for (const Outcome& why : reasons) {
        R.Reasons.push_back(why.Message);
        R.Reason += (R.Reason.empty() ? "" : "; ") + why.Message;
    }
}

Json CheckJob::Context() const {
    Json context = {{"run", S_.Job.Run}, {"operator", S_.Job.Operator}};
    if (!R.Tag.empty()) {
        context["tag"] = R.Tag;
    }
    if (!S_.Job.Order.empty()) {
        context["order"] = S_.Job.Order;
    }
    context["configurationFile"] = S_.Job.File->Name;
    context["configurationDigest"] = S_.Job.File->Digest;
    return context;
}

void CheckJob::RecordRun() const {
    RecordPlace place;
    place.Port = "COM" + std::to_string(R.Com);
    place.Device = R.Device;
    place.Version = R.Version;
    place.Context = Context();
    const std::string unit(InputRanges[static_cast<std::size_t>(Range_)].UnitText);
    Json found = Json::array(), left = Json::array();
    for (const PointResult& p : AsFound) {
        found.push_back(PointJson(p, unit));
    }
    for (const PointResult& p : AsLeft) {
        left.push_back(PointJson(p, unit));
    }
    Json body = {
        {"change", "check at test points"}, {"outcome", VerdictText(R.What)}, {"exit", R.Exit}};
    if (R.What != Verdict::Passed) {
        body["reason"] = R.Reason;
        body["reasons"] = R.Reasons;
        body["failedStep"] = R.FailedStep;
    }
    body["asked"] = ConfigurationJson(S_.Job.File->Values);
    body["plan"] = CheckPlanJson(S_.Plan);
    body["rule"] = S_.Plan.GuardBanded ? "guard-banded by the reference's uncertainty (ILAC-G8)"
                                       : "simple acceptance";
    body["reference"] = S_.ReferenceRecord;
    body["asFound"] = R.AsFound;
    body["asFoundPoints"] = found;
    body["adjusted"] = Adjusted;
    body["adjustment"] = AdjustReason;
    body["asLeftPoints"] = left;
    body["asLeft"] = R.AsLeft;
    body["differences"] = R.Differ.List();
    S_.Job.Book->WriteRun(place, body);
}

} // namespace zx
