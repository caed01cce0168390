#include "platform/ui/SaveDialog.h"

#include "platform/system/Failure.h"
#include "platform/x11/WindowPlacement.h"
#include "platform/x11/WindowSystem.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSettings>

namespace platform {
namespace {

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
        const QMimeType mime
            = mimeTypes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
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

// A name typed without an extension gets the one of the entry selected when the user confirms
// ("*.jpg" gives a JPEG file), the default extension under an entry such as "*.*". The
// toolkit's own default suffix ignores the selected entry.
class SuffixByFilterDialog : public QFileDialog {
public:
    SuffixByFilterDialog(QWidget* owner, const QString& title, const QString& fallback)
        : QFileDialog(owner, title), fallback_(fallback)
    {
    }

    void accept() override
    {
        const QString suffix = QFileInfo(selectedNameFilter()).suffix();
        setDefaultSuffix(suffix.isEmpty() || suffix.contains(QLatin1Char('*')) ? fallback_
                                                                               : suffix);
        QFileDialog::accept();
    }

private:
    QString fallback_;
};

} // namespace

bool SaveDialog::Execute(QWidget* owner)
{
    // On a palette display the toolkit has no paint engine, and drawing the dialog's name field
    // brings the program down: refuse instead, and the program goes on.
    if (screenImageFormat() == QImage::Format_Indexed8)
        throw Failure("Canvas does not allow drawing");
    keepDialogSettingsInMemory();
    NameOnlyIconProvider icons; // outlives the dialog, whose model uses it to the end
    SuffixByFilterDialog dialog(owner, Title, DefaultExt);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&icons);
    if (!state_.isEmpty())
        dialog.restoreState(state_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(Filters);
    if (FilterIndex >= 1 && FilterIndex <= Filters.size())
        dialog.selectNameFilter(Filters.at(FilterIndex - 1));
    dialog.selectFile(FileName);
    // Horizontally centred with a third of the free height above it.
    placeOnPrimaryScreen(&dialog, {3, {}});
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
