/*
 * Checks the built main window against its layout table and against a separate geometry file:
 * class, parent, position, size, caption, hint and initial enabled state for each control. Further
 * tests check that controls stay clear of their group frames, that the window fits a small screen
 * by scrolling its groups, its fixed size and flags, and its light colours under any desktop
 * theme. The rest pin the exact hint texts, the initial contents, the tab order within each group,
 * the gap between a caption label and its field, ASCII digits in DAC codes, and how the switch,
 * jumper and unit pictures follow a chosen range.
 */
#include "Layout.h"
#include "Hints.h"
#include "ScreenFit.h"
#include "WindowFixture.h"

#include <QContextMenuEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <fstream>
#include <sstream>

namespace zx::test {
namespace {

class Layout : public WindowFixture {};

// The class each kind is built as, in the order of ControlKind.
const char* KindClass(ControlKind kind) {
    static const char* const classes[] = {
        "zx::Container",    "zx::Bevel",        "zx::GroupBox",   "zx::StatusPanels",
        "zx::Container",    "QLabel",           "QLabel",         "zx::ValueLabel",
        "QPushButton",      "zx::RangeList",    "zx::NumberEdit", "zx::CalibrationEdit",
        "zx::CodeSpinEdit", "QCheckBox",        "zx::StatusList", "zx::Shape",
        "zx::Shape",        "zx::ToggleSwitch", "zx::Lamp"};
    // The enum value indexes the array directly, so the 19 entries must match the order of
    // ControlKind, and a new kind needs an entry at the same position.
    return classes[static_cast<int>(kind)];
}

TEST_F(Layout, EveryControlStandsWhereTheTableSays) {
    for (const LayoutRow& row : MainLayout()) {
        SCOPED_TRACE(row.Name);
        auto* w = Window.findChild<QWidget*>(QString::fromLatin1(row.Name));
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), KindClass(row.Kind));
        const QString parent = QString::fromLatin1(row.Parent);
        // An empty Parent in the table means the control sits on the form itself, named frmMain.
        EXPECT_EQ(w->parentWidget()->objectName(), parent.isEmpty() ? "frmMain" : parent);
        EXPECT_EQ(w->x(), row.Left);
        EXPECT_EQ(w->y(), row.Top);
        EXPECT_EQ(w->height(), row.Height);
        // A label may grow wider than the table gives it to fit its caption, so only its minimum
        // width is checked; every other kind must match exactly.
        if (row.Kind == ControlKind::Label) {
            EXPECT_GE(w->width(), row.Width) << "a label sizes to its caption";
        } else {
            EXPECT_EQ(w->width(), row.Width);
        }
        const QString caption = QString::fromUtf8(row.Caption);
        // ValueLabel rows are left out of the caption check because their text is a reading, not a
        // caption.
        if (auto* label = qobject_cast<QLabel*>(w); label && row.Kind != ControlKind::ValueLabel) {
            EXPECT_EQ(label->text(), caption);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(button->text(), caption);
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            EXPECT_EQ(group->title(), caption);
        }
        // The hint text is checked for every row; a tooltip is expected only when the row's hint
        // mode is Shown.
        EXPECT_EQ(Hint(w), QString::fromUtf8(row.Hint));
        EXPECT_EQ(HintShown(w), row.Hints == HintMode::Shown);
        EXPECT_EQ(w->toolTip().isEmpty(), row.Hints != HintMode::Shown);
        EXPECT_TRUE(w->isEnabled()) << "all enabled when created";
    }
}

// Each control against the geometry written down apart from the table the window is built
// from: a coordinate mistyped in the table shows here.
TEST_F(Layout, EveryControlStandsWhereTheScreenHasIt) {
    // Each line gives name, parent, left, top, width and height separated by spaces; blank lines
    // and lines starting with '#' are skipped.
    std::ifstream in(ZX_WINDOW_GEOMETRY);
    ASSERT_TRUE(in) << ZX_WINDOW_GEOMETRY;
    int checked = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string name, parent, width;
        int left = 0, top = 0, height = 0;
        fields >> name >> parent >> left >> top >> width >> height;
        SCOPED_TRACE(name);
        const auto* w = Window.findChild<QWidget*>(QString::fromStdString(name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget()->objectName().toStdString(), parent);
        EXPECT_EQ(w->geometry().topLeft(), QPoint(left, top));
        EXPECT_EQ(w->height(), height);
        // A width written as ">=40" is a minimum: substr(2) gives "40", and the label must be at
        // least that wide.
        if (width.starts_with(">=")) {
            EXPECT_GE(w->width(), std::stoi(width.substr(2))) << "a label sizes to its caption";
        } else {
            EXPECT_EQ(w->width(), std::stoi(width));
        }
        ++checked;
    }
    // More than 100 lines must be checked, so an empty or truncated geometry file fails.
    EXPECT_GT(checked, 100);
}

