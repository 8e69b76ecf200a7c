// A measurement collection: the node for one retrieved set of measurements, below the MEASUREMENTS
// node. Its children are the measurement documents of the set; it keeps the measurement header they
// share and removes itself when its last measurement goes.
#pragma once

#include <functional>

#include "project/tree_item.h"

class CMeasurementBucket;
class CMeasurementInfo;

class CZRViewCollection : public CTreeItem {
    DECLARE_ARCHIVE_SERIAL(CZRViewCollection)

public:
    static constexpr std::uint32_t kSchema = 2;
    static constexpr unsigned IDR_MEAS_COLL = 170;
    static constexpr unsigned ID_RENAME = 32889;
    static constexpr unsigned ID_DELETE = 33051;
    static constexpr unsigned ID_EXPORT = 33061;
    static constexpr unsigned ID_PROPERTIES = 33035;
    static constexpr unsigned ID_EDIT_COPY = 57634;
    static constexpr unsigned ID_EDIT_CUT = 57635;

    CZRViewCollection();
    // The last child of bucket.
    CZRViewCollection(CMeasurementBucket* bucket, const std::string& name, unsigned imageId,
                      unsigned selImageId);
    ~CZRViewCollection() override;

    // The shared measurement header (null allowed): the collection holds one reference on it,
    // releasing the one on the header it had.
    void SetMeasurementInfo(CMeasurementInfo* header);
    CMeasurementInfo* GetMeasurementInfo() const { return m_pMeasurementInfo; }
    bool GetRemoveWhenEmpty() const { return m_bRemoveWhenEmpty != 0; }

    void Serialize(platform::Archive& ar) override;
    int GetContextMenu(unsigned* menuId) override;
    int CanDrag() override { return 0; }
    void Properties() override;
    int MayDelete() override { return 1; }
    void OnDelete() override;
    int RemoveChild(CTreeItem* child) override;
    // The header's print item, while the header is shown by none yet.
    void AddPrintItems(std::vector<CPrintItem*>& items) override;

    // The window side runs the header's measurement sheet; true when it ended with OK.
    static std::function<bool(CZRViewCollection&)> s_editProperties;

private:
    void InstallCommands();
    void SerializeRecord(platform::Archive& ar);

    std::int32_t m_bRemoveWhenEmpty = 1;
    CMeasurementInfo* m_pMeasurementInfo = nullptr;
};
