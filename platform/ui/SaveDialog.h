#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

// The save-file dialog and its settings, kept between showings.
class SaveDialog {
public:
    QString Title;
    QString DefaultExt = QStringLiteral("bmp");
    QStringList Filters{QStringLiteral("*.bmp"), QStringLiteral("*.jpg"), QStringLiteral("*.*")};
    int FilterIndex = 1; // counted from 1
    QString FileName; // proposed name in, full path of the chosen file out

    // Runs the dialog modally over owner: asks before replacing a file, accepts only an
    // existing folder, and opens horizontally centred on the primary screen with a third of
    // the free height above it. True when the user confirmed a file. Throws
    // Failure("Canvas does not allow drawing") on a palette display, where it cannot be drawn.
    bool Execute(QWidget* owner);

private:
    QByteArray state_; // the dialog's history, folder and layout, for this run only
};

} // namespace platform
