#pragma once
#include <QtCore/QString>

// The program's string table: numbered texts shown to the user.
enum StringId : int {
    IDS_OLE_INIT_FAILED = 100,
    IDS_TITLE_STOCK = 20036,
    IDS_LOW_RESOLUTION = 20043,
    IDS_LOW_COLORS = 20044,
    IDS_FAILED_OPEN_ARCHIVE = 20045,
    IDS_TITLE_MOVEMENTS = 20075,
    IDS_UNABLE_START_TRANSACTION = 20080,
    IDS_FAILED_SAVE_TRANSACTION = 20082,
    IDS_TITLE_REGISTRY = 20013,
    IDS_FAILED_OPEN_UNITS = 20059,
    IDS_HELP_ONLINE = 122,
    IDS_STATUS_VORNA = 123,
};

QString LoadString(int id);
