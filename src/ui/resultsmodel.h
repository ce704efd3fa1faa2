#pragma once

// The instances of one run as a table: one row per instance, in the order the run met them.

#include "ui/resultrow.h"

#include <QAbstractTableModel>
#include <vector>

namespace dw::ui {

class ResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The Position column is gone: the message area names the instance's offset, Offset.
    enum Column {
        File,
        Offset,
        Pattern,
        Comment,
        Found,
        Candidate,
        Evidence,
        Written,
        Format,
        Action,
        Count
    };
    // The value a column sorts by: numbers for the positions, the shown text otherwise.
    static constexpr int SortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    void AddRow(const ResultRow& row);
    void Clear();
    const std::vector<ResultRow>& Rows() const { return rows_; }

    // Rows with a candidate can be marked (a check box in the File column) where the table
    // belongs to a search: the marked ones make a plan.
    void SetMarkable(bool markable);
    bool Markable() const { return markable_; }
    bool CanMark(int row) const;
    void SetMarked(int row, bool marked);
    bool IsMarked(int row) const;
    std::vector<ResultRow> MarkedRows() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    void MarksChanged();

private:
    std::vector<ResultRow> rows_;
    std::vector<bool> marked_;
    bool markable_ = false;
};

// The shown text of one cell.
QString CellText(const ResultRow& row, ResultsModel::Column column);

} // namespace dw::ui
