// The MEASUREMENTS node: the one child of the project root under which every measurement arrives. It
// starts the imports and receives pasted or dropped measurement data.
#pragma once

#include <functional>
#include <memory>

#include "project/tree_item.h"

class CProjectRoot;

class CMeasurementBucket : public CTreeItem {
    DECLARE_ARCHIVE_SERIAL(CMeasurementBucket)

public:
    static constexpr const char* kInstrumentDataFormat = "InstrumentData Clipformat";
    static constexpr unsigned IDR_MEASUREMENTS = 155;
    static constexpr unsigned ID_IMPORT_RS232 = 32774;
    static constexpr unsigned ID_IMPORT_PCCARD = 33001;
    static constexpr unsigned ID_IMPORT_APPLICATIONS = 33071;
    static constexpr unsigned ID_EDIT_COPY = 57634;
    static constexpr unsigned ID_EDIT_CUT = 57635;
    static constexpr unsigned ID_EDIT_PASTE = 57637;

    CMeasurementBucket();
    // The last child of root, named "Measurements", bitmaps 134 and 135.
    explicit CMeasurementBucket(CProjectRoot* root);

    int RefuseLabelEdit() override { return 1; }
    int GetContextMenu(unsigned* menuId) override;
    int CanDrag() override { return 0; }
    std::uint32_t AcceptsDataObject(CTreeDataObject* data, std::uint32_t keyState) override;
    // Measurement data become a new collection "Pasted Node" with one measurement; refused data create
    // nothing.
    int DropDataObject(CTreeDataObject* data, std::uint32_t flag) override;

    bool ImportViaRS232(bool show);
    bool ImportFromPCCard(bool show);
    bool ImportFromApplications(bool show);

    // The three imports: each returns whether anything was imported; show brings new measurements into
    // view. The import folder installs them at start-up (CDataCapture::Register); without them an
    // import command does nothing.
    struct Imports {
        std::function<bool(CMeasurementBucket*, bool)> viaRS232, fromPCCard, fromApplications;
    };
    static Imports s_imports;

    // The clipboard's data for Paste, or null; set by the window side.
    static std::function<std::unique_ptr<CTreeDataObject>()> s_clipboardData;
    // A number that changes whenever the clipboard's content does; set by the window side. Without it
    // the Paste item's state is worked out anew on every update.
    static std::function<std::uint64_t()> s_clipboardSequence;

    // The bitmap of a collection made from data of this kind (0 to 5; others as kind 0).
    static unsigned CollectionBitmapOfDataKind(int dataKind);

private:
    void InstallCommands();
    bool ClipboardCanBePasted() const;
};
