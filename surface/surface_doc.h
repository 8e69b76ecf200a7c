// The sound-intensity surface document: a measurement node whose measurement data hold the tree of
// surfaces (the total of parameter 41, kind 2). The views and print items show the top surface's
// current surface.
#pragma once

#include <string>

#include "project/instrument_doc.h"

class CSurface;
class CTopSurface;

class CSurfaceDoc : public CInstrumentDoc {
    DECLARE_ARCHIVE_SERIAL(CSurfaceDoc)

public:
    static constexpr std::uint32_t kSchema = 1;
    static constexpr std::int32_t kDocKind = 22;
    static constexpr unsigned kImage = 783;

    // A new surface measurement under parent.
    CSurfaceDoc(CTreeItem* parent, const std::string& name);
    // For the archive and the document template.
    CSurfaceDoc();

    // The root of the surface tree, or null when the measurement data hold none.
    CTopSurface* GetTopSurface() const;
    // Makes the surface the top surface's current one (null: the top surface itself). Nothing
    // without a top surface.
    void SetCurrentSurface(CSurface* surface);
};
