// The Output group: output ranges, limits, invert, and the live DAC trim in full mode.
#include "OutputSection.h"

#include "Catalogue.h"
#include "HardwarePicture.h"
#include "Json.h"
#include "Limits.h"
#include "NumberText.h"
#include "OutputValue.h"
#include "RangeTables.h"
#include "Said.h"
#include "SectionText.h"

namespace zx {

using namespace section;

void OutputSection::FillRangeList() {
    for (const ORange& range : OutputRanges) {
        F_.cmbOutRanges->AddItem(Text(range.Caption));
    }
    F_.cmbOutRanges->setCurrentIndex(0);
}

void OutputSection::FillCalList() {
    section::FillCalList(F_.lvOutCalStat, OutputRanges);
}

void OutputSection::ShowCalFlags(quint8 zero, quint8 full) {
    section::ShowCalFlags(F_.lvOutCalStat, zero, full);
}

// ---- Requests ----------------------------------------------------------------------------

void OutputSection::ReadProgrammed() {
    Line_.Say(QStringLiteral("Reading range..."), Busy);
    BuildRequest(Line_.Frame(), {.Code = cmdReadProgrammedOutput});
    Line_.Send();
}

void OutputSection::ReadActive() {
    Line_.Say(QStringLiteral("Reading active range..."), Busy);
    BuildRequest(Line_.Frame(),
                 {.Code = cmdReadActiveOutput, .Range = RangeCodeOf(F_.cmbOutRanges)});
    Line_.Send();
}

void OutputSection::RangeChosen() {
    if (!EventsArmed) {
        return;
    }
    Line_.Say(QStringLiteral("Changing range..."), Busy);
    BuildRequest(Line_.Frame(),
                 {.Code = cmdSelectOutputRange, .Range = RangeCodeOf(F_.cmbOutRanges)});
    Line_.Send(RequestQueue::Sets::OutputRange);
}

// Each change of a DAC code drives the module's output at once, with no Busy text: the
// technician trims against a meter. While the text is empty the spin edit keeps its last
// value and reports no change, so nothing is sent until a number stands there again.
void OutputSection::DriveDac(const CodeSpinEdit* code) {
    if (!EventsArmed) {
        return;
    }
    BuildRequest(Line_.Frame(), {.Code = cmdSetOutputCode,
                                 .Range = RangeCodeOf(F_.cmbOutRanges),
                                 .DacCode = static_cast<quint16>(code->value())});
    Line_.Send(code == F_.seOutZero ? RequestQueue::Sets::ZeroCode : RequestQueue::Sets::FullCode);
}

// An emptied spin edit becomes 0 on exit, and that drives the DAC to code 0 like any other
// change, also when the edit held 0 before it was emptied (the spin box then reports no change
// of its own).
void OutputSection::EmptyCodeToZero(CodeSpinEdit* edit) {
    if (!edit->IsEmpty()) {
        return;
    }
    const bool unchanged = edit->value() == 0;
    edit->setValue(0);
    if (unchanged) {
        DriveDac(edit);
    }
}

// An emptied limit takes the limit of the range chosen in the list.
void OutputSection::MinLeft() {
    if (const ORange* range = FindOutputRange(F_.cmbOutRanges->currentIndex())) {
        FillEmptyLimit(F_.edOutMin, range->MinLimit, range->DisplayFormat);
    }
}

void OutputSection::MaxLeft() {
    if (const ORange* range = FindOutputRange(F_.cmbOutRanges->currentIndex())) {
        FillEmptyLimit(F_.edOutMax, range->MaxLimit, range->DisplayFormat);
    }
}

// The DAC writes carry the limits unchecked: only making the range permanent checks them.
void OutputSection::WriteDacCode(bool full) {
    if (!Line_.Why(full ? Said("Bench", QStringLiteral("Write the output full-scale DAC code"))
                        : Said("Bench", QStringLiteral("Write the output zero DAC code")),
                   Json{{"zeroCode", F_.pnlOutZeroP->text().toStdString()},
                        {"fullCode", F_.pnlOutFsP->text().toStdString()}}
                       .dump())) {
        return;
    }
    Line_.Say(full ? QStringLiteral("Writing DAC FS...") : QStringLiteral("Writing DAC ZS..."),
              Busy);
    const auto minimum = Line_.Value(F_.edOutMin->text());
    const auto maximum = minimum ? Line_.Value(F_.edOutMax->text()) : std::nullopt;
    if (!minimum || !maximum) {
        return;
    }
    const CodeSpinEdit* code = full ? F_.seOutFull : F_.seOutZero;
    BuildRequest(Line_.Frame(), {.Code = full ? cmdWriteOutputFull : cmdWriteOutputZero,
                                 .Range = RangeCodeOf(F_.cmbOutRanges),
                                 .DacCode = static_cast<quint16>(code->value()),
                                 .Minimum = *minimum,
                                 .Maximum = *maximum,
                                 .Invert = F_.cbInvertOut->isChecked()});
    Line_.Send();
}

bool OutputSection::LimitsInvalid() const {
    const SingleConversion minimum = TextToSingle(F_.edOutMin->text().toStdString());
    const SingleConversion maximum = TextToSingle(F_.edOutMax->text().toStdString());
    if (!minimum.Ok || !maximum.Ok) {
        return false; // the request builder reports the text that is not a number
    }
    return !OutputLimitsFit(F_.cmbOutRanges->currentIndex(), minimum.Value, maximum.Value);
}

void OutputSection::Program() {
    const ORange* range = FindOutputRange(F_.cmbOutRanges->currentIndex());
    if (range == nullptr) {
        return;
    }
    if (LimitsInvalid()) {
        Line_.Technician().Error(
            Line_.Window(), Said("TfrmMain", OutputLimitsRefusal(F_.cmbOutRanges->currentIndex())));
        return;
    }
    if (!Line_.Why(Said("Bench", QStringLiteral("Make the output range permanent")),
                   Json{{"range", F_.pnlPermOutRange->text().toStdString()},
                        {"min", F_.pnlPermOutMin->text().toStdString()},
                        {"max", F_.pnlPermOutMax->text().toStdString()},
                        {"invert", F_.pnlOutInvertP->text().toStdString()}}
                       .dump())) {
        return;
    }
    const auto minimum = Line_.Value(F_.edOutMin->text());
    const auto maximum = minimum ? Line_.Value(F_.edOutMax->text()) : std::nullopt;
    if (!minimum || !maximum) {
        return;
    }
    BuildRequest(Line_.Frame(), {.Code = cmdProgramOutputRange,
                                 .Range = RangeCodeOf(F_.cmbOutRanges),
                                 .Minimum = *minimum,
                                 .Maximum = *maximum,
                                 .Invert = F_.cbInvertOut->isChecked()});
    Line_.Send();
}

void OutputSection::ClearCalibration() {
    const int row = F_.cmbOutRanges->currentIndex();
    if (!Line_.Why(Said("Bench", QStringLiteral("Clear the output calibration flags")),
                   Json{{"range", F_.cmbOutRanges->currentText().toStdString()},
                        {"zero", F_.lvOutCalStat->SubItem(row, 0).toStdString()},
                        {"full", F_.lvOutCalStat->SubItem(row, 1).toStdString()}}
                       .dump())) {
        return;
    }
    BuildRequest(Line_.Frame(), {.Code = cmdClearOutputCalFlags});
    Line_.Send();
}

// ---- Status records ----------------------------------------------------------------------

void OutputSection::Apply(View view) {
    const OutputRangeStatus r = ReadOutputRangeStatus(Line_.Frame());
    if (r.Status == 0 || !IsOutputRangeCode(r.RangeCode)) {
        Line_.Say(QStringLiteral("Failed."), Error);
        return;
    }
    // While a newer choice of the technician waits (the list, a DAC code field), the answer to
    // an older request does not set that control back.
    const bool held = Line_.Waiting().Holds(RequestQueue::Sets::OutputRange);
    const bool active = view != View::Programmed && !held;
    const bool programmed = view != View::Active;
    if (active) {
        EventsArmed = false;
    }
    const ORange& range = OutputRanges[r.RangeCode];
    const QColor okColor = OkColor(r.RangeOk != 0);
    const QString output = QString::fromStdString(
        FormatOutputValue(r.RangeCode, r.ZeroCode, r.FullCode, r.OutputCode));

    if (!held && active) {
        ShowRange(r.RangeCode);
    } else if (!held) {
        // The units belong to the range in the list, whose limits the edits hold; JP6 shows
        // how the module must be set for the range it reports.
        ShowRange(RangeCodeOf(F_.cmbOutRanges));
        ShowJumper(r.RangeCode);
    }
    if (programmed) {
        F_.pnlPermOutRange->setText(Text(range.Caption));
    }
    if (active) {
        F_.cmbOutRanges->setCurrentIndex(r.RangeCode);
    }
    if (programmed) {
        F_.pnlPermOutRange->SetFontColor(okColor);
        F_.pnlPermOutRange->setAccessibleDescription(
            r.RangeOk != 0 ? QString()
                           : QStringLiteral("JP6 is not set for this range: set it as JP6 shows"));
        F_.pnlPermOut->SetFontColor(okColor);
    }
    if (active) {
        F_.pnlTempOut->SetFontColor(okColor);
        SetLabelColor(F_.lblTempOutRange, okColor);
    }
    if (programmed) {
        F_.pnlOutZeroP->setText(QString::number(r.ZeroCode));
        F_.pnlOutFsP->setText(QString::number(r.FullCode));
    }
    if (active && !Line_.Waiting().Holds(RequestQueue::Sets::ZeroCode)) {
        F_.seOutZero->setValue(r.ZeroCode);
    }
    if (active && !Line_.Waiting().Holds(RequestQueue::Sets::FullCode)) {
        F_.seOutFull->setValue(r.FullCode);
    }
    if (programmed) {
        F_.pnlPermOutMin->setText(WithUnit(r.MinValue, range.DisplayFormat, range.UnitText));
        F_.pnlPermOutMax->setText(WithUnit(r.MaxValue, range.DisplayFormat, range.UnitText));
    }
    if (active) {
        F_.edOutMin->setText(Number(r.MinValue, range.DisplayFormat));
        F_.edOutMax->setText(Number(r.MaxValue, range.DisplayFormat));
    }
    if (programmed) {
        F_.pnlOutInvertP->setText(r.Invert != 0 ? QStringLiteral("Yes") : QStringLiteral("No"));
    }
    if (active) {
        F_.cbInvertOut->setChecked(r.Invert != 0);
    }
    if (programmed) {
        F_.pnlPermOut->setText(output);
    }
    if (active) {
        F_.pnlTempOut->setText(output);
    }
    ShowCalFlags(r.ZeroCalFlags, r.FullCalFlags);
    Line_.TemperaturesReported(r.TA, r.TCAL);
    Line_.ModeReported(r.CalMode);
    if (programmed) {
        Line_.OutputShown();
    }
    // The first read re-arms before its status text, an active answer only after it.
    if (view == View::Both) {
        EventsArmed = true;
    }
    Line_.Say(QStringLiteral("Success."), Success);
    if (view == View::Active) {
        EventsArmed = true;
    }
}

// ---- What a range looks like: units and JP6 --------------------------------------------------

void OutputSection::ShowRange(int code) {
    const ORange* range = FindOutputRange(code);
    if (range == nullptr) {
        return;
    }
    const QString unit = Text(range->UnitText);
    for (QLabel* label : {F_.lblOutMinUnit, F_.lblOutMaxUnit}) {
        label->setText(unit);
        label->adjustSize();
    }
    ShowJumper(code);
}

void OutputSection::ShowJumper(int code) {
    F_.OutJumper->move(JumperLeft(code), F_.OutJumper->y());
    F_.Shape1->setAccessibleName(JumperLeft(code) == JumperLeftCurrent ? QStringLiteral("JP6: mA")
                                                                       : QStringLiteral("JP6: V"));
}

} // namespace zx
