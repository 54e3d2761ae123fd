// The one window of Qorvane.
#pragma once

#include <QWidget>
#include <memory>

namespace qorvane::app {

// Builds the main window with its labels, boxes and buttons, the buttons
// joined to their handlers. Controls are found by their object names
// (编辑框1, 按钮1, ...). The window is not shown yet.
std::unique_ptr<QWidget> createMainWindow();

// Moves the window to the middle of the screen it is on.
void centreOnScreen(QWidget& window);

}  // namespace qorvane::app
