#pragma once
#include <QtWidgets/QDialog>

class QTextBrowser;

// "Updates Vorna": the release notes shipped in the install folder
// (RelNotes.html), shown once after the program was updated.
class CRelNotesDialog : public QDialog {
    Q_OBJECT
public:
    explicit CRelNotesDialog(QWidget* parent = nullptr);
    // Loads the notes into the control; a missing file is reported and
    // leaves the control empty.
    bool OnInitDialog();
    // Start-up shows the notes with this.
    static void ShowReleaseNotes(QWidget* parent);

    static QString NotesFile();   // empty when the install folder is unknown
    QTextBrowser* m_richNotes;
};
