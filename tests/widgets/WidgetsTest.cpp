// The component framework's own contracts, seen as a person at the screen meets them: the
// switch flips only from the half that turns it, the calibration lists colour the cells the
// window asks for and open their menu only while usable, the status panels read whole texts
// and report double-clicks on the panels that take them.
#include "ScreenFit.h"
#include "StatusList.h"
#include "StatusPanels.h"
#include "ToggleSwitch.h"
#include "UserPrompts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace zx::test {
namespace {

// Enter on a question answers its default: Yes for an ordinary one, No where Yes would change
// a module or skip a safeguard.
TEST(UserPrompts, EnterTakesNoOnAQuestionWhoseYesChangesAModule) {
    SystemUserPrompts prompts;
    const auto enterOn = [](const std::function<bool()>& ask) {
        QTimer::singleShot(100, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        return ask();
    };
    EXPECT_TRUE(enterOn([&] { return prompts.Confirm(nullptr, QStringLiteral("Switch?")); }));
    EXPECT_FALSE(enterOn(
        [&] { return prompts.ConfirmNoByDefault(nullptr, QStringLiteral("Calibrate anyway?")); }));
}

// A window is placed beside another where the screen has room, else over it, and never leaves
// the screen: 1366x768 at 150 % leaves some 910x480 to place in.
TEST(ScreenFit, BesideWhereThereIsRoomElseOverAndAlwaysOnTheScreen) {
    const QRect small(0, 0, 910, 480), large(0, 0, 1280, 690);
    const QRect main(QPoint(100, 50), QSize(561, 567));
    EXPECT_EQ(PlaceBeside(main, QSize(428, 300), large), QRect(QPoint(669, 50), QSize(428, 300)));
    EXPECT_EQ(PlaceBeside(QRect(QPoint(700, 50), QSize(561, 567)), QSize(428, 300), large),
              QRect(QPoint(264, 50), QSize(428, 300)))
        << "left when the right has no room";
    const QRect over = PlaceBeside(QRect(QPoint(170, 0), QSize(561, 480)), QSize(428, 520), small);
    EXPECT_TRUE(small.contains(over)) << "over the window's right part, shrunk to the screen";
    EXPECT_EQ(over.topLeft(), QPoint(910 - 428, 0));
    EXPECT_EQ(over.height(), 480);
    EXPECT_EQ(KeepWithin(QRect(QPoint(1113, 300), QSize(540, 400)), small),
              QRect(QPoint(370, 80), QSize(540, 400)));
}

TEST(ToggleSwitch, FlipsFromTheHalfThatTurnsItAndClicksOnRelease) {
    ToggleSwitch toggle;
    toggle.resize(41, 57);
    toggle.SetTexts(QStringLiteral("CAL"), QStringLiteral("RUN"));
    QSignalSpy clicks(&toggle, &ToggleSwitch::Clicked);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(20, 45)); // lower half while off
    EXPECT_FALSE(toggle.On()) << "a press in the other half leaves it";
    EXPECT_EQ(clicks.count(), 1) << "and still clicks: the unchanged state is sent";
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(20, 10)); // upper half while off
    EXPECT_TRUE(toggle.On());
    EXPECT_EQ(clicks.count(), 2);
    QTest::mousePress(&toggle, Qt::LeftButton, {}, QPoint(20, 45));
    QTest::mouseRelease(&toggle, Qt::LeftButton, {}, QPoint(200, 45)); // released elsewhere
    EXPECT_EQ(clicks.count(), 2) << "no click when released off the switch";
    toggle.SetOn(false);
    EXPECT_EQ(clicks.count(), 2) << "the program's setting only redraws";
    toggle.setEnabled(false);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_FALSE(toggle.On()) << "disabled, it only shows its state";
    toggle.setEnabled(true);
    toggle.setFocus();
    QTest::keyClick(&toggle, Qt::Key_Space);
    EXPECT_TRUE(toggle.On()) << "Space throws it as a press in the other half";
    EXPECT_EQ(clicks.count(), 3);
}

