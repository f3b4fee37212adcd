#pragma once

// Marks a data dialog as open for as long as it lives. Dialogs nest, so the
// application keeps a count: the update check waits until the last one closes.
class DataDialogGuard {
public:
    DataDialogGuard();
    ~DataDialogGuard();
    DataDialogGuard(const DataDialogGuard&) = delete;
    DataDialogGuard& operator=(const DataDialogGuard&) = delete;
};
