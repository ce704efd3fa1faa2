/*
 * Turns result rows into CSV or JSON lines, and message lines into a plain report, and writes the
 * chosen text to disk. CsvText and JsonLinesText both take a row's values from Fields and their
 * names from FieldNames, so the two lists must keep the same order and length. SaveResults picks
 * the builder by format and hands its text, as UTF-8, to a QSaveFile.
 */
#include "ui/resultexport.h"

#include "platform/hex.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace dw::ui {

namespace {

QString Hex(const std::string& bytes) {
    return QString::fromLatin1(HexText(bytes, ""));
}

// Inner quotes are doubled before the outer pair is added, so that the outer pair stays single:
// a"b becomes "a""b", and a,b becomes "a,b".
QString CsvField(const QString& field) {
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) &&
        !field.contains(QLatin1Char('\n')) && !field.contains(QLatin1Char('\r'))) {
        return field;
    }
    QString quoted = field;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QStringList Fields(const ResultRow& row) {
    return {QString::fromStdString(row.Path),
            QString::number(row.Offset),
            QString::number(row.Context),
            QString::fromStdString(row.PatternName),
            QString::fromStdString(row.PatternComment),
            Hex(row.Found),
            Hex(row.Written),
            QString::fromStdString(row.Format),
            QString::fromStdString(ActionName(row.Action)),
            QString::fromStdString(row.Reason)};
}

// Entry i names the value Fields returns at i. A name without its value would make the loop in
// JsonLinesText read past the end of the fields.
const QStringList FieldNames = {"path",  "offset",  "context", "pattern", "comment",
                                "found", "written", "format",  "action",  "reason"};

} // namespace

QString CsvText(const std::vector<ResultRow>& rows) {
    QString text = FieldNames.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const ResultRow& row : rows) {
        QStringList fields = Fields(row);
        for (QString& field : fields) {
            field = CsvField(field);
        }
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return text;
}

QString JsonLinesText(const std::vector<ResultRow>& rows) {
    QString text;
    for (const ResultRow& row : rows) {
        const QStringList fields = Fields(row);
        QJsonObject object;
        for (qsizetype i = 0; i < FieldNames.size(); ++i) {
            object.insert(FieldNames[i], fields[i]);
        }
        // insert replaces the text the loop stored under the same key, so both positions end up as
        // JSON numbers instead of strings.
        object.insert(QStringLiteral("offset"), static_cast<qint64>(row.Offset));
        object.insert(QStringLiteral("context"), static_cast<qint64>(row.Context));
        // The compact form has no line breaks of its own and escapes those inside values, which
        // keeps each object on one line.
        text += QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) +
                QLatin1Char('\n');
    }
    return text;
}

QStringList ReportLines(const std::vector<std::string>& messages) {
    const QString rule(38, QLatin1Char('='));
    QStringList lines{QStringLiteral("   Orvane DateWise Scan result   "), rule};
    for (const std::string& line : messages) {
        lines.append(QString::fromStdString(line));
    }
    lines.append(rule);
    return lines;
}

bool SaveResults(const QString& path, ExportFormat format, const std::vector<ResultRow>& rows,
                 const std::vector<std::string>& messages, QString& error) {
    QString text;
    switch (format) {
    case ExportFormat::Csv:
        text = CsvText(rows);
        break;
    case ExportFormat::JsonLines:
        text = JsonLinesText(rows);
        break;
    case ExportFormat::TextReport:
        text = ReportLines(messages).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        break;
    }
    // QSaveFile writes to a temporary file and puts it in place of path on commit, so a failed
    // save leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    file.write(text.toUtf8());
    // A failed write is remembered and makes commit return false, so this check covers the write
    // above too.
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace dw::ui
