// The grids of these tests start as the program's do: after the grid library's start-up (the
// windows that need the library's cell controls and features run the whole start-up themselves).
#include <gtest/gtest.h>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_library_state.h"

namespace {

class GridLibraryStart : public ::testing::Environment {
public:
    void SetUp() override { GXInitLibrary(nullptr); }
};

[[maybe_unused]] const ::testing::Environment* const kLibraryStart =
    ::testing::AddGlobalTestEnvironment(new GridLibraryStart);

} // namespace
