#pragma once
#include <QtCore/QString>
#include <functional>

class QWidget;

// File choosers. Tests install a handler that answers in place of the user
// (an empty answer is a cancel).
//
// A save chooser adds defaultSuffix (without its dot) to a name typed without
// one, and only then asks before replacing an existing file, so the question
// names the file that will really be written; No goes back to the chooser.
struct FileDialogRequest {
    bool save;
    QString caption;
    QString initialPath;
    QString filter;
};
using FileDialogHandler = std::function<QString(const FileDialogRequest&)>;

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& initialPath, const QString& filter,
                        const QString& defaultSuffix = {});
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& initialPath, const QString& filter);
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);
