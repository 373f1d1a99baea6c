#pragma once

#include "CalibrationEdit.h"
#include "CodeSpinEdit.h"
#include "GroupBox.h"
#include "Lamp.h"
#include "MainControls.h"
#include "NumberEdit.h"
#include "RangeList.h"
#include "Shape.h"
#include "StatusList.h"
#include "StatusPanels.h"
#include "ToggleSwitch.h"
#include "ValueLabel.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace zx {

// The main window's face: every control of its layout table, and the calibration lists' menus.
// The window builds it; each group's behaviour works on the controls of its group.
struct MainFace {
#define ZX_DECLARE_CONTROL(Type, name) Type* name = nullptr;
    ZX_MAIN_CONTROLS(ZX_DECLARE_CONTROL)
#undef ZX_DECLARE_CONTROL
    QMenu* popInCal = nullptr;
    QAction* mnuClearInCal = nullptr;
    QMenu* popOutCal = nullptr;
    QAction* mnuClearOutCal = nullptr;
};

} // namespace zx
