// What the cell controls take from the grid engine, headless: the control's child list is its own
// to keep; a bitmap that cannot be loaded leaves nothing behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "grid/engine/gx_child.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_platform_hooks.h"

namespace {

class Part : public CGXChild {
public:
    using CGXChild::CGXChild;
    void Draw(platform::DrawingContext&, bool) override {}
};

// Keeps its children and its focus child itself.
class OwnChildren : public CGXControl {
public:
    using CGXControl::CGXControl;
    std::vector<std::unique_ptr<CGXChild>> kept;
    CGXChild* focus = nullptr;
    int AddChild(CGXChild* child) override
    {
        kept.emplace_back(child);
        return static_cast<int>(kept.size()) - 1;
    }
    CGXChild* GetChild(int index) const override
    {
        return index >= 0 && index < GetCount() ? kept[static_cast<std::size_t>(index)].get() : nullptr;
    }
    int GetCount() const override { return static_cast<int>(kept.size()); }
    CGXChild* GetFocusChild() const override { return focus; }
    void SetFocusChild(CGXChild* child) override { focus = child; }
};

TEST(EngineServices, AControlMayKeepItsChildPartsItself)
{
    OwnChildren control(nullptr);
    CGXControl& base = control;
    auto* first = new Part(&control);
    auto* second = new Part(&control);
    EXPECT_EQ(base.AddChild(first), 0);
    EXPECT_EQ(base.AddChild(second), 1);
    EXPECT_EQ(control.kept.size(), 2u);
    EXPECT_EQ(base.GetCount(), 2);
    EXPECT_EQ(base.GetChild(1), second);
    base.SetFocusChild(second);
    EXPECT_EQ(control.focus, second);
    EXPECT_EQ(base.GetFocusChild(), second);
    // The parts ask their control which of them has the mouse.
    EXPECT_TRUE(second->IsFocusChild());
    EXPECT_FALSE(first->IsFocusChild());
}

// A bitmap filled by an earlier load holds nothing after a load that fails: a missing resource or
// one that is no bitmap.
TEST(EngineServices, ASystemColourBitmapThatCannotBeLoadedHoldsNothing)
{
    const std::optional<std::vector<std::uint8_t>> missing, junk(std::vector<std::uint8_t>{1, 2, 3});
    for (const auto& resource : {missing, junk}) {
        GXBitmapResourceHook() = [&](const GXResourceName&) { return resource; };
        std::vector<std::uint8_t> bitmap{0x42, 0x4D, 7};
        EXPECT_FALSE(GXLoadSysColorBitmap(bitmap, {20027, {}}));
        EXPECT_TRUE(bitmap.empty());
    }
    GXBitmapResourceHook() = nullptr;
}

} // namespace
