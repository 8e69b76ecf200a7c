// The printer selection a grid's parameter object can carry: private copies of the printer's
// names block and settings block, and the printer's drawing context made from them on demand.
// The work is done by the installed print-device implementation; without one the operations do
// nothing and answer empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "grid/engine/gx_abstract_imp.h"
#include "platform/archive.h"

namespace platform {
class DrawingContext;
class PrintClient;
struct PrintInfo;
} // namespace platform
class CGXPrintDevice;

// A memory block of the device: present (possibly empty) or absent.
using GXDeviceBlock = std::optional<std::vector<std::uint8_t>>;

class CGXAbstractPrintDeviceImp : public CGXNoObject {
public:
    // The application's printer becomes the device's.
    virtual void SetAppPrinter(CGXPrintDevice& device) = 0;
    // Runs the print dialog on the device's printer; on OK the dialog's choice goes into the device.
    // Answers the dialog's result (0 cancelled, 1 OK).
    virtual int DoPrintDialog(CGXPrintDevice* device) = 0;
    // A view's print preparation with the device's printer: the device's printer becomes the
    // application's, the view prepares (its printer dialog unless the print is direct), and a printer
    // chosen there goes into the device. Without a device only the view prepares. Answers 0 when the
    // view's preparation failed, else 1.
    virtual int DoPreparePrinting(platform::PrintClient& view, CGXPrintDevice* device, platform::PrintInfo& info) = 0;
    virtual void CreateFromHandles(CGXPrintDevice& device, const GXDeviceBlock& names, const GXDeviceBlock& mode) = 0;
    virtual void CreateFromBytes(CGXPrintDevice& device, const std::uint8_t* names, std::size_t namesSize,
                                 const std::uint8_t* mode, std::size_t modeSize) = 0;
    virtual void DestroyDevice(CGXPrintDevice& device) = 0;
    virtual void GetDeviceBytes(const GXDeviceBlock& names, const GXDeviceBlock& mode,
                                std::vector<std::uint8_t>& namesOut, std::vector<std::uint8_t>& modeOut) = 0;
    virtual void GetDefaults(CGXPrintDevice& device) = 0;
    virtual platform::DrawingContext* GetPrinterDC(CGXPrintDevice& device) = 0;
    virtual void ResetPrinterDC(CGXPrintDevice& device) = 0;
    virtual void GetDeviceHandles(const CGXPrintDevice& device, GXDeviceBlock& names, GXDeviceBlock& mode) = 0;
    virtual bool CompareWithHandles(const CGXPrintDevice& device, const GXDeviceBlock& names,
                                    const GXDeviceBlock& mode) = 0;
    virtual bool CompareWithBytes(const CGXPrintDevice& device, const std::uint8_t* names, std::size_t namesSize,
                                  const std::uint8_t* mode, std::size_t modeSize) = 0;
};

class CGXPrintDevice : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXPrintDevice)
public:
    CGXPrintDevice();
    CGXPrintDevice(const CGXPrintDevice& other);
    CGXPrintDevice& operator=(const CGXPrintDevice& other);
    ~CGXPrintDevice() override;

    // Version WORD 1, then the names block and the settings block, each as a DWORD size and its
    // bytes (size 0 for none). A reader refuses another version (bad schema) and sizes larger than
    // the bytes present (end of file) before it allocates anything.
    void Serialize(platform::Archive& ar) override;

    void CreateFromHandles(const GXDeviceBlock& names, const GXDeviceBlock& mode);
    void CreateFromBytes(const std::uint8_t* names, std::size_t namesSize, const std::uint8_t* mode,
                         std::size_t modeSize);
    void GetDeviceBytes(std::vector<std::uint8_t>& names, std::vector<std::uint8_t>& mode) const;
    void GetDefaults();
    // The defaults when no names block is held.
    void NeedDefaults();
    virtual platform::DrawingContext* GetPrinterDC();
    virtual void ResetPrinterDC();
    void GetDeviceHandles(GXDeviceBlock& names, GXDeviceBlock& mode) const;
    bool CompareWithHandles(const GXDeviceBlock& names, const GXDeviceBlock& mode) const;
    bool CompareWithBytes(const std::uint8_t* names, std::size_t namesSize, const std::uint8_t* mode,
                          std::size_t modeSize) const;
    void DestroyDevice();

    // The blocks (absent: none) and the cached printer context.
    GXDeviceBlock m_devNames;
    GXDeviceBlock m_devMode;
    std::unique_ptr<platform::DrawingContext> m_pPrinterDC;
    CGXAbstractPrintDeviceImp* m_pImp = nullptr;
};
