// The measurement node of the project tree: it owns one measurement's data container, keeps the node's
// sub-storage in the project file open, writes the node record into the project archive and keeps the
// display settings that all views of the measurement share. The profile and total documents are the
// two concrete measurement nodes that converters, paste and the project reader create.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/compound_file_status.h"
#include "project/range.h"
#include "project/split_position.h"
#include "project/tree_item.h"
#include "project/view_settings.h"
#include "values/spectrum.h"

namespace platform {
class CompoundStorage;
}
class CInstrumentData;
class CMarkerList;
class CMeasurementInfo;
class CMemoryDataObject;

// A plain menu item appended by the marker menus (text and command id).
struct CMenuItemEntry {
    std::string text;
    unsigned command = 0;
};

// Data kind of a new container from the document kind, and the document kind of existing data.
std::int32_t InstrumentDataKind(std::int32_t docKind);
std::int32_t DocKindFromDataKind(std::int32_t dataKind);

class CInstrumentDoc : public CTreeItem {
    DECLARE_ARCHIVE_SERIAL(CInstrumentDoc)

public:
    static constexpr std::uint32_t kSchema = 1;
    static constexpr std::int32_t kRecordVersion = 7;
    static constexpr std::uint32_t kVersionMark = 0x80000000u;
    static constexpr std::intptr_t kHintScaling = 0x10000000;
    static constexpr std::intptr_t kHintSaved = 0x2000000;

    static constexpr unsigned IDR_INSTRUMENT = 190;
    static constexpr unsigned ID_OPEN = 32884;
    static constexpr unsigned ID_RENAME = 32885;
    static constexpr unsigned ID_DELETE = 32886;
    static constexpr unsigned ID_PROPERTIES = 33067;
    static constexpr unsigned ID_EXPORT = 33061;
    static constexpr unsigned ID_EDIT_COPY = 57634;
    static constexpr unsigned ID_EDIT_CUT = 57635;
    static constexpr unsigned ID_NEW_MARKER = 33105;

    // A new measurement under parent with a new container and a new sub-storage of the project.
    CInstrumentDoc(std::int32_t kind, CTreeItem* parent, const std::string& name, unsigned imageId,
                   unsigned selImageId, CTreeItem* after = nullptr, int where = kInsertLast);
    // A node around existing data and their storage (paste and drop); takes over the caller's reference
    // on data.
    CInstrumentDoc(CTreeItem* parent, std::shared_ptr<platform::CompoundStorage> storage,
                   CInstrumentData* data, const std::string& name);
    // For the archive.
    CInstrumentDoc();
    ~CInstrumentDoc() override;

    // ---- the document's own operations ----
    virtual std::int32_t GetDocKind() const { return m_nKind; }
    virtual CInstrumentData* GetDataContainer() const { return m_pData; }
    virtual CInstrumentData* GetInstrumentData() const { return m_pData; }
    virtual void AppendMarkerMenu(std::vector<CMenuItemEntry>& menu, bool noSound);
    virtual void AppendRangeMarkerMenu(std::vector<CMenuItemEntry>& menu, const CRange& range);
    virtual void AppendSoundMarkerMenu(std::vector<CMenuItemEntry>& menu, const CRange& range);
    // Removes the reference spectrum of target and puts in this document's spectrum (through
    // s_insertReference; nothing while none is installed).
    virtual void InsertReference(CInstrumentDoc* target, const CRange* range, const CMarkerList* ranges,
                                 std::int32_t freqWeighting, bool removeOnly);
    // The reference spectrum is built of derived-quantity functions: derived/reference_spectrum.cpp
    // installs it at start-up.
    using InsertReferenceFunction = void (*)(CInstrumentDoc& source, CInstrumentDoc* target, const CRange* range,
                                             const CMarkerList* ranges, std::int32_t freqWeighting,
                                             bool removeOnly);
    static InsertReferenceFunction s_insertReference;
    // Reads the oldest node record (profile and total documents of schema 1).
    virtual void SerializeFlat(platform::Archive& ar);

    std::int32_t GetStateFlag() const { return m_nStateFlag; }
    bool SetMeasurementInfo(CMeasurementInfo* info);
    CMeasurementInfo* GetMeasurementInfo() const;
    void LoadScaling(bool store);
    // While one lives (on this thread), new documents take the scaling defaults and the local time
    // zone read when the first of them began instead of reading them for each document; storing the
    // scaling defaults updates what they take. An import run holds one around all its conversions.
    class SettingsReadOnce {
    public:
        SettingsReadOnce();
        ~SettingsReadOnce();
        SettingsReadOnce(const SettingsReadOnce&) = delete;
        SettingsReadOnce& operator=(const SettingsReadOnce&) = delete;