TEST(StatusList, ColoursTheCellsTheWindowAsksForAndOpensItsMenuOnlyWhileUsable) {
    StatusList list;
    list.SetColumns({{QStringLiteral("Input"), 80, Qt::AlignLeft},
                     {QStringLiteral("Zero"), 50, Qt::AlignCenter},
                     {QStringLiteral("FS"), 50, Qt::AlignCenter}});
    list.AddRow(QStringLiteral("±10 V"), QStringLiteral("OK"), QStringLiteral("UNCAL"));
    list.SetCustomDrawSubItem([](StatusList* l, int row, int sub, QColor& colour) {
        colour = l->SubItem(row, sub - 1) == QLatin1String("UNCAL") ? Qt::red : Qt::darkGreen;
    });
    EXPECT_EQ(list.SubItem(0, 1), "UNCAL");
    EXPECT_EQ(list.CellColor(0, 1), QColor(Qt::darkGreen));
    EXPECT_EQ(list.CellColor(0, 2), QColor(Qt::red));
    list.SetSubItem(0, 1, QStringLiteral("OK"));
    EXPECT_EQ(list.CellColor(0, 2), QColor(Qt::darkGreen)) << "a cell's colour follows its text";

    QMenu menu;
    list.SetPopupMenu(&menu);
    list.resize(200, 100);
    list.show();
    int shown = 0;
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        ++shown;
        QMetaObject::invokeMethod(&menu, &QMenu::close, Qt::QueuedConnection);
    });
    list.setEnabled(false);
    QContextMenuEvent disabled(QContextMenuEvent::Mouse, QPoint(10, 30),
                               list.mapToGlobal(QPoint(10, 30)));
    QApplication::sendEvent(list.viewport(), &disabled);
    EXPECT_EQ(shown, 0) << "no menu while the list is not usable";
    list.setEnabled(true);
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(shown, 1) << "Shift+F10 opens it as the Menu key does";
}

TEST(StatusPanels, ReadWholeTextsAndTakeDoubleClicksOnTheirFirstTwoPanels) {
    StatusPanels bar({189, 261, 148});
    bar.resize(553, 22);
    QSignalSpy set(&bar, &StatusPanels::PanelTextSet);
    QSignalSpy clicked(&bar, &StatusPanels::PanelDoubleClicked);
    bar.SetPanelText(2, QStringLiteral("Ready"));
    bar.SetPanelText(2, QStringLiteral("Ready"));
    EXPECT_EQ(set.count(), 2) << "a text equal to the last is a message of its own";
    // A text wider than its panel is drawn narrower, never cut.
    const QString wide = QStringLiteral("COM49,9600,N,8,1 and more than its panel holds");
    bar.SetPanelText(0, wide);
    const QLabel* panel = bar.Panel(0);
    EXPECT_LE(QFontMetrics(panel->font()).horizontalAdvance(wide) * 100 /
                  panel->contentsRect().width(),
              100 * 100 / 50 + 100)
        << "at most half as wide again";
    EXPECT_EQ(bar.PanelText(0), wide);
    // Shown without a word: the name a reader fetches stays the text said last.
    bar.SetPanelText(2, QStringLiteral("Success."));
    bar.SetPanelText(2, QStringLiteral("Setting Toolkit version..."), false);
    EXPECT_EQ(bar.SaidText(2), "Success.");
    EXPECT_EQ(bar.PanelText(2), "Setting Toolkit version...");
    for (int i = 0; i < 3; ++i) {
        QTest::mouseDClick(bar.Panel(i), Qt::LeftButton);
    }
    ASSERT_EQ(clicked.count(), 2) << "panels 0 and 1 only";
    EXPECT_EQ(clicked[0][0].toInt(), 0);
    EXPECT_EQ(clicked[1][0].toInt(), 1);
}

} // namespace
} // namespace zx::test
