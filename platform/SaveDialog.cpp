#include "platform/SaveDialog.h"

#include "platform/Failure.h"
#include "platform/WindowSystem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QScreen>
#include <QSettings>
#include <QTimer>

namespace platform {
namespace {

// Places the dialog once its frame is known: before that, a move lands off by the frame. The
// window manager reports the frame in pieces, and a change of its borders alone brings no event,
// so the frame is watched on a short timer until it has stayed as placed for a while (however
// slowly a busy window manager answers) or the user starts to use the dialog; after that the
// dialog stays where the user puts it.
class Placer : public QObject {
public:
    explicit Placer(QWidget* dialog) : dialog_(dialog)
    {
        dialog->installEventFilter(this);
        qApp->installEventFilter(this);
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (place())
                settled_.start();
            if (settled_.isValid() ? settled_.elapsed() > kSettledMs : shown_.elapsed() > kGiveUpMs)
                timer_.stop();
        });
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == dialog_ && e->type() == QEvent::Show) {
            shown_.start();
            settled_.invalidate();
            timer_.start();
        } else if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::KeyPress)
                   && watched->isWidgetType()
                   && static_cast<QWidget*>(watched)->window() == dialog_) {
            timer_.stop(); // the user has started: nothing moves under their hands
        }
        return false;
    }

private:
    static constexpr qint64 kSettledMs = 1000;
    static constexpr qint64 kGiveUpMs = 30000;

    // Moves the dialog when its frame is new; true when it did.
    bool place()
    {
        const QRect frame = dialog_->frameGeometry();
        const QRect inner = dialog_->geometry();
        const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                               frame.right() - inner.right(), frame.bottom() - inner.bottom());
        if (!dialog_->isVisible() || frame == inner
            || (frame.size() == placedSize_ && margins == placedMargins_))
            return false;
        placedSize_ = frame.size();
        placedMargins_ = margins;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        dialog_->move(screen.x() + std::max(0, (screen.width() - frame.width()) / 2),
                      screen.y() + std::max(0, (screen.height() - frame.height()) / 3));
        return true;
    }

    QWidget* dialog_;
    QSize placedSize_;
    QMargins placedMargins_;
    QElapsedTimer shown_;
    QElapsedTimer settled_;
    QTimer timer_;
};

// Names a file's type and icon by its name and kind alone. The toolkit's own provider sniffs
// the content of files whose names say nothing, which blocks on files such as /proc/kmsg.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isRoot())
            return QFileIconProvider::icon(Drive);
        return QFileIconProvider::icon(info.isDir() ? Folder : File);
    }

    QString type(const QFileInfo& info) const override
    {
        if (info.isRoot())
            return QFileIconProvider::type(info); // "Drive", from the path alone
        if (info.isDir())
            return QStringLiteral("Folder");
        const QMimeType mime =
            mimeTypes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    QMimeDatabase mimeTypes_;
};

// The toolkit's dialog keeps its history and last folder in a settings file of its own and
// reads it back at the next start. This program writes only its own settings file: the
// dialog's settings are pointed at a place where no file can be (below a device node), so
// nothing is read or written, and its state is kept in memory for the run instead.
void keepDialogSettingsInMemory()
{
    static const bool done = [] {
        for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(QSettings::NativeFormat, scope, QStringLiteral("/dev/null"));
        return true;
    }();
    (void)done;
}

} // namespace

bool SaveDialog::Execute(QWidget* owner)
{
    // On a palette display the toolkit has no paint engine, and drawing the dialog's name field
    // brings the program down: refuse instead, and the program goes on.
    if (screenImageFormat() == QImage::Format_Indexed8)
        throw Failure("Canvas does not allow drawing");
    keepDialogSettingsInMemory();
    NameOnlyIconProvider icons; // outlives the dialog, whose model uses it to the end
    QFileDialog dialog(owner, Title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&icons);
    if (!state_.isEmpty())
        dialog.restoreState(state_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(Filters);
    if (FilterIndex >= 1 && FilterIndex <= Filters.size())
        dialog.selectNameFilter(Filters.at(FilterIndex - 1));
    dialog.setDefaultSuffix(DefaultExt);
    dialog.selectFile(FileName);
    Placer placer(&dialog);
    struct KeepState {
        QFileDialog& dialog;
        QByteArray& state;
        ~KeepState() { state = dialog.saveState(); }
    } keepState{dialog, state_};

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
