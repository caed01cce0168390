#include "platform/SaveDialog.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace platform {
namespace {

// Places the dialog once its frame is known: before that, a move lands off by the frame.
class Placer : public QObject {
public:
    explicit Placer(QWidget* dialog) : dialog_(dialog) { dialog->installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* e) override
    {
        if (!placed_ && (e->type() == QEvent::Move || e->type() == QEvent::Resize
                         || e->type() == QEvent::Show)) {
            const QRect frame = dialog_->frameGeometry();
            if (dialog_->isVisible() && frame != dialog_->geometry()) {
                placed_ = true;
                const QRect screen = QGuiApplication::primaryScreen()->geometry();
                dialog_->move(screen.x() + std::max(0, (screen.width() - frame.width()) / 2),
                              screen.y() + std::max(0, (screen.height() - frame.height()) / 3));
            }
        }
        return false;
    }

private:
    QWidget* dialog_;
    bool placed_ = false;
};

} // namespace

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
    Placer placer(&dialog);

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
