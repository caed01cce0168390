#include "platform/SaveDialog.h"

#include "platform/Failure.h"
#include "platform/WindowSystem.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace platform {
namespace {

// Places the dialog once its frame is known: before that, a move lands off by the frame. The
// window manager reports the frame in pieces, and a change of its borders alone brings no event,
// so the first second after showing is watched on a short timer; after that the dialog stays
// where the user puts it.
class Placer : public QObject {
public:
    explicit Placer(QWidget* dialog) : dialog_(dialog)
    {
        dialog->installEventFilter(this);
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            place();
            if (shown_.elapsed() > 1000)
                timer_.stop();
        });
    }

    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            shown_.start();
            timer_.start();
        }
        return false;
    }

private:
    void place()
    {
        const QRect frame = dialog_->frameGeometry();
        if (!dialog_->isVisible() || frame == dialog_->geometry() || frame.size() == placed_)
            return;
        placed_ = frame.size();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        dialog_->move(screen.x() + std::max(0, (screen.width() - frame.width()) / 2),
                      screen.y() + std::max(0, (screen.height() - frame.height()) / 3));
    }

    QWidget* dialog_;
    QSize placed_;
    QElapsedTimer shown_;
    QTimer timer_;
};

} // namespace

bool SaveDialog::Execute(QWidget* owner)
{
    // On a palette display the toolkit has no paint engine, and drawing the dialog's name field
    // brings the program down: refuse instead, and the program goes on.
    if (screenImageFormat() == QImage::Format_Indexed8)
        throw Failure("Canvas does not allow drawing");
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
