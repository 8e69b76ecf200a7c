/*
 * Keeps a grid's printer selection and streams it, while the real printer work is forwarded to the
 * implementation that the constructor takes from the library state. Both copying and loading end
 * in its CreateFromHandles or CreateFromBytes, which receive the device itself to fill. The
 * implementation must outlive the device, because destruction calls it too.
 */
#include "grid/engine/gx_print_device.h"

#include "grid/engine/gx_library_state.h"
#include "platform/drawing_context.h"

IMPLEMENT_ARCHIVE_SERIAL(CGXPrintDevice, platform::ArchiveObject, 1)

CGXPrintDevice::CGXPrintDevice() : m_pImp(GXGetLibraryState()->m_pPrintDeviceImp) {}

// Delegating to the default constructor sets m_pImp first; CreateFromHandles would do nothing
// without it.
CGXPrintDevice::CGXPrintDevice(const CGXPrintDevice& other) : CGXPrintDevice()
{
    CreateFromHandles(other.m_devNames, other.m_devMode);
}

CGXPrintDevice& CGXPrintDevice::operator=(const CGXPrintDevice& other)
{
    if (&other != this)
        CreateFromHandles(other.m_devNames, other.m_devMode);
    return *this;
}

// Defined here, where DrawingContext is a complete type, as the unique_ptr holding the context
// needs for its delete.
CGXPrintDevice::~CGXPrintDevice()
{
    DestroyDevice();
}

namespace {

// An absent block and an empty one are both written as size 0, so a reader can't tell them apart.
// A 3-byte block takes 7 bytes: four for the size, then its data.
void WriteBlock(platform::Archive& ar, const GXDeviceBlock& block)
{
    const std::uint32_t size = block ? static_cast<std::uint32_t>(block->size()) : 0;
    ar << size;
    if (size)
        ar.Write(block->data(), size);
}

std::vector<std::uint8_t> ReadBlock(platform::Archive& ar)
{
    std::uint32_t size = 0;
    ar >> size;
    // A size larger than what is left is refused before anything is allocated.
    ar.CheckCount(size, 1);
    std::vector<std::uint8_t> bytes(size);
    if (size)
        ar.Read(bytes.data(), size);
    return bytes;
}

} // namespace

void CGXPrintDevice::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << std::uint16_t{1};
        WriteBlock(ar, m_devNames);
        WriteBlock(ar, m_devMode);
        return;
    }
    std::uint16_t version = 0;
    ar >> version;
    if (version != 1)
        throw platform::ArchiveException(platform::ArchiveException::badSchema);
    // Both blocks are read before the device is touched, so an archive that ends early throws and
    // leaves the old selection in place.
    const std::vector<std::uint8_t> names = ReadBlock(ar);
    const std::vector<std::uint8_t> mode = ReadBlock(ar);
    CreateFromBytes(names.data(), names.size(), mode.data(), mode.size());
}

void CGXPrintDevice::CreateFromHandles(const GXDeviceBlock& names, const GXDeviceBlock& mode)
{
    if (m_pImp)
        m_pImp->CreateFromHandles(*this, names, mode);
}

void CGXPrintDevice::CreateFromBytes(const std::uint8_t* names, std::size_t namesSize, const std::uint8_t* mode,
                                     std::size_t modeSize)
{
    if (m_pImp)
        m_pImp->CreateFromBytes(*this, names, namesSize, mode, modeSize);
}

void CGXPrintDevice::GetDeviceBytes(std::vector<std::uint8_t>& names, std::vector<std::uint8_t>& mode) const
{
    // Cleared first so that a caller's old bytes don't pass for an answer when no implementation
    // is installed.
    names.clear();
    mode.clear();
    if (m_pImp)
        m_pImp->GetDeviceBytes(m_devNames, m_devMode, names, mode);
}

void CGXPrintDevice::GetDefaults()
{
    if (m_pImp)
        m_pImp->GetDefaults(*this);
}

void CGXPrintDevice::NeedDefaults()
{
    if (!m_devNames)
        GetDefaults();
}

platform::DrawingContext* CGXPrintDevice::GetPrinterDC()
{
    return m_pImp ? m_pImp->GetPrinterDC(*this) : nullptr;
}

void CGXPrintDevice::ResetPrinterDC()
{
    if (m_pImp)
        m_pImp->ResetPrinterDC(*this);
    else
        m_pPrinterDC.reset();
}

void CGXPrintDevice::GetDeviceHandles(GXDeviceBlock& names, GXDeviceBlock& mode) const
{
    names.reset();
    mode.reset();
    if (m_pImp)
        m_pImp->GetDeviceHandles(*this, names, mode);
}

bool CGXPrintDevice::CompareWithHandles(const GXDeviceBlock& names, const GXDeviceBlock& mode) const
{
    return m_pImp && m_pImp->CompareWithHandles(*this, names, mode);
}

bool CGXPrintDevice::CompareWithBytes(const std::uint8_t* names, std::size_t namesSize, const std::uint8_t* mode,
                                      std::size_t modeSize) const
{
    return m_pImp && m_pImp->CompareWithBytes(*this, names, namesSize, mode, modeSize);
}

// Without an implementation the context is released before the blocks it was made from.
void CGXPrintDevice::DestroyDevice()
{
    if (m_pImp)
        m_pImp->DestroyDevice(*this);
    else {
        m_pPrinterDC.reset();
        m_devNames.reset();
        m_devMode.reset();
    }
}
