#pragma once

#include <functional>

#include "ui/singleinstance.h"

class TMainForm;

// The window program once its QApplication and language exist: the one-copy check (a second copy
// hands `files` over and ends), the window with `files` in its list, the signals that end it, and
// the event loop. Gives the exit status. `shown`, when given, is called once the window is shown
// and the event loop runs: where a test drives the program as its user would.
int RunProgram(const TPathList& files, const std::function<void(TMainForm&)>& shown = {});