TEST_F(Layout, EveryControlStandsClearOfItsGroupsFrame) {
    for (const GroupBox* group : {Window.grpGeneral, Window.grpInput, Window.grpOutput}) {
        // Inside the frame's lines, with two pixels to spare on every side.
        const QRect clear = group->FrameRect().adjusted(4, 4, -3, -3);
        // Only direct children are compared with the frame, so controls inside a nested container
        // are not checked against it.
        for (const QWidget* control : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            EXPECT_TRUE(clear.contains(control->geometry()))
                << control->objectName().toStdString() << " touches the frame of "
                << group->objectName().toStdString();
        }
    }
}

// On a screen too small for its fixed face (1366x768 at 150 %), the window stays on the screen:
// its groups scroll, its status line and every control can be reached.
TEST_F(Layout, OnASmallScreenTheGroupsScrollAndTheStatusLineStays) {
    // A 910x480 area stands for the small screen; the window's height plus the frame allowance
    // must fit into it.
    const QRect area(0, 0, 910, 480);
    Window.FitInto(area);
    EXPECT_LE(Window.height() + FrameAllowance.top() + FrameAllowance.bottom(), area.height());
    // The face is 553 pixels wide, so a wider window shows that the vertical scroll bar sits
    // beside the groups.
    EXPECT_GT(Window.width(), 553) << "the scroll bar beside the groups, not over them";
    // QRect's bottom is inclusive, so bottom() equal to height - 1 puts the status line on the
    // window's last row, and the scroll area ends on the row just above it.
    EXPECT_EQ(Window.sbMain->geometry().bottom(), Window.height() - 1);
    auto* scroll = Window.findChild<QScrollArea*>(QStringLiteral("scrlMain"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->geometry().bottom() + 1, Window.sbMain->y());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    scroll->ensureWidgetVisible(Window.btnSetOutRange);
    EXPECT_TRUE(scroll->viewport()->rect().contains(
        Window.btnSetOutRange->mapTo(scroll->viewport(), QPoint(0, 0))));
    // Inside the scrolled widget, the input group keeps its position at (8, 96).
    EXPECT_EQ(Window.grpInput->mapTo(scroll->widget(), QPoint(0, 0)), QPoint(8, 96));
}

TEST_F(Layout, TheWindowHasAFixedFrameWithoutMaximise) {
    // With equal minimum and maximum sizes, the window cannot be resized.
    EXPECT_EQ(Window.minimumSize(), QSize(553, 533));
    EXPECT_EQ(Window.maximumSize(), QSize(553, 533));
    const Qt::WindowFlags flags = Window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(Window.font().pixelSize(), 11);
    EXPECT_TRUE(Window.windowTitle().isEmpty());
    EXPECT_FALSE(Window.windowIcon().isNull());
}

// The colours of the table assume a light face. Run again under a dark desktop theme
// (WindowLooksTheSameUnderADarkTheme): nothing may change.
TEST_F(Layout, KeepsItsLightFaceWhateverTheDesktopTheme) {
    // Scans every pixel and returns the lowest lightness when darkest is true, the highest
    // otherwise; the start values 255 and 0 let the first pixel replace them.
    const auto lightness = [](const QImage& image, bool darkest) {
        int found = darkest ? 255 : 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int l = image.pixelColor(x, y).lightness();
                found = darkest ? std::min(found, l) : std::max(found, l);
            }
        }
        return found;
    };
    const QImage window = Window.grab().toImage();
    for (QWidget* caption :
         std::initializer_list<QWidget*>{Window.lblSW11, Window.lblmA, Window.lblTempInpRange}) {
        const QImage image =
            window.copy(QRect(caption->mapTo(&Window, QPoint(0, 0)), caption->size()));
        // Each caption must contain dark text below 80 and a light background above 200, whatever
        // palette the desktop uses.
        EXPECT_LT(lightness(image, true), 80) << caption->objectName().toStdString();
        EXPECT_GT(lightness(image, false), 200) << caption->objectName().toStdString();
    }
    EXPECT_EQ(Window.pnlTemp->grab().toImage().pixelColor(5, 5), QColor(Qt::white));
}

