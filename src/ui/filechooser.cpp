#include "ui/filechooser.h"

namespace dw::ui {

std::optional<QString> ChooseFile(QWidget* parent, const FileChoice& choice,
                                  QString* chosenFilter) {
    QFileDialog dialog(parent, choice.Title, choice.Directory, choice.Filter);
    dialog.setObjectName(QStringLiteral("FileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(choice.ForSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!choice.DefaultSuffix.isEmpty()) {
        dialog.setDefaultSuffix(choice.DefaultSuffix);
    }
    if (!choice.FileName.isEmpty()) {
        dialog.selectFile(choice.FileName.left(DialogNameLimit));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    if (chosenFilter != nullptr) {
        *chosenFilter = dialog.selectedNameFilter();
    }
    return dialog.selectedFiles().first();
}

std::optional<QString> ChooseDirectory(QWidget* parent, const QString& start) {
    QFileDialog dialog(parent, QString(), start);
    dialog.setObjectName(QStringLiteral("DirectoryDialog"));
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first();
}

} // namespace dw::ui
