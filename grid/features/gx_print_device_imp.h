// The work behind the print device: copies, comparisons and the printer context of its blocks.
// What needs the printing system (the default printer, the printer's drawing context, the print
// dialog and the application's printer) goes through GXPrintDeviceHooks, which the window side
// sets; without them there is no default printer and no printer context.
#pragma once

#include <functional>
#include <memory>

#include "grid/engine/gx_print_device.h"

struct GXPrintDeviceHooks {
    // The default printer's blocks; false when there is no printer.
    std::function<bool(std::vector<std::uint8_t>& names, std::vector<std::uint8_t>& mode)> getDefaults;
    // A drawing context on the printer the blocks name; null when it cannot be made.
    std::function<std::unique_ptr<platform::DrawingContext>(const GXDeviceBlock& names, const GXDeviceBlock& mode)>
        createDC;
    // Makes the blocks the application's printer.
    std::function<void(const GXDeviceBlock& names, const GXDeviceBlock& mode)> setAppPrinter;
    // Runs the print dialog on the application's printer; true on OK with the chosen blocks.
    std::function<bool(std::vector<std::uint8_t>& names, std::vector<std::uint8_t>& mode)> printDialog;
    // The application's printer's blocks; false when there is none.
    std::function<bool(std::vector<std::uint8_t>& names, std::vector<std::uint8_t>& mode)> appPrinter;
};
GXPrintDeviceHooks& GXGetPrintDeviceHooks();

// The settings block's option that asks for text as bitmaps, set on fetched defaults.
inline constexpr std::uint8_t kGXTextAsBitmap = 1;

class CGXPrintDeviceImp : public CGXAbstractPrintDeviceImp {
public:
    void SetAppPrinter(CGXPrintDevice& device) override;
    int DoPrintDialog(CGXPrintDevice* device) override;
    int DoPreparePrinting(platform::PrintClient& view, CGXPrintDevice* device, platform::PrintInfo& info) override;
    void CreateFromHandles(CGXPrintDevice& device, const GXDeviceBlock& names, const GXDeviceBlock& mode) override;
    void CreateFromBytes(CGXPrintDevice& device, const std::uint8_t* names, std::size_t namesSize,
                         const std::uint8_t* mode, std::size_t modeSize) override;
    void DestroyDevice(CGXPrintDevice& device) override;
    void GetDeviceBytes(const GXDeviceBlock& names, const GXDeviceBlock& mode, std::vector<std::uint8_t>& namesOut,
                        std::vector<std::uint8_t>& modeOut) override;
    void GetDefaults(CGXPrintDevice& device) override;
    platform::DrawingContext* GetPrinterDC(CGXPrintDevice& device) override;
    void ResetPrinterDC(CGXPrintDevice& device) override;
    void GetDeviceHandles(const CGXPrintDevice& device, GXDeviceBlock& names, GXDeviceBlock& mode) override;
    bool CompareWithHandles(const CGXPrintDevice& device, const GXDeviceBlock& names,
                            const GXDeviceBlock& mode) override;
    bool CompareWithBytes(const CGXPrintDevice& device, const std::uint8_t* names, std::size_t namesSize,
                          const std::uint8_t* mode, std::size_t modeSize) override;
};

// Installs the print-device implementation into the library state (once).
void GXInstallPrintDevice();
