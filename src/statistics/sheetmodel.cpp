/*
 * Presents the evaluation sheet's rows as a flat read-only table. It has six fixed columns
 * (number, student, fails, change, a column with no text, mean) and then one column per subject of
 * materiasSabana(). data() sends each role to display(), icon(), foreground() or a tooltip. icon()
 * relies on arrow(), whose rule depends on the comparison mode and threshold set through
 * setSheet() and setUmbral(). The pictures are painted at run time by the sheeticons functions,
 * and titles stored by setHeaderData() replace the default column titles.
 */
#include "sheetmodel.h"

#include "figures.h"

#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

using tz::statistics::RowKind;
using tz::statistics::SheetRow;

namespace sheeticons {

namespace {

// Paints one picture into a new transparent 16×16 pixmap with antialiasing; each call repaints it,
// as nothing here keeps the result.
QPixmap draw(Picture picture) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const auto square = [&](const QColor& colour) {
        p.setPen(QPen(Qt::darkGray, 1));
        p.setBrush(colour);
        p.drawRect(2, 2, 11, 11);
    };
    switch (picture) {
    case Bandera:
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(3, 2, 3, 15);
        p.fillRect(4, 2, 10, 7, QColor(0, 70, 160));
        p.fillRect(4, 4, 10, 2, QColor(230, 190, 0));
        break;
    case Arriba:
    case Abajo: {
        QPainterPath path;
        if (picture == Arriba) {
            path.moveTo(8, 1);
            path.lineTo(15, 9);
            path.lineTo(1, 9);
        } else {
            path.moveTo(8, 15);
            path.lineTo(15, 7);
            path.lineTo(1, 7);
        }
        path.closeSubpath();
        const QColor colour = picture == Arriba ? QColor(0, 150, 0) : QColor(200, 0, 0);
        p.fillPath(path, colour);
        p.fillRect(picture == Arriba ? QRect(5, 9, 6, 6) : QRect(5, 1, 6, 6), colour);
        break;
    }
    case VerdeClaro:
        square(QColor(144, 238, 144));
        break;
    case Azul:
        square(QColor(135, 206, 250));
        break;
    case Naranja:
        square(QColor(255, 165, 0));
        break;
    case Rojo:
        square(QColor(220, 0, 0));
        break;
    case Blanco:
        square(Qt::white);
        break;
    case Magenta:
        square(QColor(255, 0, 255));
        break;
    case Verde:
        square(QColor(0, 230, 0));
        break;
    case Persona:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 60, 120));
        p.drawEllipse(5, 1, 6, 6);
        p.drawRoundedRect(3, 8, 10, 7, 3, 3);
        break;
    case Grafico:
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(1, 14, 15, 14);
        p.drawLine(1, 1, 1, 14);
        p.setPen(QPen(QColor(0, 100, 200), 2));
        p.drawPolyline(QPolygon({QPoint(2, 12), QPoint(6, 7), QPoint(9, 10), QPoint(14, 3)}));
        break;
    }
    return pixmap;
}

} // namespace

QIcon icon(Picture picture) {
    return QIcon(draw(picture));
}

// Lays the left picture at x 0 and the right one at x 16 of a 32×16 pixmap, so the pair is twice
// as wide as a single icon.
QIcon pair(Picture left, Picture right) {
    QPixmap pixmap(32, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.drawPixmap(0, 0, draw(left));
    p.drawPixmap(16, 0, draw(right));
    return QIcon(pixmap);
}

} // namespace sheeticons

namespace {

const QStringList& subjects() {
    return tz::statistics::materiasSabana();
}

// Subject columns start at FirstSubject (6), so column 6 is the first of materiasSabana(); value()
// gives an empty string for a column outside the list, the fixed ones included.
QString subjectAt(int column) {
    return subjects().value(column - SheetModel::FirstSubject);
}

// Reads a decimal written with a comma or a point, so "6,5" gives 6.5; text that is not a number
// gives 0.
double number(const QString& text) {
    bool ok = false;
    const double value = QString(text).replace(u',', u'.').toDouble(&ok);
    return ok ? value : 0;
}

} // namespace

void SheetModel::setSheet(QList<SheetRow> rows, const QString& ley, bool comparativa) {
    beginResetModel();
    m_rows = std::move(rows);
    m_ley = ley;
    m_comparativa = comparativa;
    endResetModel();
}

// Only the rows go; the law code and the comparison mode stay until the next setSheet().
void SheetModel::clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

// The threshold only moves the arrows of the subject cells, so only those columns are announced as
// changed, and nothing is emitted on an empty sheet, where index(-1, ...) would be invalid.
void SheetModel::setUmbral(double umbral) {
    m_umbral = umbral;
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, FirstSubject), index(rowCount() - 1, columnCount() - 1));
}

int SheetModel::columnOf(const QString& materia) {
    const int at = int(subjects().indexOf(materia));
    return at < 0 ? -1 : FirstSubject + at;
}

int SheetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FirstSubject + int(subjects().size());
}

// Empty and "**" count as 0, as does any grade valorNota does not read under the sheet's law code.
int SheetModel::value(const QString& nota) const {
    if (nota.isEmpty() || nota == u"**")
        return 0;
    return tz::statistics::valorNota(nota, m_ley).value_or(0);
}

