#include "ui/ApplicationLook.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>

namespace {

// The colour at the middle of a button's left padding, away from its text and frame.
QColor fillOf(QPushButton& button)
{
    button.resize(120, 30);
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    button.render(&image);
    return image.pixelColor(8, button.height() / 2);
}

} // namespace

// A row of checkable buttons (the Spaces speeds) shows which one is chosen: in the dark look
// the checked button is lit in the highlight colour, the others keep the button colour.
TEST(ApplicationLookTest, ACheckedButtonStandsOutFromTheOthers)
{
    const QPalette savedPalette = QApplication::palette();
    Palette::installApplicationLook();
    QPushButton chosen(QStringLiteral("Fast"));
    chosen.setCheckable(true);
    chosen.setChecked(true);
    QPushButton other(QStringLiteral("Faster"));
    other.setCheckable(true);

    const QColor lit = fillOf(chosen);
    const QColor plain = fillOf(other);
    EXPECT_GT(lit.green() - plain.green(), 100) << lit.name().toStdString() << " vs " << plain.name().toStdString();
    EXPECT_LT(std::abs(lit.green() - Palette::green().green()), 60) << lit.name().toStdString();

    // A checked button that is switched off is not lit.
    chosen.setEnabled(false);
    EXPECT_LT(fillOf(chosen).green(), 100) << fillOf(chosen).name().toStdString();
    QApplication::setPalette(savedPalette);
}
