#pragma once
#include <QtCore/QProcess>
#include <QtCore/QString>

// The text of a PDF as pdftotext lays it out; empty when pdftotext is missing.
inline QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
