#pragma once

// The results as files a user keeps: CSV, one JSON object per line, and the text report (the
// lines the printout holds).

#include "ui/resultrow.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace dw::ui {

enum class ExportFormat { Csv, JsonLines, TextReport };

// A header line and one line per row; fields quoted where they hold a comma, quote or line end.
QString CsvText(const std::vector<ResultRow>& rows);
// One object per row: path, offset, context, pattern, comment, found, written, format, action,
// reason. Bytes as upper-case hex without blanks.
QString JsonLinesText(const std::vector<ResultRow>& rows);
// The printout's lines: header, rule, the message area, rule.
QStringList ReportLines(const std::vector<std::string>& messages);

// Writes the chosen form to path; false with the system's reason in error when it fails.
bool SaveResults(const QString& path, ExportFormat format, const std::vector<ResultRow>& rows,
                 const std::vector<std::string>& messages, QString& error);

} // namespace dw::ui
