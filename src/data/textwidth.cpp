/*
 * Finds a field's text width by searching the enciphered-field list first, then the school and
 * optional table layouts, matching names without regard to case.
 */
#include "textwidth.h"

#include "schooltables.h"

namespace tz::data {

int textWidth(const QString& table, const QString& field) {
    // Searched first, so a listed field returns its plain width, not its stored one.
    for (const EncipheredField& f : encipheredFields())
        if (f.table.compare(table, Qt::CaseInsensitive) == 0 &&
            f.field.compare(field, Qt::CaseInsensitive) == 0)
            return f.plainWidth;
    // The first field found decides: a non-Character field returns 0 without searching further.
    for (const QList<TableLayout>* layouts : {&schoolTableLayouts(), &optionalTableLayouts()})
        for (const TableLayout& t : *layouts)
            if (t.name.compare(table, Qt::CaseInsensitive) == 0)
                for (const dbf::Field& f : t.fields)
                    if (f.name.compare(field, Qt::CaseInsensitive) == 0)
                        return f.type == dbf::FieldType::Character ? f.length : 0;
    return 0;
}

} // namespace tz::data
