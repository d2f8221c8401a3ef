#pragma once

#include <QComboBox>
#include <QCoreApplication>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace tessarine::test {

// What a zone box shows of each catalogue entry, selected in turn and laid out: `cut` the
// entries it is too narrow for (the style's frame and arrow around the text's width, and the
// text's room in the box's field, a pixel clear either side), `wrong_tips` those whose tool
// tip is not the whole entry where it is cut, or not empty where it shows whole.
struct ZoneBoxReport {
    QStringList cut;
    QStringList wrong_tips;
    int widest_need = 0;  // the width the longest entry needs
};

inline ZoneBoxReport read_zone_box(QComboBox* box) {
    ZoneBoxReport report;
    const int was = box->currentIndex();
    for (int i = 0; i < box->count(); ++i) {
        box->setCurrentIndex(i);
        // The stepper of "custom" shows or hides: the row lays itself out again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        const QString text = box->currentText();
        const QFontMetrics metrics = box->fontMetrics();
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.frame = box->hasFrame();
        option.currentText = text;
        const int advance = metrics.horizontalAdvance(text);
        const int need = box->style()
                             ->sizeFromContents(QStyle::CT_ComboBox, &option,
                                                QSize(advance, metrics.height()), box)
                             .width();
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, box);
        const bool whole = need <= box->width() && advance <= field.width() - 2;
        report.widest_need = std::max(report.widest_need, need);
        const QString shown = QStringLiteral("%1 (needs %2, has %3)")
                                  .arg(text)
                                  .arg(std::max(need, advance + box->width() - field.width() + 2))
                                  .arg(box->width());
        if (!whole) report.cut << shown;
        if (box->toolTip() != (whole ? QString() : text)) report.wrong_tips << shown;
    }
    box->setCurrentIndex(was);
    return report;
}

}  // namespace tessarine::test
