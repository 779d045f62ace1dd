#pragma once

// The grouped-form look of a settings section on the dark surface: a header
// line above a rounded box whose rows are parted by hairlines.

#include <QScrollArea>
#include <QWidget>

class QVBoxLayout;

class HistoryFormBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowGap = 12;  // between two rows; the hairline is in its middle

    explicit HistoryFormBox(QWidget* parent = nullptr);
    // Appends a row; hidden rows take no room and get no hairline.
    void addRow(QWidget* row);
    void insertRow(int index, QWidget* row);
    int rowCount() const;
    QWidget* rowAt(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_rows;
};

// A scrolling form column on the dark surface: the form's sections padded 20
// points, laid out at the height their texts need for the column's width
// (wrapping texts are never cut; a taller form scrolls).
class HistoryFormColumn : public QScrollArea {
    Q_OBJECT
public:
    explicit HistoryFormColumn(QWidget* parent = nullptr);
    void addSection(QWidget* section);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();
    QWidget* m_content;
    QVBoxLayout* m_sections;
};
