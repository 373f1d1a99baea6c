#pragma once

#include "Catalogue.h"
#include "MainFace.h"
#include "SectionLine.h"

#include <QColor>

namespace zx {

// The Input group's behaviour: its range list and calibration list, reading, choosing and
// making permanent an input range with its limits, calibrating zero and full scale, clearing
// the calibration flags, and showing what the module answers, SW1 among it.
class InputSection {
public:
    InputSection(SectionLine& line, MainFace& face) : Line_(line), F_(face) {}

    // Which half of the group a status answer fills: the lower (active) half, the upper
    // (programmed) half, or both.
    enum class View { Active, Programmed, Both };

    void FillRangeList();
    void FillCalList();
    void ShowCalFlags(quint16 zero, quint16 full);
    // Calibration points, units and SW1 of a range.
    void ShowRange(int code);
    void ShowSwitches(int code);
    // The input range status in the frame, shown as view asks.
    void Apply(View view);
    // A live read's answer: the reading, the calibration, the temperatures and the mode shown
    // where they belong; the list and the edits stay where the technician's hand put them.
    void ShowLive(const InputRangeStatus& status);
    void DrawCalCell(StatusList* list, int row, int subItem, QColor& color) const;
    bool LimitsInvalid() const;

    // What the technician's hand asks.
    void CalibrateZero();
    void CalibrateFull();
    void ReadProgrammed();
    void ReadActive();
    void RangeChosen();
    void Program();
    void MinLeft();
    void MaxLeft();
    void ClearCalibration();

    int CurrentRange = 0;     // the range whose calibration points and units are shown
    bool EventsArmed = false; // a change of the list is the technician's, and is sent

private:
    bool SteadyEnoughToCalibrate();

    SectionLine& Line_;
    MainFace& F_;
};

} // namespace zx
