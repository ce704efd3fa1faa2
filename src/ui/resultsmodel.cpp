#include "ui/resultsmodel.h"

#include "ui/instructiontext.h"

namespace dw::ui {

namespace {

const char* const Headers[ResultsModel::Count] = {
    "File",      "Offset",   "Pattern", "Comment", "Found",
    "Candidate", "Evidence", "Written", "Format",  "Action",
};

} // namespace

QString CellText(const ResultRow& row, ResultsModel::Column column) {
    switch (column) {
    case ResultsModel::File:
        return QString::fromStdString(row.Path);
    case ResultsModel::Offset:
        return QString::number(row.Offset);
    case ResultsModel::Candidate:
        return InstructionText(row.Candidate);
    case ResultsModel::Evidence:
        return QString::fromStdString(row.Standing);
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
    case ResultsModel::Count:
        break;
    }
    return {};
}

void ResultsModel::AddRow(const ResultRow& row) {
    const int at = static_cast<int>(rows_.size());
    beginInsertRows({}, at, at);
    rows_.push_back(row);
    marked_.push_back(false);
    endInsertRows();
}

void ResultsModel::Clear() {
    beginResetModel();
    rows_.clear();
    marked_.clear();
    endResetModel();
    emit MarksChanged();
}

void ResultsModel::SetMarkable(bool markable) {
    beginResetModel();
    markable_ = markable;
    if (!markable) {
        marked_.assign(rows_.size(), false);
    }
    endResetModel();
    emit MarksChanged();
}

bool ResultsModel::CanMark(int row) const {
    return markable_ && row >= 0 && row < rowCount() &&
           !rows_[static_cast<std::size_t>(row)].Candidate.empty();
}

void ResultsModel::SetMarked(int row, bool marked) {
    if (!CanMark(row) || marked_[static_cast<std::size_t>(row)] == marked) {
        return;
    }
    marked_[static_cast<std::size_t>(row)] = marked;
    const QModelIndex cell = index(row, File);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
    emit MarksChanged();
}

bool ResultsModel::IsMarked(int row) const {
    return row >= 0 && row < rowCount() && marked_[static_cast<std::size_t>(row)];
}

std::vector<ResultRow> ResultsModel::MarkedRows() const {
    std::vector<ResultRow> marked;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (marked_[i]) {
            marked.push_back(rows_[i]);
        }
    }
    return marked;
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == File && CanMark(index.row())) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

bool ResultsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != File ||
        !CanMark(index.row())) {
        return false;
    }
    SetMarked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

int ResultsModel::rowCount(const QModelIndex& parent) const {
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
        if (column == Evidence) {
            return QString::fromStdString(row.Evidence);
        }
        return column == File || column == Comment || column == Action ? CellText(row, column)
                                                                       : QVariant();
    case Qt::CheckStateRole:
        if (column == File && CanMark(index.row())) {
            return IsMarked(index.row()) ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    case Qt::TextAlignmentRole:
        return column == Offset ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case SortRole:
        if (column == Offset) {
            return QVariant::fromValue<qlonglong>(row.Offset);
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
