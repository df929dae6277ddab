// Where the client's own tool windows open.
#pragma once

class QWidget;

// Moves Form (not yet shown) so that it opens centred over the main window;
// nothing when there is no main window.
void PlaceOverMainWindow(QWidget* Form);
