#include "FileDialog.h"
#include <QtWidgets/QFileDialog>

namespace {
FileDialogHandler g_handler;
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler)
{
    std::swap(g_handler, handler);
    return handler;
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& initialPath, const QString& filter)
{
    if (g_handler)
        return g_handler({true, caption, initialPath, filter});
    // The dialog asks before replacing an existing file.
    return QFileDialog::getSaveFileName(parent, caption, initialPath, filter);
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& initialPath, const QString& filter)
{
    if (g_handler)
        return g_handler({false, caption, initialPath, filter});
    return QFileDialog::getOpenFileName(parent, caption, initialPath, filter);
}
