#pragma once

// The help window: the help file beside the program, opened at its contents.

#include <QDialog>

class QTextBrowser;

namespace dw::ui {

class THelpForm : public QDialog {
    Q_OBJECT
public:
    explicit THelpForm(QWidget* parent = nullptr);

    QTextBrowser* Browser;

    // Loads helpFile and shows its contents page; false when the file cannot be read.
    bool ShowContents(const QString& helpFile);

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace dw::ui