    private:
        bool m_bOutermost;
    };
    void SetScaling(std::int32_t scaling, std::int32_t dBEng, std::int32_t unit, std::int32_t showDataAs);
    // Copies the four FFT choices (not the reference offset) to the sibling documents and tells every
    // view of this one (hint 0x10000000); with asDefault they become the defaults of new documents.
    void ApplyScaling(bool asDefault);
    // The reference spectrum's offset in dB, added to parameter 111 wherever it is shown or exported.
    // Kept while the document lives (the project file has no place for it); a value that is not finite
    // counts as 0, and one beyond +-1000 dB (where every level is already out of range) is held there.
    double GetReferenceOffset() const { return m_dReferenceOffset; }
    void SetReferenceOffset(double dB);
    // Back to 0.0 (a reference spectrum was added, replaced or removed); true when it was not 0.
    bool ResetReferenceOffset();
    // Offers the node's data: the rendered measurement, the name as text and the private tree block.
    int PrepareDataSource(CMemoryDataObject& source);
    // A new container from pasted or dropped data, loaded from the storage given (or a new sub-storage
    // of the project); null when the data are refused. Nothing of a refused paste stays behind.
    static CInstrumentData* CreateDataFromDataObject(const CTreeDataObject& object,
                                                     std::shared_ptr<platform::CompoundStorage> storage);

    void Serialize(platform::Archive& ar) override;
    // The end of a project save that wrote this node. A good save moves the node onto the storage it
    // wrote in the saved file; a failed one leaves it on the storage it came from, under its former
    // name, and removes the storage that the save made for it.
    void EndSave(bool succeeded);

    // ---- tree node ----
    int GetDataSource(std::unique_ptr<CTreeDataObject>* out) override;
    void Properties() override;
    void OnDelete() override;
    void AddPrintItems(std::vector<CPrintItem*>& items) override;

    // ---- state ----
    const std::string& GetStorageName() const { return m_strStorageName; }
    const std::shared_ptr<platform::CompoundStorage>& GetStorage() const { return m_storage; }
    CSplitPosition& GetSplitPosition() { return m_splitPosition; }
    std::vector<std::unique_ptr<CViewSettings>>& GetViewSettings() { return m_viewSettings; }
    std::vector<std::unique_ptr<CExtraViewSettings>>& GetExtraViewSettings() { return m_extraViewSettings; }
    std::int32_t GetScaling() const { return m_nScaling; }
    std::int32_t GetDBEng() const { return m_nDBEng; }
    std::int32_t GetUnit() const { return m_nUnit; }
    std::int32_t GetShowDataAs() const { return m_nShowDataAs; }
    std::uint32_t m_spectrumSettings[2] = {0, 0};
    CSpectrum& GetRangeSpectrum() { return m_rangeSpectrum; }

    // The window side: puts data on the clipboard; which view kind has the focus (1 spectrum,
    // 2 statistics, 3 history, 4 grid, 0 none); runs the header's property sheet (true on OK); asks the
    // split frame of the first view to fill the split position when its layout changed.
    static std::function<void(std::unique_ptr<CTreeDataObject>)> s_setClipboard;
    static std::function<int(CInstrumentDoc&)> s_focusedViewKind;
    static std::function<bool(CInstrumentDoc&)> s_editProperties;
    static std::function<void(CInstrumentDoc&)> s_fillSplitPosition;

protected:
    // The handlers every measurement shares (open, copy, cut, rename, delete, properties, export).
    static const platform::CommandTable& InstrumentCommands();

    std::int32_t m_nStateFlag = 0;
    std::int32_t m_nKind = 0;

private:
    void InstallCommands();
    void Copy();
    void WriteData(platform::Archive& ar);
    void OpenStorageForRecord();

