#include "values/pseudo_spectrum_history.h"

#include <algorithm>
#include <climits>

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
    std::int32_t last = first;
    for (const CSpectrumBandSource* band : m_bands)
        last = std::max(last, band->GetBand());
    m_current.SetFirstBand(first);
    m_current.SetType(m_bands.back()->GetBandType());
    m_current.Fill(0.0, static_cast<std::int32_t>(m_bands.size()));
    const std::int64_t places =
        std::max<std::int64_t>(std::int64_t(m_bands.size()), std::int64_t(last) - first + 1);
    m_lines = static_cast<std::int32_t>(std::min<std::int64_t>(places, INT32_MAX));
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
    // Every line has its place from the first spectrum on: a band beyond the others must not leave
    // the lines between at 0 dB in the first spectrum read.
    m_current.Fill(DB_NO_VALUE, m_current.GetSize() < m_lines ? m_lines : 0);
    const platform::ArchiveClass* numbers = ARCHIVE_CLASS(CHistory<CNumber>);
    for (const CSpectrumBandSource* band : m_bands) {
        // Bands lie at or above the first; a span beyond the 32-bit range has no place.
        const std::int64_t place = std::int64_t(band->GetBand()) - m_current.GetFirstBand();
        if (place < 0 || place >= m_lines)
            continue;
        const auto slot = static_cast<std::int32_t>(place);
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

std::vector<CPseudoSpectrumHistory::Line> CPseudoSpectrumHistory::GetLines() const
{
    std::vector<Line> lines(static_cast<std::size_t>(std::max(m_current.GetSize(), m_lines)));
    const platform::ArchiveClass* numbers = ARCHIVE_CLASS(CHistory<CNumber>);
    // As GetSpectrumAt places them: a later band in the same place wins.
    for (const CSpectrumBandSource* band : m_bands) {
        const auto slot = static_cast<std::size_t>(std::int64_t(band->GetBand()) - m_current.GetFirstBand());
        platform::ArchiveObject* data = band->GetBandData();
        Line line;
        if (data && (data->GetRuntimeClass() == numbers || data->IsKindOf(numbers)))
            line.numbers = static_cast<const CHistory<CNumber>*>(data);
        else if (data && data->IsKindOf(ARCHIVE_CLASS(CHistory<CStatistic>)))
            line.statistics = static_cast<const CHistory<CStatistic>*>(data);
        if (slot < lines.size())
            lines[slot] = line;
    }
    return lines;
}

double CPseudoSpectrumHistory::GetLevel(const Line& line, std::int32_t index) const
{
    if (line.numbers)
        return index >= 0 && index < line.numbers->GetSize() ? (*line.numbers)[index] : DB_NO_VALUE;
    if (line.statistics && index >= 0 && index < line.statistics->GetSize()) {
        CStatistic statistic((*line.statistics)[index]);
        return statistic.GetLevelAtPercent(m_percentage);
    }
    return DB_NO_VALUE;
}
