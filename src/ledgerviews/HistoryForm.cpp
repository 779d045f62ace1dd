#include "ledgerviews/HistoryForm.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QPainterPath>
#include <QVBoxLayout>

HistoryFormBox::HistoryFormBox(QWidget* parent)
    : QWidget(parent)
    , m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(10, 8, 10, 8);
    m_rows->setSpacing(kRowGap);
}

void HistoryFormBox::addRow(QWidget* row)
{
    m_rows->addWidget(row);
}

void HistoryFormBox::insertRow(int index, QWidget* row)
{
    m_rows->insertWidget(index, row);
}

int HistoryFormBox::rowCount() const
{
    return m_rows->count();
}

QWidget* HistoryFormBox::rowAt(int index) const
{
    return m_rows->itemAt(index)->widget();
}

void HistoryFormBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(box, QColor(24, 24, 24));
    p.strokePath(box, QPen(QColor(255, 255, 255, 18), 1));

    p.setRenderHint(QPainter::Antialiasing, false);
    const QWidget* previous = nullptr;
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget* row = m_rows->itemAt(i)->widget();
        if (!row || row->isHidden())
            continue;
        if (previous) {
            const int y = (previous->geometry().bottom() + row->geometry().top() + 1) / 2;
            p.fillRect(QRect(10, y, width() - 20, 1), QColor(255, 255, 255, 20));
        }
        previous = row;
    }
}

HistoryFormColumn::HistoryFormColumn(QWidget* parent)
    : QScrollArea(parent)
    , m_content(new QWidget)
    , m_sections(new QVBoxLayout(m_content))
{
    m_sections->setContentsMargins(20, 20, 20, 20);
    m_sections->setSpacing(20);
    m_sections->addStretch(1);
    setWidget(m_content);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_content->installEventFilter(this);
}

void HistoryFormColumn::addSection(QWidget* section)
{
    m_sections->insertWidget(m_sections->count() - 1, section);
    fit();
}

void HistoryFormColumn::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fit();
}

bool HistoryFormColumn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        const bool handled = QScrollArea::eventFilter(watched, event);
        fit();
        return handled;
    }
    return QScrollArea::eventFilter(watched, event);
}

void HistoryFormColumn::fit()
{
    const int width = viewport()->width();
    m_sections->activate();
    const int height = m_sections->hasHeightForWidth() ? m_sections->totalHeightForWidth(width)
                                                       : m_sections->totalSizeHint().height();
    if (m_content->size() != QSize(width, height))
        m_content->resize(width, height);
}

#include "moc_HistoryForm.cpp"
