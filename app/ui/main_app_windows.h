// The window side of the application object: the program installs it before start-up.
#pragma once

// Start-up, exit, opening projects, command routing and the pre-translation of key and mouse presses
// of every application object of the process are done by the window library from here on.
void InstallMainAppWindows();
