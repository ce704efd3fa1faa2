/*
 * Keeps one QPainter active on the printer from construction to Close and tracks in top_ where the
 * next row starts. WriteLine cuts text by measured width, PutRow draws each piece and turns the
 * page, and Check turns a bad printer state into an exception. Close reports a failed end of the
 * job, while the destructor ends it silently.
 */
#include "ui/textprinter.h"

#include "platform/exceptions.h"

#include <QFontMetrics>
#include <QPrinter>

namespace dw::ui {

TextPrinter::TextPrinter(QPrinter& printer) : printer_(printer) {
    if (!painter_.begin(&printer_)) {
        throw EInOutError("I/O error: the printer can not be opened");
    }
    // The printer's default font: a 10-point face, sized for paper and not for screen pixels.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(10);
    painter_.setFont(font);
    Check();
}

TextPrinter::~TextPrinter() {
    if (painter_.isActive()) {
        painter_.end();
    }
}

void TextPrinter::Check() const {
    if (printer_.printerState() == QPrinter::Error ||
        printer_.printerState() == QPrinter::Aborted) {
        throw EInOutError("I/O error: the printer does not answer");
    }
}

void TextPrinter::PutRow(const QString& row) {
    const QFontMetrics metrics = painter_.fontMetrics();
    const int pageHeight = painter_.viewport().height();
    // With a page height of 100 and rows of 30, the fourth row would end at 120 and opens a new
    // page. The top_ > 0 test keeps a row taller than the page from ejecting a blank one first.
    if (top_ > 0 && top_ + metrics.height() > pageHeight) {
        if (!printer_.newPage()) {
            throw EInOutError("I/O error: no new page on the printer");
        }
        top_ = 0;
    }
    // drawText takes the baseline, so the ascent is added to the row's top.
    painter_.drawText(0, top_ + metrics.ascent(), row);
    top_ += metrics.height();
}

void TextPrinter::WriteLine(const QString& line) {
    const QFontMetrics metrics = painter_.fontMetrics();
    const int pageWidth = painter_.viewport().width();
    QString rest = line;
    // Split a line that is too wide at the last character that still fits.
    while (metrics.horizontalAdvance(rest) > pageWidth && rest.size() > 1) {
        // Starts at 1 so that each pass removes a character, even on a page narrower than one.
        qsizetype fits = 1;
        while (fits < rest.size() && metrics.horizontalAdvance(rest.left(fits + 1)) <= pageWidth) {
            ++fits;
        }
        PutRow(rest.left(fits));
        rest = rest.mid(fits);
    }
    PutRow(rest);
    Check();
}

void TextPrinter::Close() {
    if (!painter_.end()) {
        throw EInOutError("I/O error: the print job can not be finished");
    }
    Check();
}

} // namespace dw::ui