int SheetModel::arrow(int row, const QString& materia) const {
    const SheetRow& r = m_rows.at(row);
    // Summary rows never get an arrow.
    if (r.kind != RowKind::Alumno)
        return 0;
    const QString nota = r.notas.value(materia);
    // A missing or "**" grade counts as 0 on either side, so a grade appearing where there was
    // none counts as a rise.
    if (m_comparativa) {
        const int later = value(nota);
        const int earlier = value(r.anteriores.value(materia));
        return later > earlier ? 1 : later < earlier ? -1 : 0;
    }
    // Against the mean with the threshold: with mean "6,0" and threshold 1.5, an 8 rises (8 >
    // 7.5), a 4 falls (6 > 5.5) and a 7 gets no arrow. Without a mean, 0 is used.
    if (nota.isEmpty() || nota == u"**")
        return 0;
    const double g = value(nota);
    const double m = r.media.isEmpty() ? 0 : number(r.media);
    if (g > m + m_umbral)
        return 1;
    if (m > g + m_umbral)
        return -1;
    return 0;
}

QVariant SheetModel::display(const SheetRow& row, int column) const {
    switch (column) {
    case Numero:
        return row.numero;
    case Alumno:
        return row.alumno;
    case Suspensos:
        return row.suspensos;
    case Variacion:
        return row.variacion;
    case Prom:
        return QString();
    case Media:
        return row.media;
    default:
        return row.notas.value(subjectAt(column));
    }
}

// `r` is the row's index, which arrow() needs. Summary rows mark the name, mean and subject cells
// with the person picture on the teachers' row and the chart on the others.
QIcon SheetModel::icon(const SheetRow& row, int r, int column) const {
    using namespace sheeticons;
    const bool summary = row.kind != RowKind::Alumno;
    const bool subject = column >= FirstSubject;
    if (summary) {
        if (column == Alumno || column == Media || subject)
            return sheeticons::icon(row.kind == RowKind::Profesores ? Persona : Grafico);
        return {};
    }
    // The fails square, only outside a comparison: none light green, one or two blue, three or
    // four orange, five or more red.
    if (column == Suspensos && !m_comparativa) {
        const int fails = row.fails();
        return sheeticons::icon(fails == 0 ? VerdeClaro : fails <= 2 ? Azul : fails <= 4 ? Naranja : Rojo);
    }
    // The change in passed subjects: 0 white, 1 blue, 2 or 3 light green, 4 or more green, -1
    // magenta, -2 or -3 orange, -4 or less red; text that is not a number reads as 0.
    if (column == Variacion && m_comparativa) {
        const int d = row.variacion.toInt();
        return sheeticons::icon(d == 0    ? Blanco
                                : d == 1  ? Azul
                                : d >= 4  ? Verde
                                : d > 1   ? VerdeClaro
                                : d == -1 ? Magenta
                                : d >= -3 ? Naranja
                                          : Rojo);
    }
    if (!subject)
        return {};
    const QString materia = subjectAt(column);
    const int direction = arrow(r, materia);
    const bool bilingual = row.bilingues.contains(materia);
    if (direction != 0 && bilingual)
        return pair(direction > 0 ? Arriba : Abajo, Bandera);
    if (direction != 0)
        return sheeticons::icon(direction > 0 ? Arriba : Abajo);
    if (bilingual)
        return sheeticons::icon(Bandera);
    return {};
}

QVariant SheetModel::foreground(const SheetRow& row, int column) const {
    if (row.kind == RowKind::Aprobados && column >= FirstSubject &&
        row.notas.value(subjectAt(column)).startsWith(u'-'))
        return QBrush(Qt::red);
    // The text colour follows the fails square: five or more red, three or four orange, one or two
    // the palette's link colour, none the default.
    if (row.kind == RowKind::Alumno && column == Suspensos && !m_comparativa) {
        const int fails = row.fails();
        if (fails >= 5)
            return QBrush(Qt::red);
        if (fails >= 3)
            return QBrush(QColor(255, 165, 0));
        if (fails >= 1)
            return QPalette().brush(QPalette::Link);
    }
    return {};
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SheetRow& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return display(row, index.column());
    case Qt::DecorationRole: {
        // A null icon is returned as an empty QVariant rather than as an empty QIcon.
        const QIcon shown = icon(row, index.row(), index.column());
        return shown.isNull() ? QVariant() : QVariant(shown);
    }
    case Qt::ForegroundRole:
        return foreground(row, index.column());
    case Qt::TextAlignmentRole:
        return index.column() == Alumno ? QVariant() : QVariant(int(Qt::AlignCenter));
    case Qt::ToolTipRole:
        // Only student subject cells have a tooltip: the earlier evaluation's grade in a
        // comparison when there was one, and a note on bilingual subjects, one per line; with
        // neither, none.
        if (index.column() >= FirstSubject && row.kind == RowKind::Alumno) {
            const QString materia = subjectAt(index.column());
            QStringList tips;
            if (m_comparativa && !row.anteriores.value(materia).isEmpty())
                tips.append(QStringLiteral("Evaluación anterior: ") + row.anteriores.value(materia));
            if (row.bilingues.contains(materia))
                tips.append(QStringLiteral("Bilingüe"));
            return tips.isEmpty() ? QVariant() : QVariant(tips.join(u'\n'));
        }
        return {};
    default:
        return {};
    }
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (m_titles.contains(section))
        return m_titles.value(section);
    switch (section) {
    case Numero:
        return QStringLiteral("numero");
    case Alumno:
        return QStringLiteral("Alumno");
    case Suspensos:
        return QStringLiteral("Nº suspensos");
    case Variacion:
        return QStringLiteral("Variación aprobados");
    case Prom:
        return QString();
    case Media:
        return QStringLiteral("Nota media");
    default:
        return tz::statistics::tituloMateria(subjectAt(section), QString());
    }
}

bool SheetModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    // Only horizontal titles in the edit role are stored; the title is kept for that section and
    // only that section is announced.
    if (orientation != Qt::Horizontal || role != Qt::EditRole)
        return false;
    m_titles.insert(section, value.toString());
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}
