// The system clipboard for the cell controls' Copy, Cut and Paste.
#pragma once

// Installs the clipboard that cell controls use (the Qt clipboard, by format name).
void GXInstallControlClipboard();
