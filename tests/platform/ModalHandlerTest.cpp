// The test helper that answers modal dialogs: a handler acts only while the
// guard that armed it lives, so none can fire in a later test or in a later
// pass of a loop, with references into a frame that is gone.
#include "ModalHelper.h"
#include <QtWidgets/QDialog>
#include <gtest/gtest.h>

TEST(ModalHandlerTest, AHandlerActsOnlyWhileItsGuardLives)
{
    int gone = 0, replaced = 0, held = 0;
    for (int pass = 0; pass < 2; ++pass) {
        // Armed in a pass whose dialog never opens.
        auto armed = WhenModal<QDialog>([&](QDialog* d) {
            ++gone;
            d->reject();
        });
        EXPECT_TRUE(armed.armed());
    }
    auto handler = WhenModal<QDialog>([&](QDialog* d) {
        ++replaced;
        d->reject();
    });
    handler = WhenModal<QDialog>([&](QDialog* d) {
        ++held;
        d->accept();
    });
    QDialog dialog;
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(held, 1);
    EXPECT_EQ(gone, 0);
    EXPECT_EQ(replaced, 0);
    EXPECT_FALSE(handler.armed());
}
