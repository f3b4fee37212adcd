#pragma once
#include "PrintJob.h"
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>

// While it lives, the print dialog answers Print and each job goes to a PDF
// file of its own, named in `files` in the order printed; the dialog before
// comes back after.
class PrintedPdfs {
public:
    PrintedPdfs()
        : m_previous(printing::setPrintDialogHandler([this](QPrinter& printer) {
              printer.setOutputFormat(QPrinter::PdfFormat);
              printer.setOutputFileName(m_dir.filePath(QStringLiteral("%1.pdf").arg(files.size())));
              files << printer.outputFileName();
              return true;
          }))
    {
    }
    ~PrintedPdfs() { printing::setPrintDialogHandler(m_previous); }
    PrintedPdfs(const PrintedPdfs&) = delete;
    PrintedPdfs& operator=(const PrintedPdfs&) = delete;
    QStringList files;

private:
    QTemporaryDir m_dir;
    printing::PrintDialogHandler m_previous;
};
