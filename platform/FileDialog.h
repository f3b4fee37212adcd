#pragma once
#include <QtCore/QString>
#include <functional>

class QWidget;

// File choosers. Tests install a handler that answers in place of the user
// (an empty answer is a cancel).
//
// A save chooser given a defaultSuffix (without its dot) adds to a name typed
// without one the type of the filter chosen, else defaultSuffix, and only
// then asks before replacing an existing file, so the question names the file
// that will really be written; No goes back to the chooser.
struct FileDialogRequest {
    bool save;
    QString caption;
    QString initialPath;
    QString filter;
};
using FileDialogHandler = std::function<QString(const FileDialogRequest&)>;

// Where a file dialog starts: the folder the user last chose a file in, else
// the user's documents folder (never the program's working folder). A bare
// file name is proposed in that folder.
QString StartPath(const QString& fileName = {});
// Remembers the folder of a chosen file for the next dialog.
void RememberFolder(const QString& chosenFile);

// Both start as StartPath says when initialPath is empty or a bare name, and
// remember the folder of the file chosen.
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& initialPath, const QString& filter,
                        const QString& defaultSuffix = {});
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& initialPath, const QString& filter);
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);
