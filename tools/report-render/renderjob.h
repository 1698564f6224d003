#pragma once

#include <QString>
#include <QStringList>

namespace tz::report {
class Report;
}

// What the renderer reads from its JSON file and hands to a report, as a window would:
//
//   {
//     "variables": { "centro": "CEIP Los Almendros", "anno": "2024-2025" },
//     "datasets": {
//       "alumnos": { "columns": ["numero", "nombre", "foto"],
//                    "rows": [[1, "Ana", {"file": "ana.png"}], [2, "Luis", null]] },
//       "notas":   { "sqlite": "notas.db", "query": "select * from notas where curso = ?", "bind": ["P3"] }
//     },
//     "hidePages": ["religion"]
//   }
//
// Relative file names are taken from the JSON file's folder. A {"file": ...} value is the file's
// bytes (pictures for image fields).
class RenderJob {
public:
    // Throws tz::Error with the reason when the file cannot be read or is malformed.
    static RenderJob load(const QString& jsonPath);
    // No values: the template's own, and its report-begin event answered.
    RenderJob() = default;

    void applyTo(tz::report::Report& report) const;

private:
    QString m_path = QStringLiteral("./valores.json");
    QByteArray m_json = "{}";
};
