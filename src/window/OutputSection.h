#pragma once

#include "MainFace.h"
#include "SectionLine.h"

namespace zx {

class CodeSpinEdit;

// The Output group's behaviour: its range list and calibration list, reading, choosing and
// making permanent an output range with its limits and inversion, driving and writing the
// DAC codes in full mode, clearing the calibration flags, and showing what the module answers,
// JP6 among it.
class OutputSection {
public:
    OutputSection(SectionLine& line, MainFace& face) : Line_(line), F_(face) {}

    enum class View { Active, Programmed, Both };

    void FillRangeList();
    void FillCalList();
    void ShowCalFlags(quint8 zero, quint8 full);
    // Units and JP6 of a range.
    void ShowRange(int code);
    void ShowJumper(int code);
    void Apply(View view);
    bool LimitsInvalid() const;

    void ReadProgrammed();
    void ReadActive();
    void RangeChosen();
    void ZeroCodeChanged() { DriveDac(F_.seOutZero); }
    void FullCodeChanged() { DriveDac(F_.seOutFull); }
    void ZeroCodeLeft() { EmptyCodeToZero(F_.seOutZero); }
    void FullCodeLeft() { EmptyCodeToZero(F_.seOutFull); }
    void MinLeft();
    void MaxLeft();
    void WriteZeroCode() { WriteDacCode(false); }
    void WriteFullCode() { WriteDacCode(true); }
    void Program();
    void ClearCalibration();

    bool EventsArmed = false; // a change of the list or a code is the technician's, and is sent

private:
    void DriveDac(const CodeSpinEdit* code);
    void EmptyCodeToZero(CodeSpinEdit* edit);
    void WriteDacCode(bool full);

    SectionLine& Line_;
    MainFace& F_;
};

} // namespace zx
