// The rich-text cell's editing window on Qt: a text editor over the cell, installed as the grid
// windows' rich-text box by GXInstallRichEditBox (called from the library's start-up).
#pragma once

void GXInstallRichEditBox();
