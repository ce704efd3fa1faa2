#pragma once

// The instances of one run as a table: one row per instance, in the order the run met them.

#include "ui/resultrow.h"

#include <QAbstractTableModel>
#include <vector>

namespace dw::ui {

class ResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { File, Offset, Position, Pattern, Comment, Found, Written, Format, Action, Count };
    // The value a column sorts by: numbers for the positions, the shown text otherwise.
    static constexpr int SortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    void AddRow(const ResultRow& row);
    void Clear();
    const std::vector<ResultRow>& Rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<ResultRow> rows_;
};

// The shown text of one cell.
QString CellText(const ResultRow& row, ResultsModel::Column column);

} // namespace dw::ui
