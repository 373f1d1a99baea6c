// The Input group: reading, selecting, programming and calibrating input ranges.
#include "InputSection.h"

#include "HardwarePicture.h"
#include "Json.h"
#include "Limits.h"
#include "NumberFormat.h"
#include "NumberText.h"
#include "RangeTables.h"
#include "Said.h"
#include "SectionText.h"

namespace zx {

using namespace section;

void InputSection::FillRangeList() {
    for (const IRange& range : InputRanges) {
        F_.cmbInpRanges->AddItem(Text(range.Caption));
    }
    F_.cmbInpRanges->setCurrentIndex(0);
}

void InputSection::FillCalList() {
    section::FillCalList(F_.lvInpCalStat, InputRanges);
}

void InputSection::ShowCalFlags(quint16 zero, quint16 full) {
    section::ShowCalFlags(F_.lvInpCalStat, zero, full);
}

void InputSection::DrawCalCell(StatusList* list, int row, int subItem, QColor& color) const {
    if (!Line_.Ready()) {
        return;
    }
    const QString text = list->SubItem(row, subItem - 1);
    if (text == QLatin1String("OK")) {
        color = clGreen;
    } else if (text == QLatin1String("UNCAL")) {
        color = clRed;
    } else {
        color = clBlack;
    }
}

// ---- Requests ----------------------------------------------------------------------------

// A calibration takes the reading of the moment: while the live view shows it still moving, the
// technician is asked once whether to calibrate now.
bool InputSection::SteadyEnoughToCalibrate() {
    return Line_.ReadingSteady() ||
           Line_.Technician().ConfirmNoByDefault(
               Line_.Window(), Said("Bench", QStringLiteral("The live reading is not stable yet. "
                                                            "Calibrate at this reading anyway?")));
}

// The calibration flags of the list's range as shown, the state a calibration changes.
static std::string CalState(StatusList* list, const QComboBox* combo) {
    const int row = combo->currentIndex();
    return Json{{"range", combo->currentText().toStdString()},
                {"zero", list->SubItem(row, 0).toStdString()},
                {"full", list->SubItem(row, 1).toStdString()}}
        .dump();
}

void InputSection::CalibrateZero() {
    if (!SteadyEnoughToCalibrate() ||
        !Line_.Why(Said("Bench", QStringLiteral("Calibrate the input zero")),
                   CalState(F_.lvInpCalStat, F_.cmbInpRanges))) {
        return;
    }
    Line_.Say(QStringLiteral("Calibrating input ZS..."), Busy);
    BuildRequest(Line_.Frame(), {.Code = cmdCalInputZero, .Range = RangeCodeOf(F_.cmbInpRanges)});
    Line_.Send();
}

void InputSection::CalibrateFull() {
    if (!SteadyEnoughToCalibrate() ||
        !Line_.Why(Said("Bench", QStringLiteral("Calibrate the input full scale")),
                   CalState(F_.lvInpCalStat, F_.cmbInpRanges))) {
        return;
    }
    Line_.Say(QStringLiteral("Calibrating input FS..."), Busy);
    const auto full = Line_.Value(F_.beInpFull->text());
    if (!full) {
        return;
    }
    BuildRequest(
        Line_.Frame(),
        {.Code = cmdCalInputFull, .Range = RangeCodeOf(F_.cmbInpRanges), .FullScale = *full});
    Line_.Send();
}

void InputSection::ReadProgrammed() {
    Line_.Say(QStringLiteral("Reading range..."), Busy);
    BuildRequest(Line_.Frame(), {.Code = cmdReadProgrammedInput});
    Line_.Send();
}

void InputSection::ReadActive() {
    Line_.Say(QStringLiteral("Reading active range..."), Busy);
    BuildRequest(Line_.Frame(),
                 {.Code = cmdReadActiveInput, .Range = RangeCodeOf(F_.cmbInpRanges)});
    Line_.Send();
}

void InputSection::RangeChosen() {
    if (!EventsArmed) {
        return; // the program's own selection sends nothing
    }
    Line_.Say(QStringLiteral("Changing input range..."), Busy);
    BuildRequest(Line_.Frame(),
                 {.Code = cmdSelectInputRange, .Range = RangeCodeOf(F_.cmbInpRanges)});
    Line_.Send(RequestQueue::Sets::InputRange);
}

bool InputSection::LimitsInvalid() const {
    const SingleConversion minimum = TextToSingle(F_.edInpMin->text().toStdString());
    const SingleConversion maximum = TextToSingle(F_.edInpMax->text().toStdString());
    if (!minimum.Ok || !maximum.Ok) {
        return false; // the request builder reports the text that is not a number
    }
    return !InputLimitsFit(CurrentRange, minimum.Value, maximum.Value);
}

void InputSection::Program() {
    if (LimitsInvalid()) {
        Line_.Technician().Error(Line_.Window(),
                                 Said("TfrmMain", InputLimitsRefusal(CurrentRange)));
        return;
    }
    if (!Line_.Why(Said("Bench", QStringLiteral("Make the input range permanent")),
                   Json{{"range", F_.pnlPermInpRange->text().toStdString()},
                        {"min", F_.pnlPermInpMin->text().toStdString()},
                        {"max", F_.pnlPermInpMax->text().toStdString()}}
                       .dump())) {
        return;
    }
    // No range change may start while the permanent range is being built and sent.
    EventsArmed = false;
    Line_.Say(QStringLiteral("Setting range..."), Busy);
    const auto minimum = Line_.Value(F_.edInpMin->text());
    const auto maximum = minimum ? Line_.Value(F_.edInpMax->text()) : std::nullopt;
    if (minimum && maximum) {
        BuildRequest(Line_.Frame(), {.Code = cmdProgramInputRange,
                                     .Range = RangeCodeOf(F_.cmbInpRanges),
                                     .Minimum = *minimum,
                                     .Maximum = *maximum});
        Line_.Send();
    }
    EventsArmed = true;
}

// An emptied limit takes the limit of the range last shown.
void InputSection::MinLeft() {
    const IRange& range = InputRanges[static_cast<std::size_t>(CurrentRange)];
    FillEmptyLimit(F_.edInpMin, range.MinLimit, range.DisplayFormat);
}

void InputSection::MaxLeft() {
    const IRange& range = InputRanges[static_cast<std::size_t>(CurrentRange)];
    FillEmptyLimit(F_.edInpMax, range.MaxLimit, range.DisplayFormat);
}

void InputSection::ClearCalibration() {
    if (!Line_.Why(Said("Bench", QStringLiteral("Clear the input calibration flags")),
                   CalState(F_.lvInpCalStat, F_.cmbInpRanges))) {
        return;
    }
    BuildRequest(Line_.Frame(), {.Code = cmdClearInputCalFlags});
    Line_.Send();
}

// ---- Status records ----------------------------------------------------------------------

// The three readers differ only in which half of the group they fill; the steps run in one
// fixed order for all of them.
void InputSection::Apply(View view) {
    const InputRangeStatus r = ReadInputRangeStatus(Line_.Frame());
    if (r.Status == 0) {
        Line_.Say(QStringLiteral("Failed."), Error);
        return;
    }
    // A range the tables do not know is refused as a whole rather than shown in part.
    if (!IsInputRangeCode(r.RangeCode)) {
        Line_.Say(QStringLiteral("Failed."), Error);
        return;
    }
    // While a newer choice of the technician waits, the list and what belongs to its range
    // stay where the hand put them: the answer to that choice will set them.
    const bool held = Line_.Waiting().Holds(RequestQueue::Sets::InputRange);
    const bool active = view != View::Programmed && !held; // the lower, active half
    const bool programmed = view != View::Active;          // the upper, programmed half
    if (active) {
        EventsArmed = false;
    }
    const IRange& range = InputRanges[r.RangeCode];
    const QColor okColor = OkColor(r.RangeOk != 0);

    if (!held && active) {
        ShowRange(r.RangeCode);
    } else if (!held) {
        // The calibration points belong to the range in the list, which the calibrations name;
        // SW1 shows how the module must be set for the range it reports.
        ShowRange(RangeCodeOf(F_.cmbInpRanges));
        ShowSwitches(r.RangeCode);
    }
    if (programmed) {
        F_.pnlPermInpRange->setText(Text(range.Caption));
    }
    if (active) {
        F_.cmbInpRanges->setCurrentIndex(r.RangeCode);
        F_.pnlTempInpReading->SetFontColor(okColor);
    }
    if (programmed) {
        F_.pnlPermInpRange->SetFontColor(okColor);
        // Said in words too, for those who do not see the red.
        F_.pnlPermInpRange->setAccessibleDescription(
            r.RangeOk != 0 ? QString()
                           : QStringLiteral("SW1 is not set for this range: set it as SW1 shows"));
    }
    if (active) {
        F_.pnlTempInpReading->setText(WithUnit(r.Reading, range.DisplayFormat, range.UnitText));
    }
    if (programmed) {
        F_.pnlPermInpReading->setText(WithUnit(r.Reading, range.DisplayFormat, range.UnitText));
    }
    ShowCalFlags(r.ZeroCalFlags, r.FullCalFlags);
    if (active) {
        F_.edInpMin->setText(Number(r.MinValue, range.DisplayFormat));
        F_.edInpMax->setText(Number(r.MaxValue, range.DisplayFormat));
    }
    if (programmed) {
        F_.pnlPermInpMin->setText(WithUnit(r.MinValue, range.DisplayFormat, range.UnitText));
        F_.pnlPermInpMax->setText(WithUnit(r.MaxValue, range.DisplayFormat, range.UnitText));
    }
    Line_.TemperaturesReported(r.TA, r.TCAL);
    Line_.ModeReported(r.CalMode);
    if (programmed) {
        Line_.InputShown();
    }
    Line_.Say(QStringLiteral("Success."), Success);
    if (active) {
        EventsArmed = true;
    }
}

void InputSection::ShowLive(const InputRangeStatus& r) {
    if (!F_.cmbInpRanges->isEnabled() || r.RangeCode != RangeCodeOf(F_.cmbInpRanges)) {
        return; // the window has not read the module yet, or the list moved on
    }
    const IRange& range = InputRanges[r.RangeCode];
    F_.pnlTempInpReading->SetFontColor(OkColor(r.RangeOk != 0));
    F_.pnlTempInpReading->setText(WithUnit(r.Reading, range.DisplayFormat, range.UnitText));
    ShowCalFlags(r.ZeroCalFlags, r.FullCalFlags);
    Line_.TemperaturesReported(r.TA, r.TCAL);
    Line_.ModeReported(r.CalMode);
}

// ---- What a range looks like: calibration points, units and SW1 ----------------------------

void InputSection::ShowRange(int code) {
    const IRange* range = FindInputRange(code);
    if (range == nullptr) {
        return; // the readers refuse such codes before they get here
    }
    CurrentRange = code;
    F_.beInpZero->setText(Number(range->CalZero, range->DisplayFormat));
    F_.beInpFull->setText(Number(range->CalFull, range->DisplayFormat));
    const QString unit = Text(range->UnitText);
    for (QLabel* label :
         {F_.lblInpZeroUnit, F_.lblInpFullUnit, F_.lblInpMinUnit, F_.lblInpMaxUnit}) {
        label->setText(unit);
        label->adjustSize();
    }
    ShowSwitches(code);
}

void InputSection::ShowSwitches(int code) {
    Shape* const levers[SwitchPositions] = {F_.sw11, F_.sw12, F_.sw13, F_.sw14, F_.sw15, F_.sw16};
    QStringList positions;
    for (int k = 1; k <= SwitchPositions; ++k) {
        Shape* lever = levers[k - 1];
        lever->move(lever->x(), LeverTop(code, k));
        positions << QStringLiteral("%1 %2").arg(k).arg(
            LeverTop(code, k) == LeverTopUp ? QStringLiteral("up") : QStringLiteral("down"));
    }
    // The picture says itself to a screen reader.
    F_.sw1->setAccessibleName(QStringLiteral("SW1: ") + positions.join(QStringLiteral(", ")));
}

} // namespace zx
