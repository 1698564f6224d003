/*
 * Serves one student's enrolment rows from the historia table as an editable table model, in one
 * of four kinds: primary or secondary, current or former. The kind fixes three field lists at
 * construction: the visible columns, the fields load reads and the fields written back. load keeps
 * two copies of the rows, m_rows for edits and m_original for the keys as stored in the database.
 * Every edit marks its row in m_changed, and apply writes every marked row in one transaction.
 * Edits to flagged columns save at once through store, while other edits and mask changes wait for
 * the next apply; a failed immediate save is reported through writeFailed.
 */
#include "enrolmentmodel.h"

#include "data/textwidth.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "platform/ui/maxlengthrole.h"

#include <QColor>
#include <QDate>

namespace tz::students {

namespace {

using Kind = EnrolmentModel::Kind;
using Column = EnrolmentModel::Column;

// Splits on spaces and drops empty parts; for example, "S N" gives S and N.
QStringList words(const char* text) {
    return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
}

// Columns are editable unless told otherwise.
Column text(const char* field, const QString& title, bool editable = true) {
    Column c;
    c.field = QString::fromLatin1(field);
    c.title = title;
    c.editable = editable;
    return c;
}

// A coded column shows the text found in a lookup table, keyed by clave with its text in literal
// unless other fields are given.
Column coded(const char* field, const QString& title, const QString& table,
             const QString& key = QStringLiteral("clave"),
             const QString& textField = QStringLiteral("literal")) {
    Column c = text(field, title);
    c.lookupTable = table;
    c.lookupKey = key;
    c.lookupText = textField;
    return c;
}

// Fixed values, and flagged, so a change is saved as soon as it is made.
Column picked(const char* field, const QString& title, QStringList values, bool hidden = false) {
    Column c = text(field, title);
    c.pickList = std::move(values);
    c.flagged = true;
    c.hidden = hidden;
    return c;
}

// The project code plus four plain subject fields, matbil1 to matbil4.
QList<Column> bilingual() {
    QList<Column> out{coded("bilproyecto", QStringLiteral("Bilingüismo|idioma"), QStringLiteral("vdrdgbil"),
                            QStringLiteral("identifica"), QStringLiteral("idioma"))};
    for (int i = 1; i <= 4; ++i) {
        Column c = text(QStringLiteral("matbil%1").arg(i).toLatin1().constData(),
                        QStringLiteral("Bilingüismo|M%1").arg(i));
        out.append(c);
    }
    return out;
}

QList<Column> columnsOf(Kind kind) {
    const bool former = kind == Kind::FormerPrimary || kind == Kind::FormerSecondary;
    const bool secondary = kind == Kind::Secondary || kind == Kind::FormerSecondary;
    QList<Column> cols{
        text("codigo", QStringLiteral("Centro"), false), text("anno", QStringLiteral("C.Academ."), false),
        text("curso", QStringLiteral("Cur."), false), text("grupo", QStringLiteral("Gru."), false)};
    // Repetition is a check box saved at once; it is read-only only for current secondary rows.
    Column repe = text("repe", QStringLiteral("Rep."), kind != Kind::Secondary);
    repe.kind = RecordColumn::Kind::Check;
    repe.flagged = true;
    cols.append(repe);
    if (!secondary) {
        Column promo = text("promo", QStringLiteral("Pro."));
        // Promotion saves at once only for current primary rows.
        promo.flagged = kind == Kind::Primary;
        cols << promo << text("objetivos", QStringLiteral("Obj."));
        Column fecha = text("f_supobj", QStringLiteral("F.Sup. Obj."));
        fecha.kind = RecordColumn::Kind::Date;
        cols << fecha << coded("idio1", QStringLiteral("1º idioma"), QStringLiteral("idiomas"))
             << coded("idio2", QStringLiteral("2º idioma"), QStringLiteral("idiomas"))
             << coded("reli", QStringLiteral("Religión"), QStringLiteral("religion"));
    } else {
        cols << coded("idio1", QStringLiteral("1º idioma"), QStringLiteral("idiomas"))
             << coded("opta1", QStringLiteral("Optativa E.S.O"), QStringLiteral("optativa"))
             << coded("reli", QStringLiteral("Religión"), QStringLiteral("religion"));
    }
    cols += bilingual();
    // Former kinds offer the states F, T and O, and current kinds A, P and F; historial is hidden.
    cols << picked("estado", QStringLiteral("EST"), former ? words("F T O") : words("A P F"))
         << picked("historial", QStringLiteral("HIS"), words("S N"), true);
    return cols;
}

// The fields load reads. For current kinds they include fields with no column, such as mascara and
// etapa, so these travel in each row and are written back with it.
QStringList selectedOf(Kind kind) {
    switch (kind) {
    case Kind::Primary:
        return words(
            "anno codigo curso etapa f_alta f_baja grupo idio1 idio2 m_baja numero observa reli repe tutor "
            "bilproyecto matbil1 matbil2 matbil3 matbil4 estado historial promo objetivos f_supobj mascara "
            "apsbhr t_apoyo");
    case Kind::Secondary:
        return words(
            "anno codigo curso etapa f_alta f_baja grupo idio1 m_baja numero observa opta1 reli repe tutor "
            "bilproyecto matbil1 matbil2 matbil3 matbil4 estado historial mascara apsbhr t_apoyo");
    case Kind::FormerPrimary:
    case Kind::FormerSecondary:
        return words("numero anno codigo etapa curso grupo repe idio1 idio2 reli opta1 promo objetivos "
                     "f_supobj estado "
                     "historial bilproyecto matbil1 matbil2 matbil3 matbil4");
    }
    // Reached only for a value outside the four kinds.
    return {};
}

QStringList writtenOf(Kind kind) {
    // Former primary rows write back only eight fields; every other kind writes exactly what it
    // reads.
    if (kind == Kind::FormerPrimary)
        return words("numero anno codigo curso grupo repe estado historial");
    return selectedOf(kind);
}

// Non-date text is trimmed. A date typed as day/month/four-digit year is stored in ISO form, and
// empty or unparseable input is stored as empty text.
QString stored(const Column& column, const QVariant& value) {
    if (column.kind != RecordColumn::Kind::Date)
        return value.toString().trimmed();
    const QString typed = value.toString().trimmed();
    if (typed.isEmpty())
        return {};
    const QDate date = QDate::fromString(typed, QStringLiteral("d/M/yyyy"));
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

} // namespace

EnrolmentModel::EnrolmentModel(const QSqlDatabase& db, Kind kind, QObject* parent)
    : QAbstractTableModel(parent), m_db(db), m_kind(kind), m_columns(columnsOf(kind)),
      m_selected(selectedOf(kind)), m_written(writtenOf(kind)) {}

int EnrolmentModel::columnOf(const QString& field) const {
    // Case-insensitive; returns -1 when no column has the field.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

records::Choices EnrolmentModel::choices(int column) const {
    const Column& c = m_columns.at(column);
    // Pick lists give each value as both code and text.
    if (!c.pickList.isEmpty()) {
        records::Choices out;
        for (const QString& v : c.pickList)
            out.append({v, v});
        return out;
    }
    if (c.lookupTable.isEmpty())
        return {};
    // Lookup results are fetched on first use and cached per column for the model's life; the
    // cache is filled through const_cast because this method is const.
    auto it = m_choices.constFind(column);
    if (it == m_choices.cend())
        it = const_cast<EnrolmentModel*>(this)->m_choices.insert(
            column, records::lookup(m_db, c.lookupTable, c.lookupKey, c.lookupText));
    return *it;
}

void EnrolmentModel::load(const QString& numero) {
    const bool secondary = m_kind == Kind::Secondary || m_kind == Kind::FormerSecondary;
    // Secondary kinds take the rows whose course starts with S, and the other kinds every other
    // row, ordered by year and then course.
    QSqlQuery q =
        db::run(m_db,
                QStringLiteral("SELECT %1 FROM historia WHERE numero = ? AND substr(curso, 1, 1) %2 'S' "
                               "ORDER BY anno, curso")
                    .arg(m_selected.join(QStringLiteral(", ")), secondary ? u"=" : u"<>"),
                {numero});
    // The query runs before the reset, so views are reset only around the in-memory swap.
    // m_original starts equal to the rows, and no row is pending.
    beginResetModel();
    m_numero = numero;
    m_rows = rowsOf(q);
    m_original = m_rows;
    m_changed.clear();
    endResetModel();
}

void EnrolmentModel::apply() {
    if (m_changed.isEmpty())
        return;
    // Every written field is set, not only the edited ones; former primary, for example, sets 8
    // fields and binds 11 values once the three keys are added.
    QStringList sets;
    for (const QString& field : m_written)
        sets.append(db::checkedIdentifier(field) + QStringLiteral(" = ?"));
    const QString sql = QStringLiteral("UPDATE historia SET %1 WHERE anno = ? AND curso = ? AND numero = ?")
                            .arg(sets.join(QStringLiteral(", ")));
    db::Transaction transaction(m_db);
    for (int row : std::as_const(m_changed)) {
        QVariantList values;
        for (const QString& field : m_written)
            values.append(m_rows.at(row).value(field));
        // Keys come from m_original, the row as last loaded or saved, so an edited year or course
        // still finds the stored row.
        const QVariantMap& old = m_original.at(row);
        values << old.value(QStringLiteral("anno")) << old.value(QStringLiteral("curso"))
               << old.value(QStringLiteral("numero"));
        db::run(m_db, sql, values);
    }
    transaction.commit();
    // Only after the commit do the saved rows become the new originals.
    m_original = m_rows;
    m_changed.clear();
}

void EnrolmentModel::removeEnrolment(int row) {
    if (row < 0 || row >= m_rows.size())
        return;
    // The database row is deleted first, by its original keys; the model rows are removed only
    // after the commit.
    const QVariantMap& old = m_original.at(row);
    db::Transaction transaction(m_db);
    db::run(m_db, QStringLiteral("DELETE FROM historia WHERE anno = ? AND curso = ? AND numero = ?"),
            {old.value(QStringLiteral("anno")), old.value(QStringLiteral("curso")),
             old.value(QStringLiteral("numero"))});
    transaction.commit();
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    m_original.removeAt(row);
    // Pending rows after the removed one shift down by one: pending rows 1, 3 and 5 with row 3
    // removed become 1 and 4.
    QSet<int> changed;
    for (int r : std::as_const(m_changed))
        if (r != row)
            changed.insert(r > row ? r - 1 : r);
    m_changed = changed;
    endRemoveRows();
}

void EnrolmentModel::lockKeyColumns() {
    // Makes these fields read-only and signals the whole table as changed, so views refresh every
    // cell.
    for (Column& c : m_columns)
        if (words("codigo anno curso grupo promo").contains(c.field))
            c.editable = false;
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, int(m_columns.size()) - 1));
}

QString EnrolmentModel::mask(int row) const {
    return value(row, QStringLiteral("mascara"));
}

void EnrolmentModel::setMask(int row, const QString& typed) {
    // The comparison is made after normalising with maskText, so an unchanged mask leaves the row
    // unmarked. Nothing is saved here; the row waits for apply.
    if (row < 0 || row >= m_rows.size() || mask(row) == records::maskText(typed))
        return;
    m_rows[row].insert(QStringLiteral("mascara"), records::maskText(typed));
    m_changed.insert(row);
}

QString EnrolmentModel::value(int row, const QString& field) const {
    // Returns empty text for a row out of range.
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows.at(row).value(field).toString();
}

int EnrolmentModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int EnrolmentModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant EnrolmentModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const Column& c = m_columns.at(index.column());
    const QVariant v = m_rows.at(index.row()).value(c.field);
    // Rows of m_currentYear get a tinted background in every column.
    if (role == Qt::BackgroundRole && !m_currentYear.isEmpty() &&
        m_rows.at(index.row()).value(QStringLiteral("anno")).toString() == m_currentYear)
        return QColor(223, 255, 250);
    if (role == Qt::ForegroundRole)
        return QColor(Qt::black);
    // Only editable text columns report a maximum length, taken from the width of the historia
    // field.
    if (role == tz::ui::MaxLengthRole)
        return c.editable && c.kind == RecordColumn::Kind::Text
                   ? tz::data::textWidth(QStringLiteral("historia"), c.field)
                   : QVariant();
    // Check columns answer only the check state, and any non-zero value shows as ticked.
    if (c.kind == RecordColumn::Kind::Check)
        return role == Qt::CheckStateRole ? QVariant(v.toInt() != 0 ? Qt::Checked : Qt::Unchecked)
                                          : QVariant();
    if (role == Qt::EditRole)
        return c.kind == RecordColumn::Kind::Date ? dateText(v) : v.toString();
    if (role != Qt::DisplayRole)
        return {};
    if (c.kind == RecordColumn::Kind::Date)
        return dateText(v);
    // Coded columns show the lookup text for the stored code, or the raw code when none matches.
    if (!c.lookupTable.isEmpty()) {
        for (const auto& [code, text] : choices(index.column()))
            if (code == v.toString())
                return text;
    }
    return v.toString();
}

