#include "FileDialog.h"
#include "MessageBox.h"
#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>

namespace {
FileDialogHandler g_handler;
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler)
{
    std::swap(g_handler, handler);
    return handler;
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& initialPath, const QString& filter,
                        const QString& defaultSuffix)
{
    QString start = initialPath;
    for (;;) {
        // The chooser's own question would name the file without its suffix.
        QString path = g_handler ? g_handler({true, caption, start, filter})
                                 : QFileDialog::getSaveFileName(parent, caption, start, filter, nullptr,
                                                                QFileDialog::DontConfirmOverwrite);
        if (path.isEmpty())
            return {};
        if (!defaultSuffix.isEmpty() && QFileInfo(path).suffix().isEmpty())
            path += u'.' + defaultSuffix;
        if (!QFileInfo::exists(path))
            return path;
        const QString question = QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                     .arg(QFileInfo(path).fileName());
        if (ShowMessage(question, MsgIcon::Warning, MsgButtons::YesNo, parent, caption) == IDYES)
            return path;
        start = path;
    }
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& initialPath, const QString& filter)
{
    if (g_handler)
        return g_handler({false, caption, initialPath, filter});
    return QFileDialog::getOpenFileName(parent, caption, initialPath, filter);
}
