#pragma once
#include <QtCore/QString>
#include <functional>

class QWidget;

// File choosers. Tests install a handler that answers in place of the user
// (an empty answer is a cancel).
struct FileDialogRequest {
    bool save;
    QString caption;
    QString initialPath;
    QString filter;
};
using FileDialogHandler = std::function<QString(const FileDialogRequest&)>;

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& initialPath, const QString& filter);
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& initialPath, const QString& filter);
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);
