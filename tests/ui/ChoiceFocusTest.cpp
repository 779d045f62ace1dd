#include "ui/ChoiceFocus.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <functional>

namespace {

// A choice group between two fields: Tab into it lands on the chosen choice, from either side,
// after the choice changed by the arrows, by a click or from elsewhere; the arrows move and
// choose as a stock group's do. The same for radio buttons and for segments (checkable push
// buttons).
TEST(ChoiceFocusTest, TabLandsOnTheChosenChoice)
{
    struct Kind {
        const char* name;
        std::function<QAbstractButton*(const QString&)> make;
    };
    const Kind kinds[] = {
        {"radio buttons", [](const QString& text) { return new QRadioButton(text); }},
        {"segments",
         [](const QString& text) {
             auto* button = new QPushButton(text);
             button->setCheckable(true);
             return button;
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* before = new QLineEdit;
        layout->addWidget(before);
        // Side by side, as the settings lay their choices out.
        auto* row = new QHBoxLayout;
        layout->addLayout(row);
        QButtonGroup group;
        group.setExclusive(true);
        for (const char* text : {"Quick", "Normal", "Relaxed"}) {
            QAbstractButton* button = kind.make(QString::fromLatin1(text));
            group.addButton(button, group.buttons().size());
            row->addWidget(button);
        }
        auto* after = new QLineEdit;
        layout->addWidget(after);
        group.button(1)->setChecked(true);
        ChoiceFocus::tabToChosen(group);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 20000));

        const auto tabFrom = [](QWidget* from, bool back = false) {
            from->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(from, Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            return QApplication::focusWidget();
        };
        // Chosen before the group was set up, then by the arrows, by a click, from elsewhere.
        EXPECT_EQ(tabFrom(before), group.button(1));
        QTest::keyClick(group.button(1), Qt::Key_Right);
        EXPECT_EQ(group.checkedId(), 2);
        EXPECT_EQ(QApplication::focusWidget(), group.button(2));
        EXPECT_EQ(tabFrom(before), group.button(2));
        EXPECT_EQ(tabFrom(after, true), group.button(2));
        // Tab leaves the group at once: the other choices are no stops.
        QTest::keyClick(group.button(2), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), after);
        group.button(0)->click();
        EXPECT_EQ(tabFrom(after, true), group.button(0));
        group.button(1)->setChecked(true);
        EXPECT_EQ(tabFrom(before), group.button(1));
        EXPECT_EQ(tabFrom(after, true), group.button(1));
    }
}

} // namespace