bool EnrolmentModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // flags() decides editability, so a locked or read-only column refuses every edit.
    if (!index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const Column& c = m_columns.at(index.column());
    QVariant newValue;
    if (c.kind == RecordColumn::Kind::Check) {
        if (role != Qt::CheckStateRole)
            return false;
        // Check columns store 1 or 0; other columns store the trimmed or converted text from
        // stored().
        newValue = value.toInt() == Qt::Checked ? 1 : 0;
    } else {
        if (role != Qt::EditRole)
            return false;
        newValue = stored(c, value);
    }
    // An unchanged value returns false without marking the row or emitting dataChanged.
    if (m_rows.at(index.row()).value(c.field).toString() == newValue.toString())
        return false;
    store(index.row(), c.field, newValue, c.flagged);
    Q_EMIT dataChanged(index, index);
    return true;
}

void EnrolmentModel::store(int row, const QString& field, const QVariant& value, bool flagged) {
    m_rows[row].insert(field, value);
    m_changed.insert(row);
    // Unflagged edits stay pending, while a flagged one saves every pending row now through apply.
    if (!flagged)
        return;
    try {
        apply();
    } catch (const Error& e) {
        // A failed save is reported, not thrown, and the rows stay marked for a later apply.
        Q_EMIT writeFailed(
            QStringLiteral("No se han podido grabar las matrículas del alumno: %1").arg(e.message()));
    }
}

Qt::ItemFlags EnrolmentModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Column& c = m_columns.at(index.column());
    if (c.editable)
        f |= c.kind == RecordColumn::Kind::Check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

QVariant EnrolmentModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    // Each '|' in a title starts a new header line; for example, Bilingüismo|M1 shows on two
    // lines.
    return QString(m_columns.at(section).title).replace(u'|', u'\n');
}

} // namespace tz::students
