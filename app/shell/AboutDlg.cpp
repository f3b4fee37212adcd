/*
 * Builds the about box: the program picture on a white square beside the version text, above a
 * single OK button that accepts the dialog.
 */
#include "AboutDlg.h"
#include "ProgramPicture.h"
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Information about ..."));
    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture"));
    // Auto-fill is needed for the palette's white Window colour to be painted behind the picture.
    picture->setAutoFillBackground(true);
    QPalette pal = picture->palette();
    pal.setColor(QPalette::Window, Qt::white);
    picture->setPalette(pal);
    picture->setPixmap(ProgramPicture(64));
    // The 64-pixel picture sits centred in a 72-pixel square, leaving a white margin of 4 pixels
    // on each side.
    picture->setFixedSize(72, 72);
    picture->setAlignment(Qt::AlignCenter);
    row->addWidget(picture);
    auto* text = new QLabel(QStringLiteral("Dorvane Vorna version 5.4"), this);
    text->setObjectName(QStringLiteral("version"));
    row->addWidget(text, 1);
    top->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    top->addWidget(buttons);
}