TEST_F(Layout, HintsKeepTheirTextsTyposAndLineBreaks) {
    EXPECT_EQ(Hint(Window.cmbInpRanges),
              "Select input range to calibrate (this will change the input range temporarly)");
    EXPECT_EQ(Hint(Window.pnlTemp),
              "Internal ambient temperature of the module in degrees Celcius");
    EXPECT_EQ(Hint(Window.cmbOutRanges), "Select input range to calibrate");
    const QString hint5 = Hint(Window.seOutZero);
    // The seOutZero hint starts with a heading, a CRLF, a line of 95 dashes and a CRLF.
    EXPECT_TRUE(hint5.startsWith("To calibrate the output range:\r\n" + QString(95, '-') + "\r\n"));
    EXPECT_TRUE(hint5.endsWith("6) Switch back to RUN mode"));
    EXPECT_TRUE(Hint(Window.sw1).contains("\r\n" + QString(60, '-') + "\r\n"));
    EXPECT_TRUE(Hint(Window.beInpZero).contains("\r\n" + QString(82, '-') + "\r\n"));
    // The hint keeps its CRLF breaks, while sw1's tooltip holds six plain line feeds and no
    // carriage return.
    EXPECT_EQ(Window.sw1->toolTip().count('\n'), 6);
    EXPECT_FALSE(Window.sw1->toolTip().contains('\r'));
    EXPECT_FALSE(HintShown(Window.calSwitch)) << "until start-up turns it on";
    EXPECT_FALSE(HintShown(Window.OutJumper));
    EXPECT_FALSE(HintShown(Window.Shape5));
}

TEST_F(Layout, StartsWithTheLayoutsInitialContents) {
    EXPECT_EQ(Window.pnlTemp->text(), "N/A");
    EXPECT_EQ(Window.pnlPermOut->text(), "N/A");
    EXPECT_EQ(Window.beInpZero->text(), "0");
    EXPECT_EQ(Window.beInpFull->text(), "0");
    EXPECT_TRUE(Window.edInpMin->text().isEmpty());
    EXPECT_TRUE(Window.lblInpZeroUnit->text().isEmpty());
    EXPECT_EQ(Window.seOutZero->value(), 0);
    EXPECT_FALSE(Window.cbInvertOut->isChecked());
    EXPECT_EQ(Window.cmbInpRanges->count(), 0);
    EXPECT_EQ(Window.lvInpCalStat->RowCount(), 0);
    EXPECT_FALSE(Window.calSwitch->On());
    EXPECT_FALSE(Window.LedTx->Lit());
    EXPECT_EQ(Window.LedTx->CurrentColor(), Window.LedTx->NotLitColor());
    for (int panel = 0; panel < 3; ++panel) {
        EXPECT_TRUE(Window.sbMain->PanelText(panel).isEmpty());
    }
    EXPECT_EQ(Window.beInpZero->EditMask(), "\\-?\\d+\\.\\d+");
    EXPECT_EQ(Window.sw11->y(), 39);
    EXPECT_EQ(Window.OutJumper->x(), 224);
    EXPECT_EQ(Window.sw11->Fill(), QColor(Qt::red));
    EXPECT_EQ(Window.Shape3->ShapeKind(), Shape::Kind::Circle);
    EXPECT_EQ(Window.mnuClearInCal->text(), "Clear calibration flags");
    EXPECT_EQ(Window.lvInpCalStat->headerItem()->text(0), "Input");
    EXPECT_EQ(Window.lvOutCalStat->columnWidth(0), 80);
}

