#include "FileDialog.h"
#include "MessageBox.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QFileDialog>

namespace {
FileDialogHandler g_handler;
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler)
{
    std::swap(g_handler, handler);
    return handler;
}

QString StartPath(const QString& fileName)
{
    QString folder = Profile::getString(keys::Settings, keys::LastFolder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return fileName.isEmpty() ? folder : QDir(folder).filePath(fileName);
}

void RememberFolder(const QString& chosenFile)
{
    if (chosenFile.isEmpty())
        return;
    const QString folder = QFileInfo(chosenFile).absolutePath();
    if (QFileInfo(folder).isDir())
        Profile::writeString(keys::Settings, keys::LastFolder, folder);
}

namespace {
QString startingAt(const QString& initialPath)
{
    if (initialPath.isEmpty() || QFileInfo(initialPath).isRelative())
        return StartPath(initialPath);
    return initialPath;
}

// The file type a filter such as "Web file data (*.xml)" names, without its
// dot; empty for one that names none ("*", "*.*").
QString filterSuffix(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9_]+)"));
    return pattern.match(filter).captured(1);
}

QString remembered(const QString& chosen)
{
    RememberFolder(chosen);
    return chosen;
}
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& initialPath, const QString& filter,
                        const QString& defaultSuffix)
{
    QString start = startingAt(initialPath);
    QString chosenFilter;   // kept when the chooser opens again after a No
    for (;;) {
        // The chooser's own question would name the file without its suffix.
        QString path = g_handler ? g_handler({true, caption, start, filter})
                                 : QFileDialog::getSaveFileName(parent, caption, start, filter, &chosenFilter,
                                                                QFileDialog::DontConfirmOverwrite);
        if (path.isEmpty())
            return {};
        // A name typed without a type takes the type of the filter chosen, so
        // "Web file data (*.xml)" and "catalogue" give catalogue.xml.
        if (!defaultSuffix.isEmpty() && QFileInfo(path).suffix().isEmpty()) {
            const QString chosen = filterSuffix(chosenFilter);
            path += u'.' + (chosen.isEmpty() ? defaultSuffix : chosen);
        }
        if (!QFileInfo::exists(path))
            return remembered(path);
        const QString question = QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                     .arg(QFileInfo(path).fileName());
        if (ShowMessage(question, MsgIcon::Warning, MsgButtons::YesNo, parent, caption) == IDYES)
            return remembered(path);
        start = path;
    }
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& initialPath, const QString& filter)
{
    const QString start = startingAt(initialPath);
    if (g_handler)
        return remembered(g_handler({false, caption, start, filter}));
    return remembered(QFileDialog::getOpenFileName(parent, caption, start, filter));
}
