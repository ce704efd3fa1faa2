/*
 * Holds the rows of one run and serves them to Qt's views. AddRow and Clear change rows_ between
 * the begin and end calls that keep attached views and proxies in step. data takes the texts from
 * CellText, which needs no model and so also serves callers that hold just a row; for sorting it
 * returns the two positions as numbers.
 */
#include "ui/resultsmodel.h"

#include "ui/instructiontext.h"

namespace dw::ui {

namespace {

// Indexed by Column, so the titles must follow the order of the enum.
const char* const Headers[ResultsModel::Count] = {
    "File", "Offset", "Position", "Pattern", "Comment", "Found", "Written", "Format", "Action",
};

} // namespace

QString CellText(const ResultRow& row, ResultsModel::Column column) {
    switch (column) {
    case ResultsModel::File:
        return QString::fromStdString(row.Path);
    case ResultsModel::Offset:
        return QString::number(row.Offset);
    case ResultsModel::Position:
        return QString::number(row.Context);
    case ResultsModel::Pattern:
        return QString::fromStdString(row.PatternName);
    case ResultsModel::Comment:
        return QString::fromStdString(row.PatternComment);
    case ResultsModel::Found:
        return InstructionText(row.Found);
    case ResultsModel::Written:
        return InstructionText(row.Written);
    case ResultsModel::Format:
        return QString::fromStdString(row.Format);
    case ResultsModel::Action:
        return QString::fromStdString(ActionText(row));
    // Count is the number of columns, not a column, and gives an empty text.
    case ResultsModel::Count:
        break;
    }
    return {};
}

void ResultsModel::AddRow(const ResultRow& row) {
    const int at = static_cast<int>(rows_.size());
    // The first and last new row, both inclusive: with 3 rows held, the new one is announced as 3
    // to 3 before it is stored.
    beginInsertRows({}, at, at);
    rows_.push_back(row);
    endInsertRows();
}

void ResultsModel::Clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

int ResultsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count;
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= Count) {
        return {};
    }
    const ResultRow& row = rows_[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<Column>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return CellText(row, column);
    case Qt::ToolTipRole:
        // An invalid QVariant means no tool tip for the other columns.
        return column == File || column == Comment || column == Action ? CellText(row, column)
                                                                       : QVariant();
    case Qt::TextAlignmentRole:
        return column == Offset || column == Position ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                      : QVariant();
    case SortRole:
        // Sorted as text, 1000 would come before 200; as numbers, 200 comes first.
        if (column == Offset) {
            return QVariant::fromValue<qlonglong>(row.Offset);
        }
        if (column == Position) {
            return QVariant::fromValue<qlonglong>(row.Context);
        }
        return CellText(row, column);
    default:
        return {};
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= Count) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return QString::fromLatin1(Headers[section]);
}

} // namespace dw::ui
