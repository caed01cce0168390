#include "platform/SaveDialog.h"

#include "platform/WindowPlacement.h"

#include <QFileDialog>
#include <QFileInfo>

namespace platform {
bool SaveDialog::Execute(QWidget* owner)
{
    QFileDialog dialog(owner, Title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(Filters);
    if (FilterIndex >= 1 && FilterIndex <= Filters.size())
        dialog.selectNameFilter(Filters.at(FilterIndex - 1));
    dialog.setDefaultSuffix(DefaultExt);
    dialog.selectFile(FileName);
    // Horizontally centred with a third of the free height above it.
    placeOnPrimaryScreen(&dialog, {3, {}});

    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        const QString path = dialog.selectedFiles().constFirst();
        // Only a folder that exists: the dialog stays open until the user picks one.
        if (QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
            FileName = path;
            FilterIndex = int(Filters.indexOf(dialog.selectedNameFilter())) + 1;
            if (FilterIndex < 1)
                FilterIndex = 1;
            return true;
        }
    }
}

} // namespace platform
