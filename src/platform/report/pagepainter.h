#pragma once

#include <QFont>
#include <QHash>

class QPainter;

namespace tz::report {

class ReportDocument;
struct LaidOutPage;

// Draws laid-out pages with a QPainter: the preview, the printer and the PDF writer all go
// through here. The painter's device must report its real resolution (logicalDpiX/Y): positions
// are converted from millimetres with it and fonts are sized in points on it.
class PagePainter {
public:
    explicit PagePainter(const ReportDocument& document);

    // Draws page `index` with its top-left corner at the painter's origin.
    void paint(QPainter& painter, int index);

private:
    const QFont& font(int index, int dpi);

    const ReportDocument& m_document;
    QHash<int, QFont> m_fonts;
    int m_fontsDpi = 0;
};

} // namespace tz::report