    std::string m_strStorageName;
    std::shared_ptr<platform::CompoundStorage> m_storage;
    // Between the node's record and the end of the save: the storage the save wrote the data in, when it
    // is not the node's own (another file's, or one made for the node), and what the node had before.
    struct SavedStorage {
        std::shared_ptr<platform::CompoundStorage> storage;
        std::weak_ptr<platform::CompoundStorage> root; // the storage being saved
        std::string previousName;
        bool made = false; // made by this save: it goes again when the save fails
    };
    std::unique_ptr<SavedStorage> m_pSavedStorage;
    CInstrumentData* m_pData = nullptr; // one reference held
    CSplitPosition m_splitPosition;
    std::vector<std::unique_ptr<CViewSettings>> m_viewSettings;
    std::vector<std::unique_ptr<CExtraViewSettings>> m_extraViewSettings;
    std::int32_t m_nScaling = 0;
    std::int32_t m_nDBEng = 0;
    std::int32_t m_nUnit = 0;
    std::int32_t m_nShowDataAs = 2;
    double m_dReferenceOffset = 0.0;
    CSpectrum m_rangeSpectrum{1, -1};
};

// The command range of the rating-level targets: one id per target from 32894; the item of 32994 is
// where a view's menu takes them. A list holds at most 100 targets (the ids of the range).
inline constexpr unsigned ID_RATING_TARGET_FIRST = 32894;
inline constexpr unsigned ID_RATING_TARGET_LAST = 32993;
inline constexpr unsigned ID_RATING_TARGET_ANCHOR = 32994;
inline constexpr std::size_t kMaxRatingTargets = 100;
inline constexpr unsigned IDS_INSERT_INTO = 205;

// Fills targets for a target menu of doc (mode 1: every node that matches doc; mode 0: every node
// that accepts and matches it), in tree pre-order from the top-level node, at most 100, then inserts
// one item per target (its name, 32894 + i) before the item of 32994, or at the end without one.
// Returns the number of targets.
int BuildRatingTargets(CInstrumentDoc& doc, std::vector<CTreeItem*>& targets,
                       std::vector<CMenuItemEntry>& menu, bool mode);

class CProfileDoc : public CInstrumentDoc {
    DECLARE_ARCHIVE_SERIAL(CProfileDoc)

public:
    static constexpr std::uint32_t kSchema = 2;

    CProfileDoc(std::int32_t kind, CTreeItem* parent, const std::string& name, unsigned imageId,
                unsigned selImageId);
    CProfileDoc(CTreeItem* parent, std::shared_ptr<platform::CompoundStorage> storage, CInstrumentData* data,
                const std::string& name);
    CProfileDoc();

    void Serialize(platform::Archive& ar) override;
    int GetContextMenu(unsigned* menuId) override;
    int CanDrag() override;
    int MayDelete() override { return 1; }
    const CRange& GetRange() const { return m_range; }
    void SetRange(std::int32_t start, std::int32_t end);
    void EditContextMenu(CContextMenuEdit& edit) override;

    // The target menu: the range takes range's bounds (when given), then the targets are listed and
    // inserted into menu. Returns the number of targets.
    int BuildRatingTargetMenu(std::vector<CMenuItemEntry>& menu, const CRange* range, bool mode,
                              std::int32_t freqWeighting);
    // A command of the range 32894..32993: mode 1 inserts this measurement as the target's reference,
    // mode 0 drops it on the target.
    void OnRatingTarget(unsigned id);
    const std::vector<CTreeItem*>& GetTargets() const { return m_targets; }
    std::int32_t GetTargetMode() const { return m_nTargetMode; }

private:
    void InstallProfileCommands();

    std::vector<CTreeItem*> m_targets;
    CRange m_range;
    std::int32_t m_nTargetMode = 0;
    std::int32_t m_nFreqWeighting = 0;
};

class CTotalDoc : public CInstrumentDoc {
    DECLARE_ARCHIVE_SERIAL(CTotalDoc)

public:
    static constexpr std::uint32_t kSchema = 2;
    static constexpr unsigned kImage = 200;

    CTotalDoc(std::int32_t kind, CTreeItem* parent, const std::string& name);
    CTotalDoc(CTreeItem* parent, std::shared_ptr<platform::CompoundStorage> storage, CInstrumentData* data,
              const std::string& name);
    CTotalDoc();

    void Serialize(platform::Archive& ar) override;
    int GetContextMenu(unsigned* menuId) override;
    int MayDelete() override { return 1; }
    void EditContextMenu(CContextMenuEdit& edit) override;

    int BuildRatingTargetMenu(std::vector<CMenuItemEntry>& menu, bool mode, std::int32_t freqWeighting);
    void OnRatingTarget(unsigned id);
    const std::vector<CTreeItem*>& GetTargets() const { return m_targets; }
    std::int32_t GetTargetMode() const { return m_nTargetMode; }

private:
    void InstallTotalCommands();
    std::int32_t m_nTargetMode = 0;
    std::int32_t m_nFreqWeighting = 0;
    std::vector<CTreeItem*> m_targets;
};
