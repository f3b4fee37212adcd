/*
 * Runs three shell commands through the sweep harness. Each case has a name, a prepare step and an
 * act step. The barcode case feeds a pseudo-terminal set up as the reader, and checks that the
 * search mode is on before any code arrives. The backup case seeds a file under the name it saves
 * to. The company-data case shows every view before confirming the company data.
 */
#include "CommandSweep.h"
#include "CommandIds.h"
#include "CompanyDialogs.h"
#include "ProfileKeys.h"
#include "PtyPair.h"
#include <QtGui/QAction>

using sweep::User;
using sweep::UserCommand;

// The shell's own commands: the barcode reader's search, the backup and the
// company data (which reads every list again), each statement refused in
// turn.
class SweepShellTest : public SweepTest {};

TEST_P(SweepShellTest, BarcodeReaderFindsAnItem)
{
    // The pty is made before the sweep and both steps capture it by reference, so it must outlive
    // every step the sweep runs.
    Pty pty;
    ASSERT_TRUE(pty.ok());
    sweep({QStringLiteral("shell: the barcode reader's code (Find Barcode)"),
           [&pty](User& u) {
               u.show(VIEW_ARTICOLI);
               pty.setAsReader();
               Profile::writeInt(keys::Hardware, keys::LettData, 8);
               Profile::writeInt(keys::Hardware, keys::LettParity, 256);
               Profile::writeInt(keys::Hardware, keys::LettStop, 1);
               u.command(ID_FIND_BARCODE);
               // The prepare step records a problem instead of asserting, and the mode has to be
               // on before the act step sends any code.
               if (!u.frame()->findBarcodeMode())
                   u.problems << QStringLiteral("the barcode search mode is not on");
           },
           [&pty](User& u) {
               pty.send("4006381333931\r\n");
               // The frame's timer handler is called directly, so the line just sent is read
               // without waiting for a real timer.
               u.frame()->OnTimer(4);
           }});
}

TEST_P(SweepShellTest, Backup)
{
    if (GetParam() == Engine::PostgreSQL)
        GTEST_SKIP() << "a server database is backed up with the server's own tools";
    sweep({.name = QStringLiteral("shell: Backup Data"),
           .prepare = [](User& u) { u.show(VIEW_ARTICOLI); },
           .act = [](User& u) { u.command(ID_BACKUP_DATI); },
           .seeds = {{QStringLiteral("backup.db"), "an earlier backup"}},
           .saveAs = QStringLiteral("backup.db")});
}

TEST_P(SweepShellTest, CorporationDataReadsEveryListAgain)
{
    // Every view shown once, then the company data confirmed.
    sweep({QStringLiteral("shell: Corporation Data (every list read again)"),
           [](User& u) {
               Profile::writeString(keys::Azienda, keys::RagSoc, QStringLiteral("Ferramenta Rossi"));
               // The views are shown from the last index down to 0, so each one has been opened
               // once before the act step runs.
               for (int k = VIEW_COUNT - 1; k >= 0; --k)
                   u.show(k);
           },
           [](User& u) {
               // The handler is registered before the command, so the dialog the command opens is
               // accepted as soon as it shows.
               u.dialogs.on<QDialog>([](QDialog* d) { d->accept(); });
               u.command(ID_VIEW_DATAZ);
           }});
}

VORNA_INSTANTIATE_ENGINES(SweepShellTest);
