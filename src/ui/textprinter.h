#pragma once

// Text output on a printer: lines one under another from the top left of the printable area in
// the printer's default font; a too-wide line goes on over the next lines, a line that does not
// fit starts a new page. Any printer failure raises EInOutError.

#include <QFont>
#include <QPainter>
#include <QString>

class QPrinter;

namespace dw::ui {

class TextPrinter {
public:
    explicit TextPrinter(QPrinter& printer); // starts the print job
    ~TextPrinter();                          // ends it, if Close was not reached
    TextPrinter(const TextPrinter&) = delete;
    TextPrinter& operator=(const TextPrinter&) = delete;

    void WriteLine(const QString& line);
    void Close(); // ends the print job

private:
    void Check() const;
    void PutRow(const QString& row);

    QPrinter& printer_;
    QPainter painter_;
    int top_ = 0;
};

} // namespace dw::ui
