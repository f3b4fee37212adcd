#include "FileDialog.h"
#include "ModalHelper.h"
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace {
const QString kFilters = QStringLiteral("Spreadsheet file (*.csv);;Web file data (*.xml);;All files (*)");

// The user picks a file type in the save chooser, types a name and presses Save.
QString saveAs(const QString& folder, int type, const QString& typed)
{
    auto armed = WhenModal<QFileDialog>([type, typed](QFileDialog* d) {
        auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        types->setCurrentIndex(type);
        emit types->activated(type);
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
        d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save)->click();
    });
    return GetSaveFileName(nullptr, QStringLiteral("Export"), folder, kFilters, QStringLiteral("csv"));
}
}

TEST(FileDialogTest, ANameTypedWithoutTypeTakesTheTypeChosenInTheChooser)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        int type;
        const char* typed;
        const char* saved;
    } cases[] = {
        {0, "items", "items.csv"},
        {1, "catalogue", "catalogue.xml"},   // was catalogue.csv: a CSV file for an XML choice
        {1, "list.csv", "list.csv"},          // a type typed is kept
        {2, "notes", "notes.csv"},            // a filter of no type: the default one
    };
    for (const auto& c : cases)
        EXPECT_EQ(saveAs(dir.path(), c.type, QString::fromLatin1(c.typed)),
                  dir.filePath(QString::fromLatin1(c.saved)))
            << c.typed;
}
