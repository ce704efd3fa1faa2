/*
 * Builds Qt's own file dialogs, runs them modally and returns the first selected path, or nothing
 * when the user cancels. For files, the suffix added to a bare name can follow the selected
 * filter, which is kept up to date while the dialog is open.
 */
#include "ui/filechooser.h"

namespace dw::ui {

std::optional<QString> ChooseFile(QWidget* parent, const FileChoice& choice,
                                  QString* chosenFilter) {
    QFileDialog dialog(parent, choice.Title, choice.Directory, choice.Filter);
    dialog.setObjectName(QStringLiteral("FileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(choice.ForSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A name that does not exist yet is accepted, for opening as well as for saving.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!choice.DefaultSuffix.isEmpty()) {
        dialog.setDefaultSuffix(choice.DefaultSuffix);
    }
    if (!choice.FileName.isEmpty()) {
        dialog.selectFile(choice.FileName.left(DialogNameLimit));
    }
    const QStringList filters = choice.Filter.split(QStringLiteral(";;"));
    // Filters and suffixes are paired by position. With two filters but one suffix in the list,
    // the second filter falls back to DefaultSuffix, as does a filter that is not found.
    const auto suffixOf = [&choice, &filters](const QString& filter) {
        const qsizetype at = filters.indexOf(filter);
        return at >= 0 && at < choice.FilterSuffixes.size() ? choice.FilterSuffixes[at]
                                                            : choice.DefaultSuffix;
    };
    if (!choice.FilterSuffixes.isEmpty()) {
        // The type chosen gives a bare name its suffix, and the dialog asks before it overwrites
        // the file of that name.
        dialog.setDefaultSuffix(suffixOf(dialog.selectedNameFilter()));
        // The signal reports only later choices, hence the call above for the initial filter. The
        // captured references stay valid because the dialog runs within this function.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, &suffixOf](const QString& filter) {
                             dialog.setDefaultSuffix(suffixOf(filter));
                         });
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // Reached only on acceptance, so a cancelled dialog leaves the caller's value untouched.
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