TEST_F(Layout, TabMovesThroughEachGroupInTableOrder) {
    // Walks the focus chain from first and collects named widgets that accept Tab focus, skipping
    // Qt's internal "qt_" children, until count names are found.
    auto chainFrom = [](QWidget* first, int count) {
        QStringList names;
        QWidget* w = first;
        while (names.size() < count) {
            if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty() &&
                !w->objectName().startsWith("qt_")) {
                names << w->objectName();
            }
            w = w->nextInFocusChain();
        }
        return names;
    };
    EXPECT_EQ(chainFrom(Window.btnGetPermInpRange, 11),
              QStringList({"btnGetPermInpRange", "cmbInpRanges", "btnGetTempInpRange",
                           "btnSetInputRange", "beInpZero", "beInpFull", "edInpMin", "edInpMax",
                           "lvInpCalStat", "btnGetPermOutRange", "cmbOutRanges"}));
    EXPECT_EQ(chainFrom(Window.cmbOutRanges, 12),
              QStringList({"cmbOutRanges", "btnGetTempOutRange", "btnSetOutRange", "seOutZero",
                           "btnOutZero", "seOutFull", "btnOutFull", "edOutMin", "edOutMax",
                           "cbInvertOut", "lvOutCalStat", "calSwitch"}));
    // Disabled widgets stay in the focus chain, so the chain order is checked even though Tab
    // skips them at run time.
    EXPECT_EQ(chainFrom(Window.calSwitch, 2), QStringList({"calSwitch", "btnGetPermInpRange"}))
        << "the General group's switch comes first; disabled, Tab passes it by";
    for (auto* label : Window.findChildren<ValueLabel*>()) {
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus) << label->objectName().toStdString();
    }
}

// Whatever the scale and the font, a caption label keeps a gap to the field it names (the
// suite runs this at 150 % too).
TEST_F(Layout, LabelsKeepAGapToTheirFields) {
    int led = 0;
    for (const LayoutRow& row : MainLayout()) {
        // FieldLedBy gives the field a caption label stands before, or null when the row leads
        // none.
        if (const LayoutRow* field = FieldLedBy(row)) {
            const QWidget* label = Window.findChild<QWidget*>(QString::fromLatin1(row.Name));
            const QWidget* next = Window.findChild<QWidget*>(QString::fromLatin1(field->Name));
            // right() is inclusive, so right() + 1 < x leaves at least one free pixel between the
            // label and its field.
            EXPECT_LT(label->geometry().right() + 1, next->x())
                << row.Name << " touches " << field->Name;
            ++led;
        }
    }
    EXPECT_GE(led, 10) << "the labels before fields were found";
    // The port selection dialog is checked the same way, outside the table.
    const PortNamespace ports(Pty.LinkFolder(), Pty.LockFolder());
    TfrmComSelect dialog(ports);
    EXPECT_LT(dialog.lblComSelect->geometry().right(), dialog.cbComPorts->x());
}

TEST_F(Layout, DacCodesReadInAsciiDigitsInEveryLocale) {
    const QLocale before;
    // The edit is built and set while the default locale is Arabic (Egypt), whose digits are not
    // ASCII, and its text must still read "3277".
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    CodeSpinEdit code;
    code.setValue(3277);
    QLocale::setDefault(before);
    EXPECT_EQ(code.text(), "3277");
}

TEST_F(Layout, PicturesFollowTheRangeCatalogue) {
    Window.ShowSwitchPattern(5);
    const QList<Shape*> levers{Window.sw11, Window.sw12, Window.sw13,
                               Window.sw14, Window.sw15, Window.sw16};
    QString up;
    for (Shape* lever : levers) {
        // A lever at y = 29 counts as up ('1') and one at y = 39 as down ('0'); any other position
        // gives '?'.
        up += lever->y() == 29 ? '1' : (lever->y() == 39 ? '0' : '?');
    }
    EXPECT_EQ(up, "010010");
    Window.ShowOutputRange(1);
    EXPECT_EQ(Window.OutJumper->x(), 191);
    EXPECT_EQ(Window.lblOutMinUnit->text(), "mA");
    Window.ShowOutputRange(0);
    EXPECT_EQ(Window.OutJumper->x(), 224);
    EXPECT_EQ(Window.lblOutMaxUnit->text(), "V");
    Window.ShowInputRange(0);
    EXPECT_EQ(Window.beInpZero->text(), "0.0");
    EXPECT_EQ(Window.beInpFull->text(), "312.0");
    EXPECT_EQ(Window.lblInpMaxUnit->text(), "mV");
    EXPECT_EQ(Window.CurrentInputRange, 0);
    Window.ShowInputRange(2);
    EXPECT_EQ(Window.beInpFull->text(), "1.250");
    Window.ShowInputRange(255); // never indexes outside the table
    // ShowInputRange(255) leaves the current input range at 2, the range set before it.
    EXPECT_EQ(Window.CurrentInputRange, 2);
}

} // namespace
} // namespace zx::test
