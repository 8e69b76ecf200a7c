// The setup's and the uninstaller's names for the folder handles of the platform
// (platform/folder_handles.h): folders opened without following another user's link.
#pragma once

#include "platform/folder_handles.h"

namespace install {

using platform::FolderHandle;
using platform::MakeFolders;
using platform::MakeFoldersBelow;
using platform::OpenFileToWrite;
using platform::OpenFileToWriteAt;
using platform::OpenFolder;
using platform::OpenFolderBelow;
using platform::OpenFolderWithoutLinks;

} // namespace install
