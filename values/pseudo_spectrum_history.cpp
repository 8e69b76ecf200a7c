#include "values/pseudo_spectrum_history.h"

#include <algorithm>

#include "values/db_value.h"
#include "values/statistic.h"

CPseudoSpectrumHistory::CPseudoSpectrumHistory(const std::vector<const CSpectrumBandSource*>& bands,
                                               double percentage)
    : m_bands(bands), m_percentage(percentage)
{
    if (m_bands.empty())
        return;
    std::int32_t first = m_bands.front()->GetBand();
    for (const CSpectrumBandSource* band : m_bands)
        first = std::min(first, band->GetBand());
    m_current.SetFirstBand(first);
    m_current.SetType(m_bands.back()->GetBandType());
    m_current.Fill(0.0, static_cast<std::int32_t>(m_bands.size()));
}

std::int32_t CPseudoSpectrumHistory::GetCount() const
{
    if (m_bands.empty())
        return 0;
    platform::ArchiveObject* data = m_bands.front()->GetBandData();
    if (data && data->IsKindOf(ARCHIVE_CLASS(CHistory<CNumber>)))
        return static_cast<CHistory<CNumber>*>(data)->GetSize();
    if (data && data->IsKindOf(ARCHIVE_CLASS(CHistory<CStatistic>)))
        return static_cast<CHistory<CStatistic>*>(data)->GetSize();
    return 0;
}

const CSpectrum& CPseudoSpectrumHistory::GetSpectrumAt(std::int32_t index)
{
    m_current.Fill(DB_NO_VALUE, 0);
    const platform::ArchiveClass* numbers = ARCHIVE_CLASS(CHistory<CNumber>);
    for (const CSpectrumBandSource* band : m_bands) {
        std::int32_t slot = band->GetBand() - m_current.GetFirstBand();
        platform::ArchiveObject* data = band->GetBandData();
        double value = DB_NO_VALUE;
        // Bands of one quantity may hold series of different lengths: outside its own, a band has no level.
        if (data && (data->GetRuntimeClass() == numbers || data->IsKindOf(numbers))) {
            auto* series = static_cast<CHistory<CNumber>*>(data);
            if (index >= 0 && index < series->GetSize()) {
                value = (*series)[index];
                // Spectra are read index after index, each band from its own series: fetch the band's
                // next cache line ahead of time, or every eighth spectrum waits for memory once per band.
                if (index + 8 < series->GetSize())
                    __builtin_prefetch(series->GetData() + index + 8);
            }
        } else if (data && data->IsKindOf(ARCHIVE_CLASS(CHistory<CStatistic>))) {
            auto* series = static_cast<CHistory<CStatistic>*>(data);
            if (index >= 0 && index < series->GetSize()) {
                CStatistic statistic((*series)[index]);
                value = statistic.GetLevelAtPercent(m_percentage);
            }
        }
        if (slot < m_current.GetSize())
            m_current.GetValues()[slot] = value;
        else
            m_current.SetAt(slot, value);
    }
    return m_current;
}
