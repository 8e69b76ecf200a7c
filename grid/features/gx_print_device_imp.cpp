/*
 * Manages the two byte blocks that describe a printer, names and mode, along with the drawing
 * context made from them. New blocks enter a device through CreateFromBytes, which drops the old
 * blocks and the old context together, so a cached context does not outlive its settings. Dialog
 * and print preparation first make the device's blocks the application's printer, let the user or
 * the view act, then take the result back. Contact with the printing system runs through one
 * shared set of hooks, and an unset hook is skipped.
 */
#include "grid/features/gx_print_device_imp.h"

#include <cstring>

#include "grid/engine/gx_library_state.h"
#include "grid/features/gx_wait_cursor.h"
#include "platform/drawing_context.h"
#include "platform/print_info.h"

// One set of hooks serves the whole program. It is returned by reference, so assigning a member
// replaces that hook for later calls.
GXPrintDeviceHooks& GXGetPrintDeviceHooks()
{
    static GXPrintDeviceHooks hooks;
    return hooks;
}

namespace {

// Null or zero-length input becomes an absent block, so an empty block is not stored as a present
// one.
GXDeviceBlock Copy(const std::uint8_t* bytes, std::size_t size)
{
    if (!bytes || size == 0)
        return std::nullopt;
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

// An absent block equals any input of size zero. The size test comes first, so memcmp does not
// read past the shorter block.
bool SameBlock(const GXDeviceBlock& held, const std::uint8_t* bytes, std::size_t size)
{
    if (!held)
        return size == 0;
    return held->size() == size && (size == 0 || std::memcmp(held->data(), bytes, size) == 0);
}

} // namespace

void CGXPrintDeviceImp::SetAppPrinter(CGXPrintDevice& device)
{
    GXDeviceBlock names, mode;
    GetDeviceHandles(device, names, mode);
    if (auto& hook = GXGetPrintDeviceHooks().setAppPrinter)
        hook(names, mode);
}

int CGXPrintDeviceImp::DoPrintDialog(CGXPrintDevice* device)
{
    if (!device)
        return 0;
    const CGXWaitCursor wait;
    device->NeedDefaults();
    // The dialog works on the application's printer, so the device's choice has to be put there
    // before it opens.
    SetAppPrinter(*device);
    auto& dialog = GXGetPrintDeviceHooks().printDialog;
    std::vector<std::uint8_t> names, mode;
    if (!dialog || !dialog(names, mode))
        return 0;
    CreateFromBytes(*device, names.data(), names.size(), mode.data(), mode.size());
    return 1;
}

int CGXPrintDeviceImp::DoPreparePrinting(platform::PrintClient& view, CGXPrintDevice* device,
                                         platform::PrintInfo& info)
{
    // Without a device there is nothing to hand over or take back; the view prepares on its own.
    if (!device)
        return view.DoPreparePrinting(info) ? 1 : 0;
    const CGXWaitCursor wait;
    device->NeedDefaults();
    SetAppPrinter(*device);
    if (!view.DoPreparePrinting(info))
        return 0;
    std::vector<std::uint8_t> names, mode;
    auto& appPrinter = GXGetPrintDeviceHooks().appPrinter;
    // The view may have changed the application's printer. The device is rebuilt only when the
    // bytes differ, because rebuilding throws away its printer context.
    if (appPrinter && appPrinter(names, mode) &&
        !CompareWithBytes(*device, names.data(), names.size(), mode.data(), mode.size()))
        CreateFromBytes(*device, names.data(), names.size(), mode.data(), mode.size());
    return 1;
}

void CGXPrintDeviceImp::CreateFromHandles(CGXPrintDevice& device, const GXDeviceBlock& names,
                                          const GXDeviceBlock& mode)
{
    // Copies first: the blocks may be the device's own.
    const std::vector<std::uint8_t> n = names ? *names : std::vector<std::uint8_t>{};
    const std::vector<std::uint8_t> m = mode ? *mode : std::vector<std::uint8_t>{};
    CreateFromBytes(device, n.data(), n.size(), m.data(), m.size());
}

void CGXPrintDeviceImp::CreateFromBytes(CGXPrintDevice& device, const std::uint8_t* names, std::size_t namesSize,
                                        const std::uint8_t* mode, std::size_t modeSize)
{
    // The input may point into the device's own blocks, so it is copied before DestroyDevice frees
    // them.
    GXDeviceBlock n = Copy(names, namesSize), m = Copy(mode, modeSize);
    DestroyDevice(device);
    device.m_devNames = std::move(n);
    device.m_devMode = std::move(m);
}

void CGXPrintDeviceImp::DestroyDevice(CGXPrintDevice& device)
{
    device.ResetPrinterDC();
    device.m_devNames.reset();
    device.m_devMode.reset();
}

void CGXPrintDeviceImp::GetDeviceBytes(const GXDeviceBlock& names, const GXDeviceBlock& mode,
                                       std::vector<std::uint8_t>& namesOut, std::vector<std::uint8_t>& modeOut)
{
    namesOut = names ? *names : std::vector<std::uint8_t>{};
    modeOut = mode ? *mode : std::vector<std::uint8_t>{};
}

void CGXPrintDeviceImp::GetDefaults(CGXPrintDevice& device)
{
    auto& hook = GXGetPrintDeviceHooks().getDefaults;
    std::vector<std::uint8_t> names, mode;
    if (!hook || !hook(names, mode))
        return; // the device stays as it was
    CreateFromBytes(device, names.data(), names.size(), mode.data(), mode.size());
}

// Creates the context on first use and caches it. The device keeps ownership, so the pointer is
// valid until the context is reset. A failed creation caches null, and the next call tries again.
platform::DrawingContext* CGXPrintDeviceImp::GetPrinterDC(CGXPrintDevice& device)
{
    if (device.m_pPrinterDC)
        return device.m_pPrinterDC.get();
    device.NeedDefaults();
    if (!device.m_devNames)
        return nullptr;
    if (auto& hook = GXGetPrintDeviceHooks().createDC)
        device.m_pPrinterDC = hook(device.m_devNames, device.m_devMode);
    return device.m_pPrinterDC.get();
}

void CGXPrintDeviceImp::ResetPrinterDC(CGXPrintDevice& device)
{
    device.m_pPrinterDC.reset();
}

// Hands out copies. A mode block without a names block is not reported: both outputs are then
// empty.
void CGXPrintDeviceImp::GetDeviceHandles(const CGXPrintDevice& device, GXDeviceBlock& names, GXDeviceBlock& mode)
{
    names.reset();
    mode.reset();
    if (!device.m_devNames)
        return;
    names = device.m_devNames;
    mode = device.m_devMode;
}

// Goes through bytes so that an absent block and an empty one compare equal.
bool CGXPrintDeviceImp::CompareWithHandles(const CGXPrintDevice& device, const GXDeviceBlock& names,
                                           const GXDeviceBlock& mode)
{
    std::vector<std::uint8_t> n, m;
    GetDeviceBytes(names, mode, n, m);
    return CompareWithBytes(device, n.data(), n.size(), m.data(), m.size());
}

bool CGXPrintDeviceImp::CompareWithBytes(const CGXPrintDevice& device, const std::uint8_t* names,
                                         std::size_t namesSize, const std::uint8_t* mode, std::size_t modeSize)
{
    return SameBlock(device.m_devNames, names, namesSize) && SameBlock(device.m_devMode, mode, modeSize);
}

void GXInstallPrintDevice()
{
    CGXLibraryState* state = GXGetLibraryState();
    state->InstallFeature(state->m_pPrintDeviceImp, [] { return new CGXPrintDeviceImp; });
}
