#pragma once

// Connects the application object to the frame, the online services, the
// company data, the splash and the release notes, and registers the
// application's own ribbon commands. Called once before start-up.
void ConnectApplication();

// The record dialogs editors open for another subsystem's records (party,
// item), the movement editor that processing an order opens, the reading of
// the sale it makes for its documents, and the units-of-measure editor of the
// ribbon. Part of the above.
void ConnectRecordDialogs();
// Undoes ConnectRecordDialogs: nothing of it stays registered.
void DisconnectRecordDialogs();
